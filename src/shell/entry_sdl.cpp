// quenmara: the program in a real window.
//   quenmara [--fullscreen] [--scale N] [--undo-memory MIB] [--] [OBJECTFILE]
//   quenmara --help | --version
// The command line is read before anything touches the display, so --help and
// a refused option work without one.
#include <cstdio>

#include "shell/help.h"
#include "shell/startup.h"

namespace {
constexpr int exitBadCommandLine = 2;
}  // namespace

int main(int argc, char** argv)
{
    const CommandLine line = parseCommandLine(argc, argv);
    switch (line.action) {
    case CommandLine::Action::Help: std::fputs(helpText().c_str(), stdout); return 0;
    case CommandLine::Action::Version: std::printf("%s\n", versionText().c_str()); return 0;
    case CommandLine::Action::Refuse:
        std::fprintf(stderr,
                     "%s\nusage: quenmara [--fullscreen] [--scale N] [--undo-memory MIB] [--] [OBJECTFILE]   "
                     "(quenmara --help for the keys)\n",
                     line.error.c_str());
        return exitBadCommandLine;
    case CommandLine::Action::Run: break;
    }
    StartupOptions options;
    options.objectFile = line.objectFile;
    options.fullscreen = line.fullscreen;
    options.scale = line.scale;
    options.undoMemory = line.undoMemory;
    return runProgram(options);
}
