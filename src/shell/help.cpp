// The texts of --help and --version and the command-line parser. The key table
// is built from the button table itself (labels and hot keys), so the help can
// not drift from what the keys do; only the one-line descriptions live here.
#include "shell/help.h"

#include <cstdio>
#include <cstring>

#include "panel/buttons.h"
#include "platform/platform.h"

#ifndef QUENMARA_VERSION
// Builds the help and version texts and turns the arguments into a CommandLine. The help walks the
// button table and the descriptions side by side by index, asking for each button's reachable
// keys, and sets the table up first if start-up has not yet done so. The parser goes through the
// arguments once from left to right and stops at the first refusal or at a request for help or
// version. This value stands in when the build defines no version.
#define QUENMARA_VERSION "unknown"
#endif

namespace {
// What each button does, in table order.
const char* const buttonDescriptions[buttonCount] = {
    "rotation axis y, x, z, or custom (left-button drag)",
    "motion blur on or off",
    "zoom in (x 1.2)",
    "zoom out (x 0.8)",
    "texture coordinates: planar xy, xz, yz, or spherical",
    "new random lights",
    "next shading model (its name is in the title strip)",
    "bump map: random, or from the texture",
    "texture: stripes, xor pattern, none (white)",
    "save the mesh as object.asc and object.3ds here",
    "stop or run the rotation",
    "next profile segment (swept surfaces)",
    "push vertices along their normals by the texture",
    "split the faces inside the work area",
    "object: file, heart, tetrahedron, revolution, pipe, both",
    "new spot-light position and shadow plane (model 0)",
    "mesh editing: off, vertices, faces, edges",
    "work-area rectangle and its handles on or off",
    "colour the displacement leaves alone: white, black",
    "displacement factor 1 to 4 (a higher one displaces less)",
    "tea set: teapot, cup, spoon; main = the object above",
    "tea-set weld tolerance 1 to 3",
    "tea-set control nets on or off",
    "triangulate and displace the whole object or its front",
    "idle (3 ms rest per frame) or full speed",
    "remove vertices no face uses",
};

// The key names the help shows, for the codes the button table uses.
std::string keyName(uint16_t key)
{
    // The function keys have consecutive codes, so the distance from F1 plus one is the number: F3
    // lies 2 above F1 and gives "F3".
    if (key >= platform::VK_F1 && key <= platform::VK_F12)
        return "F" + std::to_string(key - platform::VK_F1 + 1);
    // For letters and digits the key code equals the character code, so it can be printed
    // directly.
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::string(1, char(key));
    switch (key) {
    case platform::VK_TAB: return "Tab";
    case platform::VK_SPACE: return "Space";
    case platform::VK_ADD: return "+";
    case platform::VK_SUBTRACT: return "-";
    default: {
        // The longest result, "0xFFFF" for a 16-bit code, needs seven characters with its
        // terminator.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", unsigned(key));
        return hex;
    }
    }
}

// True when no earlier button has one of the button's keys.
bool keyReachesButton(int index, uint16_t key)
{
    // Only buttons with a lower index count, so of two buttons sharing a key the first one shows
    // it and the later one does not. Both key fields of the earlier button are compared.
    for (int i = 0; i < index; ++i)
        if (buttonTable[i].key == key || buttonTable[i].key2 == key)
            return false;
    return true;
}

std::string padded(std::string text, size_t width)
{
    // A text already as wide as the column comes back unchanged; it is never cut.
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string trimmedLabel(const char* label)
{
    // Reads at most 10 characters, so a label that fills its field needs no terminator. The blanks
    // that pad shorter labels are then taken off the end.
    std::string s(label, strnlen(label, 10));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Labels and keys never change once the table is set up; before start-up (the
// command line) it is not, and its sentinel is still missing.
void ensureButtonTable()
{
    // The table has one entry past the last button, and its pressed value tells whether the set-up
    // has run. A table already set up is left alone.
    if (buttonTable[buttonCount].pressed != 0xFFFF)
        resetButtons();
}

constexpr const char* usageLines =
    "usage: quenmara [--fullscreen] [--scale N] [--undo-memory MIB] [--] [OBJECTFILE]\n"
    "       quenmara --help | --version\n";
}  // namespace

bool parseUndoMemory(const std::string& text, uint64_t& bytes)
{
    // The largest accepted value, 1048576, has seven digits. The length limit therefore also keeps
    // the sum below from overflowing, though it refuses longer texts with leading zeros, such as
    // "00000256".
    if (text.empty() || text.size() > 7)
        return false;
    uint64_t mib = 0;
    for (const char c : text) {
        // Signs, blanks and unit letters all fail here, so "-1" and "256M" are refused.
        if (c < '0' || c > '9')
            return false;
        // Each digit shifts the earlier ones up one decimal place: "256" goes through 2, 25 and
        // 256.
        mib = mib * 10 + uint64_t(c - '0');
    }
    if (mib > maxUndoMemoryMiB)
        return false;
    // Written only once the whole text has passed, so a refusal leaves the caller's value as it
    // was. A shift by 20 turns MiB into bytes: 256 becomes 268435456.
    bytes = mib << 20;
    return true;
}

std::string versionText() { return std::string("quenmara ") + QUENMARA_VERSION; }

std::string hotKeyText(int buttonIndex)
{
    // Needed here as well as in helpText, because this function can be called on its own before
    // start-up.
    ensureButtonTable();
    const Button& b = buttonTable[buttonIndex];
    std::string text;
    for (uint16_t key : {b.key, b.key2}) {
        // Zero means that the button has no such key. A key taken by an earlier button is left out
        // too; when neither key remains, the result is "click".
        if (key == 0 || !keyReachesButton(buttonIndex, key))
            continue;
        text += (text.empty() ? "" : ", ") + keyName(key);
    }
    return text.empty() ? "click" : text;
}

std::string helpText()
{
    ensureButtonTable();
    std::string s = usageLines;
    s += "\n"
         "Quenmara spins one triangle mesh and draws it in software, every frame, with\n"
         "one of eighteen shading models. OBJECTFILE is a mesh file: 3D Studio (binary\n"
         "3DS or ASC text), OBJ, STL, PLY, OFF, glTF, COLLADA, FBX or another format the\n"
         "assimp library reads; without it the program asks for one in its file chooser.\n"
         "A file that is refused ends the program with status 3 and the reason. Put --\n"
         "before an OBJECTFILE whose name starts with '-'. --undo-memory MIB sets how\n"
         "much memory the undo history may hold (default 256; 0 keeps no undo steps).\n"
         "\n"
         "Options:\n"
         "  --fullscreen  all of the display instead of a maximised window\n"
         "  --scale N     the panel, the title strip and the chooser N times as large\n"
         "                (1 to 4; by default 2 on a display 2560 pixels wide or more or\n"
         "                of high density, else 1); the view keeps every pixel\n"
         "The window follows its size; at scale N it is at least 700N x 650N pixels.\n"
         "\n"
         "Buttons (a click on the panel or the key advances the button by one state):\n";
    // Descriptions are matched to buttons by position alone, so adding or moving a button means
    // changing both lists alike. The indent of 2 and columns of 8 and 12 put the description after
    // 22 characters, as long as the key text fits its column.
    for (int i = 0; i < buttonCount; ++i) {
        s += "  " + padded(hotKeyText(i), 8) + padded(trimmedLabel(buttonTable[i].label), 12) +
             buttonDescriptions[i] + "\n";
    }
    s += "\n"
         "Other keys:\n"
         "  X       load a 512 x 512 RAW texture (file chooser)\n"
         "  O       open another object file (file chooser), or drop one on the window\n"
         "  S       Save As (also Ctrl+S): the model in its own units as .3ds, .asc, .obj,\n"
         "          .stl, .ply, .glb or .off, under a name typed in the file chooser\n"
         "  P       save the window as quenmara-NNNN.png in the current folder\n"
         "  F10     full screen on or off (also Alt+Enter)\n"
         "  Ctrl+Z  undo the last change of the mesh (an operation, a drag, a new object);\n"
         "          during a drag, cancel the drag\n"
         "  Ctrl+Shift+Z, Ctrl+Y\n"
         "          redo what was undone\n"
         "  Escape  quit\n"
         "\n"
         "Mouse:\n"
         "  left drag in the view     turn the object (\"rotary\" on cust), move the\n"
         "                            work-area corners (\"set t.area\" on), move a vertex,\n"
         "                            face or edge (\"edit mesh.\" not off)\n"
         "  right drag in the view    slide the texture over the object\n"
         "  left drag in the profile  move its points and axis handles; elsewhere: turn\n"
         "                            the current segment (swept surfaces)\n"
         "\n"
         "In the file chooser: arrows, Enter to open, Backspace for the parent folder, Tab\n"
         "for the next file type, letters to jump to a name, Escape to cancel.\n";
    return s;
}

CommandLine parseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    // Belongs to the whole scan and is never set back, so a second "--" is taken as a file name.
    bool optionsEnded = false;  // after "--" every argument is an object file
    for (int i = 1; i < argc; ++i) {
        // A null entry is treated as an empty argument, which is refused further down as an empty
        // file name.
        const std::string arg = argv[i] ? argv[i] : "";
        // A lone "-" also enters this branch, matches no option and is refused as unknown.
        if (!optionsEnded && !arg.empty() && arg[0] == '-') {
            if (arg == "--help") {
                line.action = CommandLine::Action::Help;
                // Arguments after this one are not looked at, but a mistake before it has already
                // been refused: "--help --bogus" shows the help, "--bogus --help" does not.
                return line;
            }
            if (arg == "--version") {
                line.action = CommandLine::Action::Version;
                return line;
            }
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            if (arg == "--fullscreen") {
                line.fullscreen = true;
                continue;
            }
            if (arg == "--scale") {
                // The next argument is the value whatever it looks like, even another option. A
                // missing one becomes an empty text, which the test below refuses.
                const std::string value = i + 1 < argc && argv[i + 1] ? argv[i + 1] : "";
                // Exactly one character is allowed, so "04", "10" and "2x" are refused along with
                // 0 and 5.
                if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
                    line.action = CommandLine::Action::Refuse;
                    line.error = "quenmara: --scale takes a whole number from 1 to 4" +
                                 (value.empty() ? std::string() : ", not " + value);
                    return line;
                }
                // Giving the option again overwrites the earlier value, so "--scale 2 --scale 3"
                // ends with 3.
                line.scale = value[0] - '0';
                // Steps over the value, which would otherwise be read as the object file.
                ++i;
                continue;
            }
            if (arg == "--undo-memory") {
                const std::string value = i + 1 < argc && argv[i + 1] ? argv[i + 1] : "";
                // The parser writes straight into the result, and only on success, so the default
                // stays until a valid value arrives.
                if (!parseUndoMemory(value, line.undoMemory)) {
                    line.action = CommandLine::Action::Refuse;
                    line.error = "quenmara: --undo-memory takes a whole number of MiB from 0 to " +
                                 std::to_string(maxUndoMemoryMiB) + (i + 1 < argc ? ", not " + value : "");
                    return line;
                }
                ++i;
                continue;
            }
            line.action = CommandLine::Action::Refuse;
            line.error = "quenmara: unknown option " + arg + " (quenmara --help lists the options)";
            return line;
        }
        // In the result an empty objectFile means that none was given, so an empty name must not
        // pass as one.
        if (arg.empty()) {
            line.action = CommandLine::Action::Refuse;
            line.error = "quenmara: empty object file name";
            return line;
        }
        // A name that is not empty shows that a file was already given; this works because empty
        // names were refused just above.
        if (!line.objectFile.empty()) {
            line.action = CommandLine::Action::Refuse;
            line.error = "quenmara: one object file only, not " + line.objectFile + " and " + arg;
            return line;
        }
        line.objectFile = arg;
    }
    // Getting here leaves the action at its default, Run.
    return line;
}
