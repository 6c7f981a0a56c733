// quenmara-headless: the program on the headless backend, driven by a script.
//   quenmara-headless [--display WxH] [--scale N] [--threads N] [--script FILE|-] [--undo-memory MIB]
//                     [--] [OBJECTFILE]
// The display is laid out at interface scale N (1 to 4, 1 when not given).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/screen.h"
#include "pipeline/workers.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/help.h"
#include "shell/main_loop.h"
#include "shell/script.h"
#include "shell/startup.h"

namespace {
constexpr int exitBadCommandLine = 2;
// A script larger than this is refused before it is read: far beyond any
// hand-written or generated one.
constexpr uint64_t maxScriptBytes = uint64_t(1) << 30;

int usage()
{
    std::fprintf(stderr,
                 "usage: quenmara-headless [--display WxH] [--scale N] [--threads N] [--script FILE|-]\n"
                 "                         [--undo-memory MIB] [--] [OBJECTFILE]\n");
    return exitBadCommandLine;
}

bool parseSize(const char* text, int& w, int& h)
{
    char* end = nullptr;
    const long a = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X'))
        return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (end == second || *end != '\0' || a <= 0 || b <= 0 || a > 32766 || b > 32766)
        return false;
    w = int(a);
    h = int(b);
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    int width = 1024, height = 768, threads = 0;
    std::string scriptPath;
    StartupOptions options;
    bool optionsEnded = false;  // after "--" every argument is the object file
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool option = !optionsEnded && !arg.empty() && arg[0] == '-' && arg != "-";
        if (!option) {
            if (!options.objectFile.empty())
                return usage();
            options.objectFile = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--display" && i + 1 < argc) {
            if (!parseSize(argv[++i], width, height))
                return usage();
        } else if (arg == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > largestInterfaceScale)
                return usage();
            options.scale = int(n);
        } else if (arg == "--threads" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > 1024)
                return usage();
            threads = int(n);
        } else if (arg == "--script" && i + 1 < argc) {
            scriptPath = argv[++i];
        } else if (arg == "--undo-memory" && i + 1 < argc) {
            if (!parseUndoMemory(argv[++i], options.undoMemory))
                return usage();
        } else {
            return usage();
        }
    }

    headless::setDisplaySize(width, height);
    setRenderThreadCount(threads);
    platform::setFixedCycleCounter(true, 0);

    std::unique_ptr<ScriptDriver> driver;
    if (!scriptPath.empty()) {
        std::vector<ScriptCommand> commands;
        std::string error;
        bool ok;
        if (scriptPath == "-") {
            ok = parseScript(std::cin, commands, error);
        } else {
            std::string why;
            std::vector<uint8_t> bytes;
            if (!platform::readRegularFile(scriptPath, maxScriptBytes, bytes, why)) {
                std::fprintf(stderr, "quenmara-headless: cannot read script %s: %s\n", scriptPath.c_str(),
                             why.c_str());
                return exitBadCommandLine;
            }
            std::istringstream in(std::string(bytes.begin(), bytes.end()));
            ok = parseScript(in, commands, error);
        }
        if (!ok) {
            std::fprintf(stderr, "quenmara-headless: script line %s\n", error.c_str());
            return exitBadCommandLine;
        }
        driver = std::make_unique<ScriptDriver>(std::move(commands));
        driver->install();
    }
    // A shot taken while the start-up dialog reads ahead may already have
    // stopped the script.
    int exitCode = 0;
    if (!startup(options, exitCode))
        return driver && driver->failureStatus() ? driver->failureStatus() : exitCode;
    if (driver && driver->failureStatus()) {
        shutdown();
        return driver->failureStatus();
    }
    // The script begins once start-up is done, before the first pass, so that
    // "frames N" then "stats" reports frame N.
    if (driver)
        driver->onPump();
    exitCode = runMainLoop();
    shutdown();
    return exitCode;
}
