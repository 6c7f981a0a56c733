// The headless tool's script and command line: the parser on good and malformed
// lines, and the tool itself run as a separate process (exit status, output).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/script.h"
#include "support/tool_run.h"

namespace {
using Kind = ScriptCommand::Kind;

// One accepted line and the command it must give. For choose and shot only kind, line and path are
// compared, so their a and b are placeholders; for the rest path must stay empty.
struct GoodLine {
    const char* text;
    Kind kind;
    int a, b;
    const char* path;
};

// The table fixes what the parser forgives: blanks and tabs around the words, a carriage return at
// the end, and key names in either case. Numbers may be decimal or hexadecimal with 0x, so "frames
// 0x10" asks for 16 passes.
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
    // Modifiers before the key, each with a plus: b holds them (shift 1, ctrl 2, alt 4).
    {"key CTRL+S", Kind::Key, 'S', 2, ""},
    {"key ctrl+shift+z", Kind::Key, 'Z', 3, ""},
    {"key SHIFT+CONTROL+Z", Kind::Key, 'Z', 3, ""},
    {"key ALT+F4", Kind::Key, 0x73, 4, ""},
    {"key CTRL+9", Kind::Key, 9, 2, ""},
    {"key CTRL+0x53", Kind::Key, 0x53, 2, ""},
    {"key CTRL+ADD", Kind::Key, 0x6B, 2, ""},
    {"key CONTROL", Kind::Key, 0x11, 0, ""},  // the key itself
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

// A # opens a comment even behind blanks or with no space after it. The lone carriage return is
// what an empty line of a CRLF file leaves once the newline is taken off.
const char* const blankLines[] = {"", "   ", "\t", "# a comment", "   # indented comment", "#frames 3", "\r"};

// Several entries lie one step past a limit that goodLines touches: key 65536 and 0x10000 against
// 0xFFFF, 40000 and -32769 against the coordinates 32767 and -32768. The twenty nines exceed 64
// bits and must be refused, not wrapped. Command words, unlike key names, are case-sensitive, so
// "Frames 3" fails, and "S+CTRL" fails because modifiers go before the key.
const char* const malformedLines[] = {
    "fly 3",        "Frames 3",     "frames",      "frames 3 4",  "frames -1",   "frames x",
    "frames 0x",    "frames 1.5",   "frames 3x",   "frames +3",   "frames 0x-3", "time",
    "key",          "key F13",      "key F0",      "key NOPE",    "key 0x10000", "key 0xZZ",
    "key A B",      "key 65536",    "down 10",     "down 10 20 30", "down 40000 0", "up 0 -32769",
    "click a b",    "move 1,2",     "close now",   "cancel 1",    "stats 1",     "choose",
    "shot   ",      "frames 99999999999999999999", "choose  \r",  "shot \t\r",
    "key CTRL+",    "key +S",       "key CTRL++",  "key META+S",  "key S+CTRL",  "key CTRL+NOPE",
    "key CTRL+0x10000", "key CTRL S",
};
}  // namespace

TEST(ScriptParser, GoodLines)
{
    for (const GoodLine& g : goodLines) {
        ScriptCommand c;
        bool has = false;
        std::string error;
        // The 7 is arbitrary: it differs from a likely default, so the check of c.line below shows
        // that the number passed in really reaches the command.
        ASSERT_TRUE(parseScriptLine(g.text, 7, c, has, error)) << g.text << ": " << error;
        ASSERT_TRUE(has) << g.text;
        EXPECT_EQ(c.kind, g.kind) << g.text;
        EXPECT_EQ(c.line, 7) << g.text;
        // Commands that carry a path leave a and b out of the comparison; the path itself is
        // compared for every kind.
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
        // Starts as true, so the parser has to clear it; a parser that left it alone would fail
        // here.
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
        // A refusal has to bring a reason, since callers print it to tell the user what is wrong.
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(ScriptParser, WholeScriptNamesTheFirstBadLine)
{
    std::istringstream in("# start\nframes 2\n\nkey SPACE\nfly away\nbogus\n");
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(parseScript(in, commands, error));
    // rfind with position 0 can match only at the start, so this is a test for the prefix; the
    // same idiom is used further down.
    EXPECT_EQ(error.rfind("5: ", 0), 0u) << error;
    EXPECT_NE(error.find("fly away"), std::string::npos) << error;

    std::istringstream good("frames 2\n# note\n\nkey SPACE\nstats\n");
    // Drops whatever the refused script left behind, so the count below belongs to the good script
    // alone.
    commands.clear();
    ASSERT_TRUE(parseScript(good, commands, error)) << error;
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1].kind, Kind::Key);
    EXPECT_EQ(commands[1].line, 4);
}

// The limit counts characters after escaping, where a control byte takes four (\x01) and a
// backslash two. Up to 200 are shown whole; beyond that at most 197 are kept and "..." brings the
// total to 200.
TEST(ScriptParser, RefusedLineIsShownOnceCutShortWithControlsEscaped)
{
    // The four characters of "fly " and 193 more make the 197 that are kept before the dots.
    const std::string z193(193, 'z');
    std::string controls48;
    // The doubled backslash makes each piece the four visible characters \x01, not the control
    // byte. A 49th piece would reach 3 + 49 * 4 = 199, past the 197 that may stand before the
    // dots.
    for (int i = 0; i < 48; ++i)
        controls48 += "\\x01";
    const struct {
        std::string line, error;
    } cases[] = {
        {"fly\taway", "1: unknown command: fly\\x09away"},
        {"key \x1b[31m", "1: unknown key: key \\x1b[31m"},
        {"frames a\\b", "1: bad count: frames a\\\\b"},
        {"fly \xc3\xa9", "1: unknown command: fly \\xc3\\xa9"},
        {"fly " + std::string(196, 'z'), "1: unknown command: fly " + std::string(196, 'z')},  // 200: whole
        {"fly " + std::string(197, 'z'), "1: unknown command: fly " + z193 + "..."},
        {"fly " + std::string(1 << 20, 'z'), "1: unknown command: fly " + z193 + "..."},
        // An escape is never split: 3 + 48 * 4 = 195 fit before the "...".
        {"fly" + std::string(200, '\x01'), "1: unknown command: fly" + controls48 + "..."},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.line + "\n");
        std::vector<ScriptCommand> commands;
        std::string error;
        EXPECT_FALSE(parseScript(in, commands, error));
        // Only the first 40 characters label a failure, as one of the lines is a megabyte long.
        EXPECT_EQ(error, c.error) << c.line.substr(0, 40);
    }
}

// ---- The median of the pass times ----

TEST(PassTimes, MedianIsTheMiddlePassToTheMicrosecond)
{
    // Times go in as milliseconds and come out rounded to the nearest microsecond: 2.0004 ms gives
    // 2000 and 2.0006 ms gives 2001. With no passes the median is 0. In the first three-pass case
    // the order is mixed, so the middle of the list as given (3.0) would be wrong.
    const struct {
        std::vector<double> ms;
        uint64_t median;  // microseconds
    } cases[] = {
        {{}, 0},
        {{2.0004}, 2000},
        {{2.0006}, 2001},
        {{1.0, 3.0, 2.0}, 2000},
        {{4.0, 1.0, 3.0, 2.0}, 3000},  // the upper of the two middle ones
        {{0.0004, 5.0, 0.0006}, 1},
        {{-1.0, 0.25, 0.75}, 250},     // a clock gone backwards counts as 0
        {{1048.5754, 1048.5751, 1048.5749}, 1048575},  // the last whole microsecond
        {{7.0, 7.0, 7.0, 1.0, 9.0}, 7000},
    };
    for (const auto& c : cases) {
        PassTimes times;
        times.start();
        for (const double ms : c.ms)
            times.add(ms);
        EXPECT_EQ(times.count(), c.ms.size());
        EXPECT_EQ(times.medianMicroseconds(), c.median) << c.ms.size() << " passes";
    }

    // Against sorting, for odd and even counts: equal as printed below 1.048576 s,
    // within 1/1024 above (long passes, and ones that never end).
    std::mt19937_64 generator(20);
    // The exact ranges end well below the 1048.576 ms from which only 1/1024 is promised, and the
    // others begin above it, so no sample set straddles the change. One even count is included to
    // cover the choice between two middle values.
    const struct {
        double low, high;
        size_t count;
        bool exact;
    } ranges[] = {{0.01, 900.0, 10001, true}, {0.2, 40.0, 10000, true}, {1100.0, 5.0e6, 5001, false},
                  {1.0e12, 1.0e300, 11, false}};
    for (const auto& r : ranges) {
        // Drawing the logarithm evenly spreads the samples over all magnitudes between low and
        // high; drawing the time itself would put nearly all of them close to high.
        std::uniform_real_distribution<double> exponent(std::log(r.low), std::log(r.high));
        std::vector<double> ms;
        PassTimes times;
        times.start();
        for (size_t i = 0; i < r.count; ++i) {
            ms.push_back(std::exp(exponent(generator)));
            times.add(ms.back());
        }
        std::sort(ms.begin(), ms.end());
        // Index size / 2 is the upper middle value for an even count, the same choice as in the
        // table above: of 10000 sorted times it takes the one at index 5000.
        const double reference = ms[ms.size() / 2];
        const double median = double(times.medianMicroseconds()) / 1000.0;
        // Three decimals of a millisecond are whole microseconds, so equal text means that the
        // median and the sorted reference round to the same microsecond.
        if (r.exact) {
            char expected[32], got[32];
            std::snprintf(expected, sizeof expected, "%.3f", reference);
            std::snprintf(got, sizeof got, "%.3f", median);
            EXPECT_STREQ(got, expected) << r.low << " to " << r.high;
        } else {
            // A 64-bit count of microseconds cannot hold 1e300 ms, so the reference is capped at
            // 2^63 microseconds, about 9.2e15 ms, before the two are compared.
            EXPECT_LE(std::fabs(median - std::min(reference, 0x1p63 / 1000.0)), reference / 1024.0)
                << r.low << " to " << r.high;
        }
    }
}

namespace {
// The resident set of this process in KiB, from /proc.
long residentKiB()
{
    // Linux writes the line as "VmRSS:", blanks, a number and "kB". The offset 6 steps over the
    // label, strtol skips the blanks and stops at the unit.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    // Reached when the file or the line is absent; the caller's check that the value is above 0
    // turns that into a failure.
    return -1;
}
}  // namespace

TEST(ScriptDriver, TimeKeepsItsPassTimesInConstantMemory)
{
    // Ten million passes: a time stamp and an interval kept for each would come
    // to over 160 MB.
    constexpr int passes = 10000000;
    // The command is built by hand, without the parser; for Time, a is the number of passes to
    // measure.
    ScriptCommand time;
    time.kind = Kind::Time;
    time.a = passes;
    ScriptDriver driver({time});
    driver.onPump();  // the command starts
    // Read after the command has started, so the difference counts what the passes add and not
    // what came before them.
    const long before = residentKiB();
    ASSERT_GT(before, 0);
    // The start took one pump and the loop makes passes - 1 more, which leaves the finishing pump
    // to be made below with stdout captured.
    for (int i = 1; i < passes; ++i)
        driver.onPump();
    const long grown = residentKiB() - before;
    ::testing::internal::CaptureStdout();
    driver.onPump();  // the last pass prints the line
    const std::string out = ::testing::internal::GetCapturedStdout();
    platform::clearMessages();  // the quit message of the script's end
    // The bound is 16 MiB, a tenth of what storing every pass would take, which leaves room for
    // unrelated growth of the process.
    EXPECT_LT(grown, 16 * 1024) << "KiB";
    EXPECT_EQ(out.rfind("time: 10000000 frames, ", 0), 0u) << out;
    EXPECT_TRUE(driver.finished());
}

TEST(ScriptDriver, KeysArePostedWithTheirModifiers)
{
    // The message queue is shared by the whole process; a message left by an earlier test would be
    // taken in place of the first key.
    platform::clearMessages();
    std::vector<ScriptCommand> commands;
    for (const char* line : {"key CTRL+SHIFT+Z", "key S"}) {
        ScriptCommand c;
        bool has = false;
        std::string error;
        ASSERT_TRUE(parseScriptLine(line, 1, c, has, error)) << error;
        commands.push_back(c);
    }
    ScriptDriver driver(commands);
    // The second key has no modifiers and must arrive with 0, which shows that those of
    // CTRL+SHIFT+Z do not carry over to it.
    const uint8_t want[] = {platform::ModControl | platform::ModShift, 0};
    const uint16_t keys[] = {'Z', 'S'};
    for (int i = 0; i < 2; ++i) {
        // Each pump posts one key, and the message is taken before the next pump, so the queue
        // holds one key at a time and the order is certain.
        driver.onPump();
        platform::Message m;
        ASSERT_TRUE(platform::takeMessage(m));
        EXPECT_EQ(m.type, platform::MessageType::KeyDown);
        EXPECT_EQ(m.key, keys[i]);
        EXPECT_EQ(m.modifiers, want[i]);
    }
    // With both commands spent, this pump brings the driver to the end of its script.
    driver.onPump();
    platform::clearMessages();  // the quit message of the script's end
}

// ---- The tool as a process ----

namespace {
// The path of the tool and, below, the source folder are macros that the build has to define.
const std::string tool = QUENMARA_HEADLESS;
// A tetrahedron has 4 vertices, 4 faces and 6 edges, the counts that the stats lines below expect.
const std::string sample = std::string(QUENMARA_SOURCE_DIR) + "/samples/tetrahedron.asc";

using support::quoted;
using support::readAll;
using support::ToolRun;

// Runs the tool with args and the script text (none when empty); captures output.
ToolRun runTool(const std::string& args, const std::string& script)
{
    // The script and both output files share this base name and differ in their endings.
    const std::string base = support::testFileBase("quenmara_tool_");
    std::string command = quoted(tool) + " " + args;
    if (!script.empty()) {
        // The stream is a temporary, destroyed at the end of the statement; the script is
        // therefore flushed and closed before the tool opens it.
        std::ofstream(base + ".script") << script;
        command += " --script " + quoted(base + ".script");
    }
    // args went into the command as given, so callers quote their own paths; quoting it here would
    // join several options into one word.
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
    // The stats command prints a line whenever it runs, so empty output means that the loop ended
    // before reaching it.
    EXPECT_EQ(r.out, "");
}

TEST(HeadlessTool, StatsCountPassesAndTimePrintsItsLine)
{
    // A posted key takes one pass; a click two (press, then release).
    const ToolRun r = runTool("--display 800x600 " + quoted(sample),
                          "frames 3\nstats\nkey SPACE\nstats\nclick 400 400\nstats\ntime 4\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The passes add up to 3, then 3 + 1 = 4, then 4 + 2 = 6. The space key steps the model from
    // 17 round to 0, and the click leaves it there. Only the measured times are left open.
    const std::regex expected(
        "frame 3 model 17 object 0 vertices 4 faces 4 edges 6\n"
        "frame 4 model 0 object 0 vertices 4 faces 4 edges 6\n"
        "frame 6 model 0 object 0 vertices 4 faces 4 edges 6\n"
        "time: 4 frames, [0-9]+\\.[0-9]{3} ms/frame median, [0-9]+\\.[0-9] fps\n");
    // regex_match has to cover the whole output, so an additional or missing line fails too.
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
}

TEST(HeadlessTool, ShotIsTheClientAreaOfTheRoundedDisplay)
{
    const std::string png = ::testing::TempDir() + "quenmara_tool_shot.png";
    // A picture from an earlier run would otherwise pass for a new one if the tool wrote none.
    std::remove(png.c_str());
    const ToolRun r = runTool("--display 801x601 " + quoted(sample), "frames 1\nshot " + png + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string data = readAll(png);
    // Byte 25 is the last one read below, so 26 bytes must be there before any indexing.
    ASSERT_GE(data.size(), 26u);
    // A PNG file begins with the byte 0x89, so its name starts at index 1.
    EXPECT_EQ(data.substr(1, 3), "PNG");
    // PNG stores numbers with the highest byte first. The cast to uint8_t comes before widening
    // because a plain char of 0x80 or more may be negative and would fill the upper bits with
    // ones.
    auto be32 = [&data](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    // The signature takes 8 bytes and the length and type of the first chunk 8 more, which puts
    // the width at 16 and the height at 20. The width 801 was rounded down to 800.
    EXPECT_EQ(be32(16), 800u);       // screenWidth
    // 601 rows become 600, and the title strip adds 30.
    EXPECT_EQ(be32(20), 630u);       // screenHeight + 30
    EXPECT_EQ(uint8_t(data[24]), 8);  // 8 bits per channel
    EXPECT_EQ(uint8_t(data[25]), 2);  // RGB
}

TEST(HeadlessTool, UndoKeysAndTheUndoMemoryOption)
{
    // The heart (108 faces) subdivided twice; the counts after each undo and
    // redo are those the stats showed after the operations.
    const std::string heart = quoted(std::string(QUENMARA_SOURCE_DIR) + "/samples/heart.3ds");
    // Seven stats show, in order: loaded, once, twice, undone, redone, undone twice, redone once
    // by CTRL+Y. The last two undos have no stats after them; the first goes back to the loaded
    // heart and the second finds nothing left, which only the status lines show.
    const std::string script = "stats\nkey T\nstats\nkey T\nstats\nkey CTRL+Z\nstats\nkey CTRL+SHIFT+Z\nstats\n"
                               "key CTRL+Z\nkey CTRL+Z\nstats\nkey CTRL+Y\nstats\nkey CTRL+Z\nkey CTRL+Z\n";
    const ToolRun r = runTool("--undo-memory 1 " + heart, script);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> counts, statuses;  // "vertices V faces F edges E" of each stats line
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Status lines and stats lines share stdout and are sorted into two lists; 8 is the length
        // of "status: ".
        if (line.rfind("status: ", 0) == 0)
            statuses.push_back(line.substr(8));
        else if (const size_t at = line.find("vertices "); at != std::string::npos)
            counts.push_back(line.substr(at));
    }
    // Must stop the test on a wrong count, because the lines below index up to counts[6].
    ASSERT_EQ(counts.size(), 7u) << r.out;
    const std::string loaded = counts[0], once = counts[1], twice = counts[2];
    EXPECT_EQ(loaded.rfind("vertices 76 faces 108 edges ", 0), 0u) << loaded;
    EXPECT_NE(once, loaded);
    EXPECT_NE(twice, once);
    EXPECT_EQ(counts[3], once) << "undone";
    EXPECT_EQ(counts[4], twice) << "redone";
    EXPECT_EQ(counts[5], loaded) << "undone twice";
    EXPECT_EQ(counts[6], once) << "then redone once";
    // The face count of a stats line with its digits in threes, as the status line shows it.
    const auto faces = [](const std::string& c) {
        // The first argument skips the six characters of "faces "; the second is a length, the
        // distance from there to " edges".
        std::string digits = c.substr(c.find("faces ") + 6, c.find(" edges") - c.find("faces ") - 6);
        // Works from the right, so an inserted comma never shifts a place still to be handled:
        // 1234567 becomes 1234,567 and then 1,234,567. With three digits or fewer nothing is
        // inserted.
        for (size_t at = digits.size(); at > 3; at -= 3)
            digits.insert(at - 3, ",");
        return digits;
    };
    // Each message gives the face count after the step, so an undo of the second subdivision names
    // the count of the first.
    const std::vector<std::string> said = {
        "Undo: do triang. (" + faces(once) + " faces)",  "Redo: do triang. (" + faces(twice) + " faces)",
        "Undo: do triang. (" + faces(once) + " faces)",  "Undo: do triang. (108 faces)",
        "Redo: do triang. (" + faces(once) + " faces)",  "Undo: do triang. (108 faces)",
        "Nothing to undo"};
    EXPECT_EQ(statuses, said) << r.out;

    // No memory for undo: the subdivision is done and says it cannot be undone.
    const ToolRun none = runTool("--undo-memory 0 " + heart, "key T\nkey CTRL+Z\nstats\n");
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out.rfind("status: do triang. cannot be undone: it needs 1 MiB, the undo memory is 0 MiB\n"
                             "status: Nothing to undo\nframe ",
                             0),
              0u)
        << none.out;
    // The counts equal those after one subdivision in the first run, so the mesh was changed and
    // the refused undo left it alone.
    EXPECT_NE(none.out.find(once), std::string::npos) << none.out;
    // 1048577 is one more than 2^20. After the bare option the path of the heart follows, so it
    // stands where the number should be and is refused as one.
    for (const char* bad : {"--undo-memory x", "--undo-memory -5", "--undo-memory 1048577", "--undo-memory"}) {
        const ToolRun refused = runTool(std::string(bad) + " " + heart, "");
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_NE(refused.err.find("--undo-memory MIB"), std::string::npos) << bad << ": " << refused.err;
    }
}

TEST(HeadlessTool, MalformedLineStopsWithStatusTwoAndNamesIt)
{
    const ToolRun r = runTool(quoted(sample), "frames 1\n\nbogus 3\nstats\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bogus"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(HeadlessTool, HugeRefusedLineIsShownOnceAndCut)
{
    // Escape, "]0;", a text and the bell form the sequence by which terminals set their window
    // title; printed raw, it would act on the terminal of whoever reads the error.
    const std::string line = "bogus\x1b]0;title\x07" + std::string(1 << 20, 'x');
    const ToolRun r = runTool(quoted(sample), "frames 1\n" + line + "\nstats\n");
    EXPECT_EQ(r.status, 2);
    // The text before the shown line is 51 characters and the line is cut to 200, so the message
    // stays below 300 while the line itself is over a megabyte.
    EXPECT_LT(r.err.size(), 300u);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(r.err.rfind("quenmara-headless: script line 2: unknown command: bogus\\x1b]0;title\\x07xxx", 0), 0u)
        << r.err.substr(0, 300);
    // The first and the last place found are the same, so the line is shown once; the prefix check
    // above has already made sure that it is there at all.
    EXPECT_EQ(r.err.find("bogus"), r.err.rfind("bogus"));
    EXPECT_EQ(r.out, "");
}

TEST(HeadlessTool, ScriptThatIsNoReadableRegularFileIsRefused)
{
    // Nobody writes to the FIFO: opening it for reading would wait for ever.
    const std::filesystem::path folder = support::freshTestFolder("quenmara_tool_");
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"folder", "is a folder"}, {"fifo", "not a regular file"}, {"missing", "file not found"}};
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string();
        // The case name in the base keeps the output files of the three runs apart.
        const std::string base = support::testFileBase("quenmara_tool_") + c.name;
        // Runs the command directly because runTool would write a regular script file of its own.
        // Should the tool wait on the FIFO, timeout ends it after 20 seconds with a status other
        // than 2, and the case fails without hanging the tests.
        const ToolRun r = support::runCommand(
            "timeout 20 " + quoted(tool) + " --script " + quoted(path) + " " + quoted(sample), base + ".out",
            base + ".err");
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_NE(r.err.find("cannot read script " + path + ": " + c.reason), std::string::npos)
            << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
    std::filesystem::remove_all(folder);
}

TEST(HeadlessTool, ShotThatCannotBeWrittenStopsTheToolAndSaysWhy)
{
    // A path through a regular file: the folder cannot exist.
    const std::filesystem::path folder = support::freshTestFolder("quenmara_tool_");
    std::ofstream(folder / "plain") << "a file, not a folder";
    // "plain" is a file, so a path that goes on beneath it fails with ENOTDIR, whose text the
    // message must carry.
    const std::string png = (folder / "plain" / "frame.png").string();
    // The first case names the object on the command line; the second names none, so the start-up
    // dialog comes up and the shot stands ahead of the choose that answers it.
    const struct {
        std::string args, script;
    } cases[] = {
        {quoted(sample), "frames 1\nshot " + png + "\nstats\n"},
        // Taken while the start-up dialog reads ahead for its answer.
        {"", "shot " + png + "\nchoose " + sample + "\nframes 1\nstats\n"},
    };
    for (const auto& c : cases) {
        const ToolRun r = runTool(c.args, c.script);
        // A shot that fails while running gives 1, unlike the 2 for a script or command line that
        // is refused.
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.err.find("shot: cannot write " + png + ": Not a directory\n"), std::string::npos)
            << c.script << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.script;  // nothing after the shot ran
    }
    std::filesystem::remove_all(folder);
}

TEST(HeadlessTool, DoubleDashEndsTheOptions)
{
    const std::filesystem::path folder = support::freshTestFolder("quenmara_tool_");
    std::filesystem::copy_file(sample, folder / "-odd.asc");
    std::ofstream(folder / "script") << "stats\n";
    const std::string base = support::testFileBase("quenmara_tool_");
    // The tool is started inside the folder so that the argument really begins with a dash; a full
    // path would begin with a slash and need no "--".
    const ToolRun r = support::runCommand("cd " + quoted(folder.string()) + " && " + quoted(tool) +
                                              " --display 800x600 --script script -- -odd.asc",
                                          base + ".out", base + ".err");
    EXPECT_EQ(r.status, 0) << r.err;
    // stats is the first command, so no pass has been counted yet and the frame is 0.
    EXPECT_EQ(r.out, "frame 0 model 17 object 0 vertices 4 faces 4 edges 6\n");
    std::filesystem::remove_all(folder);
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
        // The stats in the script would print if the program got as far as its loop; the empty
        // output below shows that it did not.
        const ToolRun r = runTool(c.args, "stats\n");
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST(HeadlessTool, CancelledDialogEndsQuietlyWithStatusZero)
{
    // The empty script makes runTool leave out --script, so nothing answers the dialog, and that
    // must end the same way as an explicit cancel.
    for (const char* script : {"cancel\nstats\n", ""}) {
        const ToolRun r = runTool("", script);
        EXPECT_EQ(r.status, 0) << script;
        EXPECT_EQ(r.err.find("message:"), std::string::npos) << script << ": " << r.err;
        EXPECT_EQ(r.out, "") << script;
    }
}

TEST(HeadlessTool, ChooseAnswersTheStartUpDialog)
{
    // The choose is used up by the dialog and costs no pass: the two frames alone bring the count
    // to 2.
    const ToolRun r = runTool("", "choose " + sample + "\nframes 2\nstats\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("frame 2 model 17 object 0 ", 0), 0u) << r.out;
}

// At scale 2 the title strip is 60 rows and the panel 800 x 500 at the right
// edge: "dr. model", from (2, 122) to (85, 140), is clicked at twice its middle.
TEST(HeadlessTool, ScaleTwoDoublesTheStripAndThePanel)
{
    const std::string png = ::testing::TempDir() + "quenmara_tool_scale.png";
    // Removes the picture of an earlier run, which could otherwise stand in for one that was not
    // written.
    std::remove(png.c_str());
    const ToolRun r = runTool("--display 1000x700 --scale 2 " + quoted(sample),
                              "frames 1\nshot " + png + "\nclick " + std::to_string(200 + 43 * 2) + " " +
                                  std::to_string(131 * 2) + "\nstats\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string data = readAll(png);
    ASSERT_GE(data.size(), 24u);
    auto be32 = [&data](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    EXPECT_EQ(be32(16), 1000u);
    // 700 rows and a strip of 30 * 2 = 60.
    EXPECT_EQ(be32(20), 760u);
    // The panel begins at 1000 - 800 = 200, so the click falls on x = 200 + 86 = 286 and y = 262.
    // One pass and the two of the click make 3; the model going from 17 to 0 proves that the
    // button was hit.
    EXPECT_EQ(r.out.rfind("frame 3 model 0 object 0 ", 0), 0u) << r.out;
}

TEST(HeadlessTool, BadCommandLinesAreRefused)
{
    // Includes numbers just outside their range, options with no value, and two object files with
    // "--" in different places. After "--" even --display is a file name, so the last entry also
    // names two files.
    for (const char* args : {"--display 800", "--display x600", "--display 800x600x", "--threads 0", "--scale 0",
                             "--scale 5", "--scale 2x", "--scale",
                             "--threads many", "--bogus", "--script", "a.asc b.asc", "-- a.asc b.asc",
                             "a.asc -- b.asc", "-- --display 800x600"}) {
        const ToolRun r = runTool(args, "");
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << args << ": " << r.err;
    }
}
