// The headless tool's script: one command per line, run between passes of the
// main loop. The command set and its output are a contract that tests and
// outside checks rely on; keep it exactly so.
#pragma once

#include <istream>
#include <string>
#include <vector>

struct ScriptCommand {
    enum class Kind { Frames, Key, Down, Up, Move, RightDown, RightUp, Click, Close, Choose, Cancel, Shot, Stats, Time };
    Kind kind = Kind::Frames;
    int a = 0, b = 0;   // frames/time count, key code, or x and y
    std::string path;   // choose, shot
    int line = 0;
};

// Parses one line. Returns true with hasCommand false for blank and comment lines;
// false with an error text for a malformed line.
bool parseScriptLine(const std::string& text, int lineNumber, ScriptCommand& command, bool& hasCommand,
                     std::string& error);

// Parses a whole script; false with "LINE: error" on the first malformed line.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& commands, std::string& error);

// Runs a parsed script against the main loop through the headless backend's
// pump hook and dialog source. When the script ends it posts the quit message.
class ScriptDriver {
public:
    explicit ScriptDriver(std::vector<ScriptCommand> commands);
    void install();          // hooks into the headless backend
    void onPump();           // once per pass
    bool answerDialog(std::string& path);
    bool finished() const { return next_ >= commands_.size() && !waiting(); }

private:
    bool waiting() const;
    // Runs commands until one needs passes; false at the end of the script.
    void runCommands();
    void runImmediate(const ScriptCommand& c);
    void post(const ScriptCommand& c);

    std::vector<ScriptCommand> commands_;
    size_t next_ = 0;
    std::vector<std::string> answers_;   // "" means cancel
    unsigned long passesLeft_ = 0;
    unsigned long long waitSequence_ = 0;
    bool timing_ = false;
    std::vector<double> stamps_;
    bool quitPosted_ = false;
};
