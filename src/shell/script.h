// The headless tool's script: one command per line, run between passes of the
// main loop. The command set and its output are a contract that tests and
// outside checks rely on; keep it exactly so.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct ScriptCommand {
    enum class Kind { Frames, Key, Down, Up, Move, RightDown, RightUp, Click, Close, Choose, Cancel, Shot, Stats, Time };
    Kind kind = Kind::Frames;
    int a = 0, b = 0;   // frames/time count, key code and modifiers, or x and y
    std::string path;   // choose, shot
    int line = 0;
};

// Parses one line. Returns true with hasCommand false for blank and comment lines;
// false with an error text for a malformed line.
bool parseScriptLine(const std::string& text, int lineNumber, ScriptCommand& command, bool& hasCommand,
                     std::string& error);

// Parses a whole script; false with "LINE: error: TEXT" on the first malformed
// line, TEXT the line cut to 200 characters with its non-printing bytes escaped.
bool parseScript(std::istream& in, std::vector<ScriptCommand>& commands, std::string& error);

// The pass times of one "time" command, counted in constant memory however many
// passes it runs: whole microseconds (the printed resolution) below 2^20 us,
// 512 steps per doubling above. The median is therefore the exact one at the
// printed resolution for any median below 1.048576 s, and within 1/1024 of it
// beyond.
class PassTimes {
public:
    void start();   // sets the counts to zero (and holds their memory)
    void release(); // gives the memory back
    void add(double milliseconds);
    uint64_t count() const { return count_; }
    // The pass at index count / 2 of the sorted times (the upper of the two
    // middle ones for an even count), in microseconds; 0 without passes.
    uint64_t medianMicroseconds() const;

private:
    std::vector<uint32_t> counts_;  // at most 100000000 passes per command
    uint64_t count_ = 0;
};

// Runs a parsed script against the main loop through the headless backend's
// pump hook and dialog source. When the script ends it posts the quit message.
class ScriptDriver {
public:
    explicit ScriptDriver(std::vector<ScriptCommand> commands);
    void install();          // hooks into the headless backend
    void onPump();           // once per pass
    bool answerDialog(std::string& path);
    bool finished() const { return next_ >= commands_.size() && !waiting(); }
    // The exit status of a script stopped by a failed command (a shot that
    // could not be written); 0 while none has failed.
    int failureStatus() const { return failureStatus_; }

private:
    bool waiting() const;
    // Runs commands until one needs passes; false at the end of the script.
    void runCommands();
    void runImmediate(const ScriptCommand& c);
    void post(const ScriptCommand& c);
    // Drops the rest of the script and posts the quit message with status.
    void stop(int status);

    std::vector<ScriptCommand> commands_;
    size_t next_ = 0;
    std::vector<std::string> answers_;   // "" means cancel
    unsigned long passesLeft_ = 0;
    unsigned long long waitSequence_ = 0;
    bool timing_ = false;
    double lastStamp_ = 0;
    PassTimes passTimes_;
    bool quitPosted_ = false;
    int failureStatus_ = 0;
};
