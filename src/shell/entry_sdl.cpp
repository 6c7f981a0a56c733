// quenmara: the program in a real window.
//   quenmara [OBJECTFILE]
#include <cstdio>
#include <string>

#include "shell/startup.h"

int main(int argc, char** argv)
{
    StartupOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "quenmara: unknown option %s\nusage: quenmara [OBJECTFILE]\n", arg.c_str());
            return 2;
        }
        if (!options.objectFile.empty()) {
            std::fprintf(stderr, "usage: quenmara [OBJECTFILE]\n");
            return 2;
        }
        options.objectFile = arg;
    }
    return runProgram(options);
}
