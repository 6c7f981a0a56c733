// quenmara-headless: the program on the headless backend, driven by a script.
//   quenmara-headless [--display WxH] [--threads N] [--script FILE|-] [--] [OBJECTFILE]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "pipeline/workers.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/script.h"
#include "shell/startup.h"

namespace {
constexpr int exitBadCommandLine = 2;

int usage()
{
    std::fprintf(stderr,
                 "usage: quenmara-headless [--display WxH] [--threads N] [--script FILE|-] [--] [OBJECTFILE]\n");
    return exitBadCommandLine;
}

// The whole of a regular file through one descriptor: opened without blocking,
// so that a FIFO or a device is refused rather than waited on, and checked and
// read as opened, so that nothing can be swapped in between. False with the
// reason in why.
bool readRegularFile(const char* path, std::string& contents, std::string& why)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0;
    if (!ok)
        why = std::strerror(errno);
    else if (!S_ISREG(status.st_mode)) {
        ok = false;
        why = "not a regular file";
    }
    contents.clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            contents.append(buffer, size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            why = std::strerror(errno);
            ok = false;
        }
    }
    ::close(fd);
    return ok;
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
        } else if (arg == "--threads" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > 1024)
                return usage();
            threads = int(n);
        } else if (arg == "--script" && i + 1 < argc) {
            scriptPath = argv[++i];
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
            std::string text, why;
            if (!readRegularFile(scriptPath.c_str(), text, why)) {
                std::fprintf(stderr, "quenmara-headless: cannot read script %s: %s\n", scriptPath.c_str(),
                             why.c_str());
                return exitBadCommandLine;
            }
            std::istringstream in(std::move(text));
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
