// The window thread's message queue, clocks, memory and key names: the parts of
// the platform layer that both backends share.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/platform.h"

namespace platform {
namespace {
// One shared state behind all the queue calls below. Nothing locks it, so they must stay on one
// thread.
struct QueueState {
    std::deque<Message> queue;
    // Numbering starts at 1, so a lastTaken of 0 means that no message has been taken yet.
    uint64_t nextSequence = 1;
    uint64_t lastTaken = 0;
    bool fixedCounter = false;
    uint64_t fixedValue = 0;
};
QueueState state;

struct KeyName {
    const char* name;
    int code;
};
// Names must be upper case here, because keyCodeFromName raises its input before comparing.
// Several names may share one code.
const KeyName keyNames[] = {
    {"BACK", 0x08}, {"BACKSPACE", 0x08}, {"TAB", 0x09}, {"RETURN", 0x0D}, {"ENTER", 0x0D},
    {"SHIFT", 0x10}, {"CONTROL", 0x11}, {"ESCAPE", 0x1B}, {"ESC", 0x1B}, {"SPACE", 0x20},
    {"PRIOR", 0x21}, {"PAGEUP", 0x21}, {"NEXT", 0x22}, {"PAGEDOWN", 0x22}, {"END", 0x23},
    {"HOME", 0x24}, {"LEFT", 0x25}, {"UP", 0x26}, {"RIGHT", 0x27}, {"DOWN", 0x28},
    {"INSERT", 0x2D}, {"DELETE", 0x2E}, {"ADD", 0x6B}, {"PLUS", 0x6B}, {"SUBTRACT", 0x6D},
    {"MINUS", 0x6D}, {"MULTIPLY", 0x6A}, {"DIVIDE", 0x6F}, {"DECIMAL", 0x6E},
};
}  // namespace

void printMessageText(const char* text)
{
    // One "message:" line per line of the box, so a reason below the first line
    // is still found by its prefix.
    const char* line = text;
    for (;;) {
        // Text that ends in a newline gives one last, empty "message:" line.
        const char* end = std::strchr(line, '\n');
        const int length = end ? int(end - line) : int(std::strlen(line));
        std::fprintf(stderr, "message: %.*s\n", length, line);
        if (!end)
            break;
        line = end + 1;
    }
    std::fflush(stderr);
}

// Tries a single letter or digit, then F1 to F12, then the table, ignoring ASCII case; an unknown
// name gives -1.
int keyCodeFromName(const std::string& name)
{
    std::string upper;
    for (char c : name)
        upper += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper.size() == 1 && ((upper[0] >= 'A' && upper[0] <= 'Z') || (upper[0] >= '0' && upper[0] <= '9')))
        return upper[0];
    if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F') {
        const int n = std::atoi(upper.c_str() + 1);
        // Comparing the number's text with the input rejects what atoi lets through: "F01" and
        // "F1X" both read as 1, but "1" matches neither "01" nor "1X".
        if (n >= 1 && n <= 12 && std::to_string(n) == upper.substr(1))
            return VK_F1 + n - 1;
    }
    for (const KeyName& k : keyNames)
        if (upper == k.name)
            return k.code;
    return -1;
}

// Both results are written only on success. "Ctrl+0x1B" gives ModControl and code 27 (1 * 16 +
// 11).
bool parseKeyChord(const std::string& text, int& code, uint8_t& modifiers)
{
    // No key is named with a plus sign ("ADD" and "PLUS" are), so every plus
    // ends a modifier.
    uint8_t held = 0;
    size_t from = 0;
    // An empty word matches no modifier, so "+A" and "Ctrl++" are refused; naming a modifier twice
    // only sets its bit again.
    for (size_t plus; (plus = text.find('+', from)) != std::string::npos; from = plus + 1) {
        std::string word;
        for (size_t i = from; i < plus; ++i)
            word += char(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i]);
        if (word == "CTRL" || word == "CONTROL")
            held |= ModControl;
        else if (word == "SHIFT")
            held |= ModShift;
        else if (word == "ALT")
            held |= ModAlt;
        else
            return false;
    }
    const std::string key = text.substr(from);
    if (key.empty())
        return false;
    int value = -1;
    // A leading digit means a numeric code, not a key name: "5" is code 5, while
    // keyCodeFromName("5") would give 53.
    if (key[0] >= '0' && key[0] <= '9') {
        const bool hex = key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X');
        const size_t first = hex ? 2 : 0;
        if (key.size() - first > 9 || first == key.size())
            return false;
        long v = 0;
        for (size_t i = first; i < key.size(); ++i) {
            const char c = key[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            v = v * (hex ? 16 : 10) + digit;
        }
        if (v > 0xFFFF)
            return false;
        value = int(v);
    } else {
        value = keyCodeFromName(key);
    }
    if (value < 0)
        return false;
    code = value;
    modifiers = held;
    return true;
}

// Overwrites whatever sequence the caller set. The returned number can be compared with
// lastTakenSequence() to learn whether the message has been taken.
uint64_t postMessage(Message message)
{
    message.sequence = state.nextSequence++;
    state.queue.push_back(message);
    return message.sequence;
}

uint64_t postPointerMove(int16_t x, int16_t y)
{
    // Successive moves merge into the newest one, which keeps its number. Only the last message is
    // considered, so a move never slips ahead of a click or key queued after an earlier move.
    if (!state.queue.empty() && state.queue.back().type == MessageType::MouseMove) {
        state.queue.back().x = x;
        state.queue.back().y = y;
        return state.queue.back().sequence;
    }
    Message m;
    m.type = MessageType::MouseMove;
    m.x = x;
    m.y = y;
    return postMessage(m);
}

void postQuit(int exitCode)
{
    Message m;
    m.type = MessageType::Quit;
    m.exitCode = exitCode;
    postMessage(m);
}

bool peekMessage()
{
    // Pumped before the test, so that messages posted by the pump count at once. takeMessage does
    // not pump.
    pumpEvents();
    return !state.queue.empty();
}

bool takeMessage(Message& message)
{
    // An empty queue leaves both message and lastTaken unchanged.
    if (state.queue.empty())
        return false;
    message = std::move(state.queue.front());
    state.queue.pop_front();
    state.lastTaken = message.sequence;
    return true;
}

uint64_t lastTakenSequence() { return state.lastTaken; }

void clearMessages()
{
    // The counters stay, so numbers given out before are not reused.
    state.queue.clear();
}

uint64_t cycleCounter()
{
    // Reproducible runs: a fixed start that advances the same way every run.
    if (state.fixedCounter) {
        const uint64_t v = state.fixedValue;
        // The step is odd, so the low 32 bits differ from call to call; AtomicFile::begin relies
        // on that for a new temporary name at each try. Overflow simply wraps.
        state.fixedValue += 0x9E3779B97F4A7C15ull;
        return v;
    }
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

void setFixedCycleCounter(bool fixed, uint64_t value)
{
    state.fixedCounter = fixed;
    state.fixedValue = value;
}

// Steady time from an arbitrary start: good for deadlines and differences, unaffected by changes
// to the wall clock.
double nowMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void* allocateZeroed(size_t bytes)
{
    // Whole 64-byte blocks: aligned_alloc wants a multiple of the alignment.
    // A size that would wrap when rounded up is refused, never shrunk.
    if (bytes > SIZE_MAX - 63)
        return nullptr;
    // 100 bytes become 128; a request for 0 still gets a block of 64.
    const size_t rounded = (bytes + 63) / 64 * 64;
    void* p = std::aligned_alloc(64, rounded ? rounded : 64);
    if (p)
        std::memset(p, 0, rounded ? rounded : 64);
    return p;
}

void release(void* block)
{
    // Matches aligned_alloc, and a null block is allowed.
    std::free(block);
}

}  // namespace platform
