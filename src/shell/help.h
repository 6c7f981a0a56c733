// quenmara's command line: --help (usage and the key table), --version, the
// window's --fullscreen and --scale N, and the one optional object file. Kept apart from the entry point so that tests
// can check the texts and the parsing without starting a window.
#pragma once

#include <cstdint>
#include <string>

#include "panel/undo.h"

// "quenmara " and the project version, without a newline.
std::string versionText();

// Usage, what the program is, every button with its hot key, the other keys and
// the mouse; ends with a newline.
std::string helpText();

// The hot key(s) of a button as the help shows them ("F3, +", "Tab", "D"), or
// "click" when its key is never matched (an earlier button has the same key).
std::string hotKeyText(int buttonIndex);

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    std::string objectFile;  // Run: the start-up object, empty for the chooser
    bool fullscreen = false; // Run: --fullscreen
    int scale = 0;           // Run: --scale N, 0 when not given
    uint64_t undoMemory = defaultUndoMemory;  // Run: bytes, from --undo-memory MIB
    std::string error;       // Refuse: one line, without a newline
};

// The MIB of --undo-memory: a whole number of MiB from 0 (no undo) to
// maxUndoMemoryMiB, as bytes. False for anything else.
constexpr uint64_t maxUndoMemoryMiB = uint64_t(1) << 20;
bool parseUndoMemory(const std::string& text, uint64_t& bytes);

// Reads argv[1 .. argc - 1]. --help and --version act at once; "--" ends the
// options; --scale takes a whole number from 1 to 4 and --undo-memory the next
// argument; any other argument starting with '-' before "--" is refused, as is
// a second object file.
CommandLine parseCommandLine(int argc, const char* const* argv);
