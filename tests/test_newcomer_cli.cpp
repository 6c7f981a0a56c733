// quenmara's command line: the parser on a table of argument lists, the key
// table of --help against the hot keys as the panel defines them, and the
// built program itself for --help, --version and a refused option.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/help.h"
#include "support/tool_run.h"

namespace {
using Action = CommandLine::Action;

// Each row is built by aggregate initialisation, so the last member can be left out. objectFile
// and undoMiB are compared for Run rows alone and errorPart for Refuse rows alone; a Help or
// Version row checks nothing but the action, and its "" entries are fillers.
struct ParseCase {
    std::vector<const char*> args;
    Action action;
    const char* objectFile;
    const char* errorPart;  // must appear in the error when refused
    // Rows that leave this out expect 256, so they also pin the default used when --undo-memory is
    // not given.
    uint64_t undoMiB = 256;  // Run: what --undo-memory gave
};

// Rows come in contrasting pairs, because arguments are judged from left to right: "--version
// --bogus" is Version, as the first argument settles it, while "--bogus --help" is refused before
// --help is reached. In the same way "--version" after "--" and "a.3ds" is refused as a second
// object file.
const ParseCase parseCases[] = {
    {{}, Action::Run, "", ""},
    {{"heart.3ds"}, Action::Run, "heart.3ds", ""},
    {{"dir/with space.asc"}, Action::Run, "dir/with space.asc", ""},
    {{"--help"}, Action::Help, "", ""},
    {{"--version"}, Action::Version, "", ""},
    {{"heart.3ds", "--help"}, Action::Help, "", ""},
    {{"--version", "--bogus"}, Action::Version, "", ""},
    {{"-h"}, Action::Refuse, "", "-h"},
    {{"--helpme"}, Action::Refuse, "", "--helpme"},
    {{"--bogus", "--help"}, Action::Refuse, "", "--bogus"},
    {{"--display", "800x600"}, Action::Refuse, "", "--display"},
    {{"--scale"}, Action::Refuse, "", "--scale"},
    {{"--scale", "0"}, Action::Refuse, "", "not 0"},
    {{"--scale", "5"}, Action::Refuse, "", "not 5"},
    {{"--scale", "22"}, Action::Refuse, "", "not 22"},
    {{"-"}, Action::Refuse, "", "-"},
    {{"a.3ds", "b.3ds"}, Action::Refuse, "", "b.3ds"},
    {{""}, Action::Refuse, "", "empty"},
    // "--" ends the options: what follows is the object file, whatever its name.
    {{"--", "-odd.3ds"}, Action::Run, "-odd.3ds", ""},
    {{"--", "--help"}, Action::Run, "--help", ""},
    {{"--", "-"}, Action::Run, "-", ""},
    {{"--", "--"}, Action::Run, "--", ""},
    {{"--"}, Action::Run, "", ""},
    {{"a.3ds", "--"}, Action::Run, "a.3ds", ""},
    {{"--version", "--", "a.3ds"}, Action::Version, "", ""},
    {{"--", "a.3ds", "--version"}, Action::Refuse, "", "--version"},
    {{"a.3ds", "--", "-b.3ds"}, Action::Refuse, "", "-b.3ds"},
    {{"--", ""}, Action::Refuse, "", "empty"},
    // --undo-memory takes whole MiB from 0 to 1048576, anywhere before "--".
    {{"--undo-memory", "64", "a.3ds"}, Action::Run, "a.3ds", "", 64},
    {{"a.3ds", "--undo-memory", "0"}, Action::Run, "a.3ds", "", 0},
    {{"--undo-memory", "1048576"}, Action::Run, "", "", 1048576},
    {{"--undo-memory", "007"}, Action::Run, "", "", 7},
    {{"--undo-memory", "1048577"}, Action::Refuse, "", "not 1048577"},
    {{"--undo-memory", "99999999999999999999"}, Action::Refuse, "", "--undo-memory"},
    {{"--undo-memory", "-1"}, Action::Refuse, "", "not -1"},
    {{"--undo-memory", "12x"}, Action::Refuse, "", "not 12x"},
    {{"--undo-memory", ""}, Action::Refuse, "", "--undo-memory"},
    {{"--undo-memory"}, Action::Refuse, "", "--undo-memory takes"},
    {{"--", "--undo-memory", "8"}, Action::Refuse, "", "8"},
};

// Calls the parser directly, without starting the program. The checks are EXPECTs, so one failing
// row does not hide the rows after it.
TEST(CommandLine, ParsesTheTable)
{
    for (const ParseCase& c : parseCases) {
        // The parser gets the program name in front, as main would: {"a.3ds", "--"} arrives with a
        // count of 3. Unlike main's argv there is no null pointer after the last entry, so the
        // count is the only end the parser may rely on.
        std::vector<const char*> argv{"quenmara"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        // The brackets keep empty arguments visible in a failure: {"--", ""} is shown as [--][].
        for (const char* a : c.args)
            shown += std::string("[") + a + "]";
        const CommandLine line = parseCommandLine(int(argv.size()), argv.data());
        // The casts let a failure print the two actions as plain numbers.
        EXPECT_EQ(int(line.action), int(c.action)) << shown;
        if (c.action == Action::Run) {
            EXPECT_EQ(line.objectFile, c.objectFile) << shown;
            // The row holds MiB and the parser returns bytes: 64 becomes 67108864. The largest
            // accepted value, 1048576, becomes 2 to the power 40, which is why undoMiB has 64
            // bits.
            EXPECT_EQ(line.undoMemory, c.undoMiB << 20) << shown;
        }
        if (c.action == Action::Refuse) {
            // The message has to name what was refused, such as "not 22" for --scale 22.
            EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << shown << ": " << line.error;
            // A refusal must fit on one line.
            EXPECT_EQ(line.error.find('\n'), std::string::npos) << shown;
        }
    }
}

// The first row fixes the defaults: no fullscreen and scale 0. Since the table above refuses
// "--scale 0", a scale of 0 in the result can only mean that the option was not given. The third
// row has --scale twice, and the one after "--" is the object file.
TEST(CommandLine, TakesTheWindowOptions)
{
    const struct {
        std::vector<const char*> args;
        bool fullscreen;
        int scale;
        const char* objectFile;
    } cases[] = {
        {{"a.3ds"}, false, 0, "a.3ds"},
        {{"--fullscreen", "--scale", "3", "a.3ds"}, true, 3, "a.3ds"},
        {{"--scale", "1", "--", "--scale"}, false, 1, "--scale"},
        {{"a.3ds", "--scale", "4", "--fullscreen"}, true, 4, "a.3ds"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"quenmara"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = parseCommandLine(int(argv.size()), argv.data());
        EXPECT_EQ(int(line.action), int(Action::Run)) << line.error;
        EXPECT_EQ(line.fullscreen, c.fullscreen) << c.objectFile;
        EXPECT_EQ(line.scale, c.scale) << c.objectFile;
        EXPECT_EQ(line.objectFile, c.objectFile);
    }
}

// Every button with the keys that reach it, as the panel table defines them.
struct KeyRow {
    const char* keys;
    const char* label;
};
// The order counts: expectKeyTable looks for each row only behind the one before it, so moving a
// row here fails the test unless the help moves too.
const KeyRow keyRows[] = {
    {"F12", "rotary"},      {"F1", "mot. blur"},    {"F3, +", "zoom in"},    {"F4, -", "zoom out"},
    {"F5", "tex. mapp."},   {"Tab", "ran. light"},  {"Space", "dr. model"},  {"F6", "bumps"},
    {"F7", "texture"},      {"F8", "save obj."},    {"F11", "run / stop"},   {"F9", "cur.segm."},
    {"D", "do displ."},     {"T", "do triang."},    {"F2", "cur object"},    {"U", "rand. shd."},
    {"V", "edit mesh."},    {"W", "set t.area"},    {"C", "set t. col"},     {"F", "dsp factor"},
    {"B", "bezier sr."},    {"A", "set ap tol"},    {"E", "b. derives"},     {"click", "t&d wh|pos"},
    {"G", "speed"},         {"H", "rm unu ver"},
};

// Puts a backslash before each character that a regex would read as an operator; $& stands for the
// character found. "F3, +" becomes "F3, \+" and "t&d wh|pos" becomes "t&d wh\|pos", so both match
// literally.
std::string escaped(const std::string& s) { return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

// The help's key table: one line per button, in table order, key then label.
void expectKeyTable(const std::string& help)
{
    // Everything before this offset is already matched; the next search starts here, which is what
    // enforces the order.
    size_t from = 0;
    for (const KeyRow& row : keyRows) {
        // A line is two spaces, the keys, at least one space, the label, at least two spaces and
        // then the lower-case start of a description. A button without a description therefore
        // fails.
        const std::regex line("(^|\n)  " + escaped(row.keys) + " +" + escaped(row.label) + "  +[a-z]");
        std::smatch m;
        const std::string rest = help.substr(from);
        // On failure this returns from the helper only; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(std::regex_search(rest, m, line)) << row.label << " with " << row.keys << " in\n" << help;
        // m.position counts from the start of rest, not of help, so it is added to the old offset.
        // The match ends on the first letter of the description, leaving the line break before the
        // next row still to be found.
        from += size_t(m.position(0)) + size_t(m.length(0));
    }
    // These keys have no row in keyRows; they must appear indented like the others, but their
    // place and description are left open.
    for (const char* other : {"  X ", "  O ", "  P ", "  Ctrl+Z ", "  Ctrl+Shift+Z, Ctrl+Y", "  Escape "})
        EXPECT_NE(help.find(other), std::string::npos) << other;
}

TEST(CommandLine, HelpListsEveryButtonWithItsKeysInTableOrder)
{
    const std::string help = helpText();
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(help.rfind("usage: quenmara [--fullscreen] [--scale N] [--undo-memory MIB] [--] [OBJECTFILE]\n", 0), 0u) << help;
    expectKeyTable(help);
    std::istringstream lines(help);
    for (std::string l; std::getline(lines, l);)
        EXPECT_LE(l.size(), 80u) << l;
}

// versionText has no line break of its own; the program's output, tested below, ends in one.
TEST(CommandLine, VersionIsTheProjectVersion)
{
    EXPECT_EQ(versionText(), std::string("quenmara ") + QUENMARA_EXPECTED_VERSION);
}

#ifdef QUENMARA_PROGRAM
using ProgramRun = support::ToolRun;

// The program with args and no display: the command line is read first.
ProgramRun runProgram(const std::string& args)
{
    const std::string base = support::testFileBase("quenmara_cli_");
    // args is not quoted, so the shell splits it: "a.3ds b.3ds" reaches the program as two
    // arguments. An argument containing a space would need its own quotes.
    return support::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + support::quoted(QUENMARA_PROGRAM) + " " + args,
                               base + ".out", base + ".err");
}

// Holds the printed text to the same usage line and key table as helpText, with nothing on stderr.
TEST(Program, HelpPrintsUsageAndKeysOnStdout)
{
    const ProgramRun r = runProgram("--help");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("usage: quenmara [--fullscreen] [--scale N] [--undo-memory MIB] [--] [OBJECTFILE]\n", 0), 0u)
        << r.out;
    expectKeyTable(r.out);
}

TEST(Program, VersionPrintsOneLine)
{
    const ProgramRun r = runProgram("--version");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("quenmara ") + QUENMARA_EXPECTED_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

// A refusal exits with 2, leaves stdout empty and puts the usage on stderr, so a script reading
// stdout never takes it for a result.
TEST(Program, OtherOptionsAreRefusedBeforeAnyWindow)
{
    for (const char* args : {"--bogus", "-h", "--display 800x600", "a.3ds b.3ds", "--undo-memory lots"}) {
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find("usage: quenmara"), std::string::npos) << args << ": " << r.err;
        // Refused on the command line: no video start, no message box.
        EXPECT_EQ(r.err.find("message:"), std::string::npos) << args << ": " << r.err;
        EXPECT_EQ(r.err.find("video"), std::string::npos) << args << ": " << r.err;
    }
}
#endif
}  // namespace
