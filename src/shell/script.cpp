// Parser and driver of the headless script.
#include "shell/script.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "mesh/mesh_store.h"
#include "panel/buttons.h"
#include "core/screen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"

namespace {
using Kind = ScriptCommand::Kind;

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
        error = "unknown command '" + word + "'";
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
            error = "bad count '" + args[0] + "'";
            return false;
        }
    } else if (verb->args == 2) {
        if (!parseInt(args[0], -32768, 32767, command.a) || !parseInt(args[1], -32768, 32767, command.b)) {
            error = "bad position";
            return false;
        }
    } else if (verb->args == -1) {
        // A token that starts with a digit is a number (key 9 is TAB); the
        // digit keys are key 0x30 to key 0x39.
        int code = -1;
        if (std::isdigit(static_cast<unsigned char>(args[0][0]))) {
            if (!parseInt(args[0], 0, 0xFFFF, code))
                code = -1;
        } else {
            code = platform::keyCodeFromName(args[0]);
        }
        if (code < 0) {
            error = "unknown key '" + args[0] + "'";
            return false;
        }
        command.a = code;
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
            error = std::to_string(lineNumber) + ": " + why + ": " + text;
            return false;
        }
        if (has)
            commands.push_back(c);
    }
    return true;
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
    if (timing_)
        stamps_.push_back(platform::nowMilliseconds());
    if (passesLeft_ > 0 && --passesLeft_ > 0)
        return;
    if (waitSequence_ != 0 && platform::lastTakenSequence() < waitSequence_)
        return;
    waitSequence_ = 0;
    if (timing_) {
        timing_ = false;
        std::vector<double> d;
        for (size_t i = 1; i < stamps_.size(); ++i)
            d.push_back(stamps_[i] - stamps_[i - 1]);
        std::sort(d.begin(), d.end());
        const double median = d.empty() ? 0.0 : d[d.size() / 2];
        std::printf("time: %zu frames, %.3f ms/frame median, %.1f fps\n", d.size(), median,
                    median > 0 ? 1000.0 / median : 0.0);
        std::fflush(stdout);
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
            stamps_.assign(1, platform::nowMilliseconds());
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
                                platform::clientHeight(), platform::clientWidth()))
            std::fprintf(stderr, "shot: cannot write %s\n", c.path.c_str());
        return;
    }
    std::printf("frame %lu model %d object %d vertices %u faces %u edges %u\n", passCount(), stateOf(btnDrawModel),
                stateOf(btnCurrentObject), unsigned(mesh.vertexCount), unsigned(mesh.faceCount),
                unsigned(mesh.edgeCount));
    std::fflush(stdout);
}

void ScriptDriver::post(const ScriptCommand& c)
{
    using platform::MessageType;
    platform::Message m;
    m.x = int16_t(c.a);
    m.y = int16_t(c.b);
    switch (c.kind) {
    case Kind::Key: m.type = MessageType::KeyDown; m.key = uint16_t(c.a); break;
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
            runImmediate(c);
            ++next_;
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
