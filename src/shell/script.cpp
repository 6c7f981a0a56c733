// Parser and driver of the headless script.
#include "shell/script.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "mesh/mesh_store.h"
#include "panel/buttons.h"
#include "core/screen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"

namespace {
using Kind = ScriptCommand::Kind;

// A run stopped by a failed command; 2 stays for a bad command line or script.
constexpr int exitCommandFailed = 1;

// Pass-time buckets: whole microseconds below 2^fineBits, then 2^stepBits steps
// in every doubling up to 2^64 us.
constexpr int fineBits = 20;
constexpr int stepBits = 9;
constexpr size_t fineBuckets = size_t(1) << fineBits;
constexpr size_t bucketCount = fineBuckets + (size_t(64 - fineBits) << stepBits);

size_t bucketOf(uint64_t microseconds)
{
    if (microseconds < fineBuckets)
        return size_t(microseconds);
    const int top = int(std::bit_width(microseconds)) - 1;  // fineBits .. 63
    const uint64_t step = (microseconds >> (top - stepBits)) - (uint64_t(1) << stepBits);
    return fineBuckets + (size_t(top - fineBits) << stepBits) + size_t(step);
}

// The middle of a bucket's times (a fine bucket holds one).
uint64_t middleOf(size_t bucket)
{
    if (bucket < fineBuckets)
        return bucket;
    const size_t coarse = bucket - fineBuckets;
    const int shift = int(coarse >> stepBits) + fineBits - stepBits;
    const uint64_t low = (uint64_t(coarse & ((size_t(1) << stepBits) - 1)) + (uint64_t(1) << stepBits)) << shift;
    return low + (uint64_t(1) << (shift - 1));
}

// At most shownLineLimit characters of a refused line, for the error text: the
// bytes outside printable ASCII as \xNN and the backslash doubled (the line may
// hold terminal controls), and "..." in place of the rest when it is longer.
constexpr size_t shownLineLimit = 200;
std::string shownLine(const std::string& text)
{
    std::string shown;
    size_t cut = 0;  // the pieces that still leave room for the "..."
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        char piece[5] = {ch, '\0'};
        if (c == '\\')
            std::strcpy(piece, "\\\\");
        else if (c < 0x20 || c > 0x7E)
            std::snprintf(piece, sizeof piece, "\\x%02x", unsigned(c));
        shown += piece;
        if (shown.size() <= shownLineLimit - 3)
            cut = shown.size();
        if (shown.size() > shownLineLimit) {
            shown.resize(cut);
            return shown + "...";
        }
    }
    return shown;
}

bool parseInt(const std::string& s, long min, long max, int& out)
{
    // Decimal with an optional minus sign, or 0x and hex digits; nothing else.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const size_t first = hex ? 2 : (!s.empty() && s[0] == '-' ? 1 : 0);
    if (first >= s.size())
        return false;
    for (size_t i = first; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c)))
            return false;
    }
    if (s.size() - first > 9)
        return false;
    const long v = std::strtol(s.c_str() + first, nullptr, hex ? 16 : 10) * (s[0] == '-' ? -1 : 1);
    if (v < min || v > max)
        return false;
    out = int(v);
    return true;
}

std::string restOfLine(std::istringstream& in)
{
    std::string rest;
    std::getline(in, rest);
    // Nothing but blanks, tabs and CRs (a CRLF line) is no path.
    const size_t e = rest.find_last_not_of(" \t\r");
    if (e == std::string::npos)
        return "";
    const size_t b = rest.find_first_not_of(" \t");
    return rest.substr(b, e - b + 1);
}

struct Verb {
    const char* name;
    Kind kind;
    int args;  // 0, 1 (count), 2 (x y), -1 (key), -2 (path)
};
const Verb verbs[] = {
    {"frames", Kind::Frames, 1}, {"time", Kind::Time, 1},     {"key", Kind::Key, -1},
    {"down", Kind::Down, 2},     {"up", Kind::Up, 2},         {"move", Kind::Move, 2},
    {"rdown", Kind::RightDown, 2}, {"rup", Kind::RightUp, 2}, {"click", Kind::Click, 2},
    {"close", Kind::Close, 0},   {"choose", Kind::Choose, -2}, {"cancel", Kind::Cancel, 0},
    {"shot", Kind::Shot, -2},    {"stats", Kind::Stats, 0},
};
}  // namespace

bool parseScriptLine(const std::string& text, int lineNumber, ScriptCommand& command, bool& hasCommand,
                     std::string& error)
{
    hasCommand = false;
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word[0] == '#')
        return true;
    const Verb* verb = nullptr;
    for (const Verb& v : verbs)
        if (word == v.name)
            verb = &v;
    if (!verb) {
        error = "unknown command";
        return false;
    }
    command = ScriptCommand{};
    command.kind = verb->kind;
    command.line = lineNumber;
    std::vector<std::string> args;
    if (verb->args == -2) {
        command.path = restOfLine(in);
        if (command.path.empty()) {
            error = word + " needs a path";
            return false;
        }
        hasCommand = true;
        return true;
    }
    for (std::string a; in >> a;)
        args.push_back(a);
    const size_t wanted = verb->args == -1 ? 1 : size_t(verb->args);
    if (args.size() != wanted) {
        error = word + " takes " + std::to_string(wanted) + " argument(s)";
        return false;
    }
    if (verb->args == 1) {
        if (!parseInt(args[0], 0, 100000000, command.a)) {
            error = "bad count";
            return false;
        }
    } else if (verb->args == 2) {
        if (!parseInt(args[0], -32768, 32767, command.a) || !parseInt(args[1], -32768, 32767, command.b)) {
            error = "bad position";
            return false;
        }
    } else if (verb->args == -1) {
        // Modifiers before the key, each with a plus: CTRL+S. A key token that
        // starts with a digit is a number (key 9 is TAB); the digit keys are
        // key 0x30 to key 0x39.
        int code = -1;
        uint8_t modifiers = 0;
        if (!platform::parseKeyChord(args[0], code, modifiers)) {
            error = "unknown key";
            return false;
        }
        command.a = code;
        command.b = modifiers;
    }
    hasCommand = true;
    return true;
}

bool parseScript(std::istream& in, std::vector<ScriptCommand>& commands, std::string& error)
{
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        ScriptCommand c;
        bool has = false;
        std::string why;
        if (!parseScriptLine(text, lineNumber, c, has, why)) {
            // The line once, cut short: a refused line may be of any length.
            error = std::to_string(lineNumber) + ": " + why + ": " + shownLine(text);
            return false;
        }
        if (has)
            commands.push_back(c);
    }
    return true;
}

void PassTimes::start()
{
    counts_.assign(bucketCount, 0);
    count_ = 0;
}

void PassTimes::release()
{
    counts_ = std::vector<uint32_t>();
    count_ = 0;
}

void PassTimes::add(double milliseconds)
{
    if (counts_.empty())
        start();
    // Rounded to the printed microsecond; a clock gone backwards counts as 0.
    const double us = milliseconds * 1000.0;
    const uint64_t whole = !(us > 0.0) ? 0 : us < 0x1p63 ? uint64_t(std::llround(us)) : uint64_t(1) << 63;
    ++counts_[bucketOf(whole)];
    ++count_;
}

uint64_t PassTimes::medianMicroseconds() const
{
    // Rounding is monotonic, so the middle of the rounded times is the rounded
    // middle time.
    const uint64_t target = count_ / 2;
    uint64_t seen = 0;
    for (size_t i = 0; i < counts_.size(); ++i) {
        seen += counts_[i];
        if (seen > target)
            return middleOf(i);
    }
    return 0;
}

ScriptDriver::ScriptDriver(std::vector<ScriptCommand> commands) : commands_(std::move(commands)) {}

void ScriptDriver::install()
{
    headless::setPumpHook([this] { onPump(); });
    headless::setDialogAnswerSource([this](std::string& path) { return answerDialog(path); });
}

bool ScriptDriver::waiting() const
{
    return passesLeft_ > 0 || (waitSequence_ != 0 && platform::lastTakenSequence() < waitSequence_);
}

void ScriptDriver::onPump()
{
    if (timing_) {
        const double now = platform::nowMilliseconds();
        passTimes_.add(now - lastStamp_);
        lastStamp_ = now;
    }
    if (passesLeft_ > 0 && --passesLeft_ > 0)
        return;
    if (waitSequence_ != 0 && platform::lastTakenSequence() < waitSequence_)
        return;
    waitSequence_ = 0;
    if (timing_) {
        timing_ = false;
        const uint64_t median = passTimes_.medianMicroseconds();
        std::printf("time: %llu frames, %.3f ms/frame median, %.1f fps\n",
                    static_cast<unsigned long long>(passTimes_.count()), double(median) / 1000.0,
                    median > 0 ? 1e6 / double(median) : 0.0);
        std::fflush(stdout);
        passTimes_.release();
    }
    runCommands();
}

void ScriptDriver::runCommands()
{
    while (next_ < commands_.size()) {
        const ScriptCommand& c = commands_[next_++];
        switch (c.kind) {
        case Kind::Frames:
            if (c.a == 0)
                continue;
            passesLeft_ = c.a;
            return;
        case Kind::Time:
            if (c.a == 0) {
                std::printf("time: 0 frames, 0.000 ms/frame median, 0.0 fps\n");
                std::fflush(stdout);
                continue;
            }
            passesLeft_ = c.a;
            timing_ = true;
            passTimes_.start();
            lastStamp_ = platform::nowMilliseconds();
            return;
        case Kind::Choose: answers_.push_back(c.path); continue;
        case Kind::Cancel: answers_.push_back(""); continue;
        case Kind::Shot:
        case Kind::Stats: runImmediate(c); continue;
        default: post(c); return;
        }
    }
    if (!quitPosted_) {
        quitPosted_ = true;
        platform::postQuit(0);
    }
}

void ScriptDriver::runImmediate(const ScriptCommand& c)
{
    if (c.kind == Kind::Shot) {
        if (!platform::writePng(c.path.c_str(), platform::clientPixels(), platform::clientWidth(),
                                platform::clientHeight(), platform::clientWidth())) {
            const int why = errno;
            std::fprintf(stderr, "shot: cannot write %s: %s\n", c.path.c_str(), std::strerror(why));
            // What follows may rely on the picture: nothing more runs.
            stop(exitCommandFailed);
        }
        return;
    }
    std::printf("frame %lu model %d object %d vertices %u faces %u edges %u\n", passCount(), stateOf(btnDrawModel),
                stateOf(btnCurrentObject), unsigned(mesh.vertexCount), unsigned(mesh.faceCount),
                unsigned(mesh.edgeCount));
    std::fflush(stdout);
}

void ScriptDriver::stop(int status)
{
    failureStatus_ = status;
    next_ = commands_.size();
    answers_.clear();
    passesLeft_ = 0;
    waitSequence_ = 0;
    timing_ = false;
    passTimes_.release();
    if (!quitPosted_) {
        quitPosted_ = true;
        platform::postQuit(status);
    }
}

void ScriptDriver::post(const ScriptCommand& c)
{
    using platform::MessageType;
    platform::Message m;
    m.x = int16_t(c.a);
    m.y = int16_t(c.b);
    switch (c.kind) {
    case Kind::Key:
        m.type = MessageType::KeyDown;
        m.key = uint16_t(c.a);
        m.modifiers = uint8_t(c.b);
        m.x = m.y = 0;
        break;
    case Kind::Down: m.type = MessageType::LeftDown; break;
    case Kind::Up: m.type = MessageType::LeftUp; break;
    case Kind::Move: m.type = MessageType::MouseMove; break;
    case Kind::RightDown: m.type = MessageType::RightDown; break;
    case Kind::RightUp: m.type = MessageType::RightUp; break;
    case Kind::Close: m.type = MessageType::Close; break;
    case Kind::Click: {
        m.type = MessageType::LeftDown;
        platform::postMessage(m);
        m.type = MessageType::LeftUp;
        break;
    }
    default: return;
    }
    waitSequence_ = platform::postMessage(m);
}

bool ScriptDriver::answerDialog(std::string& path)
{
    // A dialog takes a stored answer, or reads ahead over stats and shots to the
    // next choose or cancel; anything else leaves it cancelled.
    while (answers_.empty() && next_ < commands_.size()) {
        const ScriptCommand& c = commands_[next_];
        if (c.kind == Kind::Choose || c.kind == Kind::Cancel) {
            answers_.push_back(c.kind == Kind::Choose ? c.path : "");
            ++next_;
        } else if (c.kind == Kind::Shot || c.kind == Kind::Stats) {
            ++next_;  // before it runs: a failed shot ends the script
            runImmediate(c);
        } else {
            break;
        }
    }
    if (answers_.empty())
        return false;
    path = answers_.front();
    answers_.erase(answers_.begin());
    return !path.empty();
}
