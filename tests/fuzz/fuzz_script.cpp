// libFuzzer target: any bytes as a headless script. The whole-script parse must
// agree line by line with parseScriptLine, every accepted command must keep to
// its ranges (counts 0 to 100000000, positions signed 16-bit, key codes 16-bit
// with modifier bits 0 to 7, paths non-empty and trimmed), and writing an accepted command back as text and
// parsing it again must give the same command. A refused script names the line
// and shows it in printable characters, cut to 200 of them.
// The driver half of the unit needs the main loop and the headless backend; the
// stand-ins at the end satisfy the link and are never called.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/script.h"

namespace {
using Kind = ScriptCommand::Kind;

void require(bool ok)
{
    if (!ok)
        std::abort();
}

const char* verbOf(Kind k)
{
    switch (k) {
    case Kind::Frames: return "frames";
    case Kind::Time: return "time";
    case Kind::Key: return "key";
    case Kind::Down: return "down";
    case Kind::Up: return "up";
    case Kind::Move: return "move";
    case Kind::RightDown: return "rdown";
    case Kind::RightUp: return "rup";
    case Kind::Click: return "click";
    case Kind::Close: return "close";
    case Kind::Choose: return "choose";
    case Kind::Cancel: return "cancel";
    case Kind::Shot: return "shot";
    case Kind::Stats: return "stats";
    }
    std::abort();
}

bool isPathKind(Kind k) { return k == Kind::Choose || k == Kind::Shot; }
bool isPositionKind(Kind k)
{
    return k == Kind::Down || k == Kind::Up || k == Kind::Move || k == Kind::RightDown || k == Kind::RightUp ||
           k == Kind::Click;
}

bool trimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void checkRanges(const ScriptCommand& c)
{
    if (c.kind == Kind::Frames || c.kind == Kind::Time)
        require(c.a >= 0 && c.a <= 100000000 && c.b == 0);
    else if (c.kind == Kind::Key)
        require(c.a >= 0 && c.a <= 0xFFFF && c.b >= 0 && c.b <= 7);
    else if (isPositionKind(c.kind))
        require(c.a >= -32768 && c.a <= 32767 && c.b >= -32768 && c.b <= 32767);
    else
        require(c.a == 0 && c.b == 0);
    if (isPathKind(c.kind)) {
        require(!c.path.empty() && c.path.find('\n') == std::string::npos);
        // Leading blanks and tabs and trailing blanks, tabs and CRs are not part of it.
        require(c.path.front() != ' ' && c.path.front() != '\t' && !trimmedSpace(c.path.back()));
    } else {
        require(c.path.empty());
    }
}

// The command as a script line in the plainest spelling.
std::string lineOf(const ScriptCommand& c)
{
    std::string text = verbOf(c.kind);
    char number[32];
    if (c.kind == Kind::Frames || c.kind == Kind::Time) {
        std::snprintf(number, sizeof number, " %d", c.a);
        text += number;
    } else if (c.kind == Kind::Key) {
        text += " ";
        if (c.b & 2)
            text += "CTRL+";
        if (c.b & 1)
            text += "SHIFT+";
        if (c.b & 4)
            text += "ALT+";
        std::snprintf(number, sizeof number, "0x%X", unsigned(c.a));
        text += number;
    } else if (isPositionKind(c.kind)) {
        std::snprintf(number, sizeof number, " %d %d", c.a, c.b);
        text += number;
    } else if (isPathKind(c.kind)) {
        text += " " + c.path;
    }
    return text;
}

bool same(const ScriptCommand& x, const ScriptCommand& y)
{
    return x.kind == y.kind && x.a == y.a && x.b == y.b && x.path == y.path && x.line == y.line;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::istringstream whole(text);
    std::vector<ScriptCommand> commands;
    std::string wholeError;
    const bool wholeOk = parseScript(whole, commands, wholeError);

    // The same lines one at a time.
    std::istringstream lines(text);
    std::vector<ScriptCommand> each;
    std::string line;
    int number = 0, firstBad = 0;
    while (std::getline(lines, line)) {
        ++number;
        ScriptCommand c;
        bool has = false;
        std::string error;
        if (!parseScriptLine(line, number, c, has, error)) {
            require(!error.empty());
            firstBad = number;
            break;
        }
        if (!has)
            continue;
        require(c.line == number);
        checkRanges(c);
        each.push_back(c);

        ScriptCommand again;
        bool hasAgain = false;
        std::string why;
        require(parseScriptLine(lineOf(c), number, again, hasAgain, why) && hasAgain);
        require(same(c, again));
    }

    require(wholeOk == (firstBad == 0));
    if (wholeOk) {
        require(commands.size() == each.size());
        for (size_t i = 0; i < commands.size(); ++i)
            require(same(commands[i], each[i]));
    } else {
        require(wholeError.rfind(std::to_string(firstBad) + ": ", 0) == 0);
        // The number and the reason come to well under 60 characters.
        require(wholeError.size() <= 260);
        for (const char c : wholeError)
            require(c >= 0x20 && c <= 0x7E);
    }
    return 0;
}

// ---- Stand-ins for what the driver names ----

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"

namespace headless {
void setPumpHook(std::function<void()>) { std::abort(); }
void setDialogAnswerSource(std::function<bool(std::string&)>) { std::abort(); }
}  // namespace headless

namespace platform {
bool writePng(const char*, const uint32_t*, int, int, int) { std::abort(); }
const uint32_t* clientPixels() { std::abort(); }
int clientWidth() { std::abort(); }
int clientHeight() { std::abort(); }
}  // namespace platform

unsigned long passCount() { std::abort(); }
