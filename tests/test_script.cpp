// The headless tool's script and command line: the parser on good and malformed
// lines, and the tool itself run as a separate process (exit status, output).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/script.h"
#include "support/tool_run.h"

namespace {
using Kind = ScriptCommand::Kind;

struct GoodLine {
    const char* text;
    Kind kind;
    int a, b;
    const char* path;
};

const GoodLine goodLines[] = {
    {"frames 10", Kind::Frames, 10, 0, ""},
    {"frames 0x10", Kind::Frames, 16, 0, ""},
    {"  frames\t3  ", Kind::Frames, 3, 0, ""},
    {"frames 3\r", Kind::Frames, 3, 0, ""},
    {"time 5", Kind::Time, 5, 0, ""},
    {"key SPACE", Kind::Key, 0x20, 0, ""},
    {"key space", Kind::Key, 0x20, 0, ""},
    {"key ESCAPE", Kind::Key, 0x1B, 0, ""},
    {"key TAB", Kind::Key, 0x09, 0, ""},
    {"key F1", Kind::Key, 0x70, 0, ""},
    {"key F12", Kind::Key, 0x7B, 0, ""},
    {"key ADD", Kind::Key, 0x6B, 0, ""},
    {"key SUBTRACT", Kind::Key, 0x6D, 0, ""},
    {"key A", Kind::Key, 0x41, 0, ""},
    {"key z", Kind::Key, 0x5A, 0, ""},
    {"key LEFT", Kind::Key, 0x25, 0, ""},
    {"key UP", Kind::Key, 0x26, 0, ""},
    {"key RIGHT", Kind::Key, 0x27, 0, ""},
    {"key DOWN", Kind::Key, 0x28, 0, ""},
    {"key RETURN", Kind::Key, 0x0D, 0, ""},
    {"key BACK", Kind::Key, 0x08, 0, ""},
    {"key HOME", Kind::Key, 0x24, 0, ""},
    {"key END", Kind::Key, 0x23, 0, ""},
    {"key PRIOR", Kind::Key, 0x21, 0, ""},
    {"key NEXT", Kind::Key, 0x22, 0, ""},
    {"key 9", Kind::Key, 9, 0, ""},  // a number, not the 9 key
    {"key 88", Kind::Key, 88, 0, ""},
    {"key 0x6b", Kind::Key, 0x6B, 0, ""},
    {"key 0xFFFF", Kind::Key, 0xFFFF, 0, ""},
    {"down 10 20", Kind::Down, 10, 20, ""},
    {"up -5 7", Kind::Up, -5, 7, ""},
    {"move 32767 -32768", Kind::Move, 32767, -32768, ""},
    {"rdown 1 2", Kind::RightDown, 1, 2, ""},
    {"rup 3 4", Kind::RightUp, 3, 4, ""},
    {"click 0x20 12", Kind::Click, 32, 12, ""},
    {"close", Kind::Close, 0, 0, ""},
    {"cancel", Kind::Cancel, 0, 0, ""},
    {"stats", Kind::Stats, 0, 0, ""},
    {"choose /tmp/an object.asc", Kind::Choose, 0, 0, "/tmp/an object.asc"},
    {"shot   out.png  \r", Kind::Shot, 0, 0, "out.png"},
};

const char* const blankLines[] = {"", "   ", "\t", "# a comment", "   # indented comment", "#frames 3", "\r"};

const char* const malformedLines[] = {
    "fly 3",        "Frames 3",     "frames",      "frames 3 4",  "frames -1",   "frames x",
    "frames 0x",    "frames 1.5",   "frames 3x",   "frames +3",   "frames 0x-3", "time",
    "key",          "key F13",      "key F0",      "key NOPE",    "key 0x10000", "key 0xZZ",
    "key A B",      "key 65536",    "down 10",     "down 10 20 30", "down 40000 0", "up 0 -32769",
    "click a b",    "move 1,2",     "close now",   "cancel 1",    "stats 1",     "choose",
    "shot   ",      "frames 99999999999999999999", "choose  \r",  "shot \t\r",
};
}  // namespace

TEST(ScriptParser, GoodLines)
{
    for (const GoodLine& g : goodLines) {
        ScriptCommand c;
        bool has = false;
        std::string error;
        ASSERT_TRUE(parseScriptLine(g.text, 7, c, has, error)) << g.text << ": " << error;
        ASSERT_TRUE(has) << g.text;
        EXPECT_EQ(c.kind, g.kind) << g.text;
        EXPECT_EQ(c.line, 7) << g.text;
        if (g.kind != Kind::Choose && g.kind != Kind::Shot) {
            EXPECT_EQ(c.a, g.a) << g.text;
            EXPECT_EQ(c.b, g.b) << g.text;
        }
        EXPECT_EQ(c.path, g.path) << g.text;
    }
}

TEST(ScriptParser, BlankAndCommentLinesGiveNoCommand)
{
    for (const char* text : blankLines) {
        ScriptCommand c;
        bool has = true;
        std::string error;
        EXPECT_TRUE(parseScriptLine(text, 1, c, has, error)) << "'" << text << "'";
        EXPECT_FALSE(has) << "'" << text << "'";
    }
}

TEST(ScriptParser, MalformedLinesAreRefused)
{
    for (const char* text : malformedLines) {
        ScriptCommand c;
        bool has = false;
        std::string error;
        EXPECT_FALSE(parseScriptLine(text, 1, c, has, error)) << "'" << text << "' was accepted";
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(ScriptParser, WholeScriptNamesTheFirstBadLine)
{
    std::istringstream in("# start\nframes 2\n\nkey SPACE\nfly away\nbogus\n");
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(parseScript(in, commands, error));
    EXPECT_EQ(error.rfind("5: ", 0), 0u) << error;
    EXPECT_NE(error.find("fly away"), std::string::npos) << error;

    std::istringstream good("frames 2\n# note\n\nkey SPACE\nstats\n");
    commands.clear();
    ASSERT_TRUE(parseScript(good, commands, error)) << error;
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1].kind, Kind::Key);
    EXPECT_EQ(commands[1].line, 4);
}

// ---- The tool as a process ----

namespace {
const std::string tool = QUENMARA_HEADLESS;
const std::string sample = std::string(QUENMARA_SOURCE_DIR) + "/samples/tetrahedron.asc";

using support::quoted;
using support::readAll;
using support::ToolRun;

// Runs the tool with args and the script text (none when empty); captures output.
ToolRun runTool(const std::string& args, const std::string& script)
{
    const std::string base = support::testFileBase("quenmara_tool_");
    std::string command = quoted(tool) + " " + args;
    if (!script.empty()) {
        std::ofstream(base + ".script") << script;
        command += " --script " + quoted(base + ".script");
    }
    return support::runCommand(command, base + ".out", base + ".err");
}
}  // namespace

TEST(HeadlessTool, EscapeEndsTheLoopWithStatusZero)
{
    // The stats after Escape never run: the quit message comes first.
    const ToolRun r = runTool(quoted(sample), "frames 2\nkey ESCAPE\nframes 5\nstats\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(HeadlessTool, CloseEndsTheLoopWithStatusZero)
{
    const ToolRun r = runTool(quoted(sample), "close\nframes 5\nstats\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(HeadlessTool, StatsCountPassesAndTimePrintsItsLine)
{
    // A posted key takes one pass; a click two (press, then release).
    const ToolRun r = runTool("--display 800x600 " + quoted(sample),
                          "frames 3\nstats\nkey SPACE\nstats\nclick 400 400\nstats\ntime 4\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::regex expected(
        "frame 3 model 17 object 0 vertices 4 faces 4 edges 6\n"
        "frame 4 model 0 object 0 vertices 4 faces 4 edges 6\n"
        "frame 6 model 0 object 0 vertices 4 faces 4 edges 6\n"
        "time: 4 frames, [0-9]+\\.[0-9]{3} ms/frame median, [0-9]+\\.[0-9] fps\n");
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
}

TEST(HeadlessTool, ShotIsTheClientAreaOfTheRoundedDisplay)
{
    const std::string png = ::testing::TempDir() + "quenmara_tool_shot.png";
    std::remove(png.c_str());
    const ToolRun r = runTool("--display 801x601 " + quoted(sample), "frames 1\nshot " + png + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string data = readAll(png);
    ASSERT_GE(data.size(), 26u);
    EXPECT_EQ(data.substr(1, 3), "PNG");
    auto be32 = [&data](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    EXPECT_EQ(be32(16), 800u);       // screenWidth
    EXPECT_EQ(be32(20), 630u);       // screenHeight + 30
    EXPECT_EQ(uint8_t(data[24]), 8);  // 8 bits per channel
    EXPECT_EQ(uint8_t(data[25]), 2);  // RGB
}

TEST(HeadlessTool, MalformedLineStopsWithStatusTwoAndNamesIt)
{
    const ToolRun r = runTool(quoted(sample), "frames 1\n\nbogus 3\nstats\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bogus"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(HeadlessTool, StartUpFailuresEndWithNonZeroStatus)
{
    struct Case {
        std::string args;
        const char* message;
    } cases[] = {
        {"--display 100x100 " + quoted(sample), "message: Startup failed.\n"},
        {"--display 401x768 " + quoted(sample), "message: Startup failed.\n"},
        {quoted(::testing::TempDir() + "no_such_object.asc"), "message: Not an 3d object file or read error.\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = runTool(c.args, "stats\n");
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST(HeadlessTool, CancelledDialogEndsQuietlyWithStatusZero)
{
    for (const char* script : {"cancel\nstats\n", ""}) {
        const ToolRun r = runTool("", script);
        EXPECT_EQ(r.status, 0) << script;
        EXPECT_EQ(r.err.find("message:"), std::string::npos) << script << ": " << r.err;
        EXPECT_EQ(r.out, "") << script;
    }
}

TEST(HeadlessTool, ChooseAnswersTheStartUpDialog)
{
    const ToolRun r = runTool("", "choose " + sample + "\nframes 2\nstats\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frame 2 model 17 object 0 ", 0), 0u) << r.out;
}

TEST(HeadlessTool, BadCommandLinesAreRefused)
{
    for (const char* args : {"--display 800", "--display x600", "--display 800x600x", "--threads 0",
                             "--threads many", "--bogus", "--script", "a.asc b.asc"}) {
        const ToolRun r = runTool(args, "");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << args << ": " << r.err;
    }
}
