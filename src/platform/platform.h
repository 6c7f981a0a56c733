// The platform layer: everything Quenmara needs from the OS and the window system.
// Three backends implement the backend half: SDL2 (the real window), headless
// (tests, benchmarks, quenmara-headless) and web (the page). The common half
// (message queue, client surface, allocation, clocks, files, PNG output) lives
// in platform/common and is shared.
// No other folder includes SDL or OS headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Virtual-key codes, as the button table and the window procedure know them.
enum VirtualKey : uint16_t {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
    VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
    VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    // '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, as their ASCII codes.
    VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
};

// Name of a key ("F1", "SPACE", "A", ...) to its code; -1 when unknown.
int keyCodeFromName(const std::string& name);

// Modifier keys held with a key press, as bits.
enum KeyModifier : uint8_t { ModShift = 1, ModControl = 2, ModAlt = 4 };

// A key with its modifiers: "S", "CTRL+S", "CTRL+SHIFT+Z", the modifiers
// (CTRL or CONTROL, SHIFT, ALT, in any order and case) before the key, each
// followed by a plus sign. The key is a name or, when it starts with a digit, a
// number from 0 to 0xFFFF. False for anything else.
bool parseKeyChord(const std::string& text, int& code, uint8_t& modifiers);

enum class MessageType : uint8_t {
    KeyDown,    // key = virtual-key code
    LeftDown,   // x, y client position
    LeftUp,
    RightDown,
    RightUp,
    MouseMove,
    Wheel,      // one notch: wheel = +1 up (away from the user), -1 down; x, y pointer position
    Close,      // the window's close command
    Destroy,    // the window is being destroyed
    Quit,       // leave the main loop with exitCode
    DropFile,   // path = file dropped on the window
    Text,       // text = characters typed, UTF-8; only while text input is on
    Resize,     // x, y = the client area's new width and height
};

struct Message {
    MessageType type = MessageType::KeyDown;
    uint16_t key = 0;
    uint8_t modifiers = 0;  // KeyDown: the KeyModifier bits held
    int16_t x = 0;
    int16_t y = 0;
    int wheel = 0;
    int exitCode = 0;
    uint64_t sequence = 0;  // set by postMessage; increases by one per message
    std::string path;
    std::string text;
};

// ---- Backend half (one of sdl/ or headless/) ----

struct DisplaySize {
    int width;
    int height;
};

// Size of the primary display.
DisplaySize displaySize();

// Where a window opens: the usable area of the primary display (without the
// desktop's panels and docks), or all of it for full screen, and whether the
// display says it is of high density. Headless has no desktop: 0 x 0, and a
// window is as large as its display's layout makes it.
struct DesktopArea {
    int width = 0;
    int height = 0;
    bool highDensity = false;
};
DesktopArea desktopArea(bool fullscreen);

struct WindowShape {
    bool fullscreen = false;  // all of the display; otherwise a maximised window
    int minimumWidth = 0;     // the window system refuses smaller client areas
    int minimumHeight = 0;
};

// Opens the one window with the given client size; false when it cannot.
// appId is the window class name where the platform has one. A window system
// that gives it another size says so in a Resize message.
bool openWindow(const char* caption, const char* appId, int clientWidth, int clientHeight,
                const WindowShape& shape = WindowShape{});
void closeWindow();

// Full screen on or off; the new size arrives as a Resize message.
void toggleFullscreen();
bool windowFullscreen();

// Moves new input from the window system into the queue and shows the client
// surface if it changed. Called by peekMessage.
void pumpEvents();

// A message box; the text also goes to stderr, each of its lines as
// "message: LINE" (printMessageText).
void messageBox(const char* text, bool errorIcon);

// The window's title bar.
void setWindowTitle(const std::string& title);

// Text messages (typed characters, after the keyboard layout) for a name field;
// off unless turned on.
void setTextInput(bool on);

// Whether frames are held to the display: true in a real window, where the
// program rests between frames and while nothing moves; false on the headless
// backend, whose passes run back to back.
bool framesArePaced();

// Shows the frame just drawn, then, when paced, holds the pass until the display
// is ready for the next one: the vertical blank where presentation waits for
// it, else a timer at the display's refresh rate (60 Hz when the display does
// not say). Unpaced, frames go out as fast as they come. Input that arrives
// meanwhile goes into the queue. The headless backend returns at once.
void paceFrame(bool paced);

// The display's refresh period in milliseconds (60 Hz when the display does
// not say); 0 on the headless backend.
double refreshPeriodMs();

// Shows the frame just drawn, then waits until a message is in the queue or
// timeoutMs have passed (negative: no limit); true when a message waits. Window
// events that bring no message (an expose, a change of focus) are handled
// without ending the wait. The headless backend returns false at once.
bool waitForMessage(double timeoutMs);

// Whether a message can still arrive when the queue is empty: false only on a
// headless backend that nothing feeds (no pump hook), where a modal prompt
// would otherwise wait for ever.
bool inputCanArrive();

// A file the program has just written in full under path; the web page offers
// it as a download. The other backends have nothing to do.
void fileWritten(const std::string& path);

// True when the backend answers file dialogs itself (headless: from its script).
bool dialogsAreScripted();
// The next scripted dialog answer: true with a path, or false for cancel.
bool takeScriptedDialogAnswer(std::string& path);

// ---- Common half ----

// Client surface: what the window shows, from its top-left corner, 32-bit
// pixels, byte 0 blue. Never-painted parts are grey. A new one releases the
// old one's memory.
void createClientSurface(int width, int height);
int clientWidth();
int clientHeight();
const uint32_t* clientPixels();
bool clientSurfaceDirty();
void clearClientSurfaceDirty();
// The surface, pixels kept, moved into memory for its width x height pixels
// (pitch = width) that a backend lends, such as the window's own picture, so
// that a present copies nothing; its own memory goes. The backend moves it
// home again, pixels kept, before that memory goes away; a new surface lives
// in memory of its own from the start.
void moveClientSurfaceInto(uint32_t* memory);
void moveClientSurfaceHome();
bool clientSurfaceLent();

// 1:1 copy of a top-down 32-bit buffer (pitch in pixels) to a client position,
// clipped to the client area.
void presentPixels(const uint32_t* pixels, int width, int height, int pitch, int clientX, int clientY);
// The same copy blown up: each source pixel becomes scale x scale client pixels.
void presentScaledPixels(const uint32_t* pixels, int width, int height, int pitch, int clientX, int clientY,
                         int scale);
// The same copy without marking the surface changed, so that several threads may
// copy disjoint rows of one picture at once; the caller then marks it once.
void copyPixelsToClient(const uint32_t* pixels, int width, int height, int pitch, int clientX, int clientY);
void markClientSurfaceDirty();
// A count that moves whenever the client surface is made, moved or written by
// anything but copyPixelsToClient, whose callers keep track of what they copied
// themselves: while it stands still, their copies are all the surface holds.
uint64_t clientWrites();
// Fills a client rectangle with one colour.
void fillClientRect(int x, int y, int width, int height, uint32_t colour);
// Text in the panel font, white ink on black, at a client position; each font
// pixel is scale x scale client pixels.
void drawClientText(int x, int y, const char* text, int length, int scale = 1);

// A message box's text on stderr, each line as "message: LINE", flushed.
void printMessageText(const char* text);

// Message queue of the window thread.
uint64_t postMessage(Message message);   // returns its sequence number
// A pointer move, merged into a move that is last in the queue and not yet
// taken: moves that come faster than frames count as one, at the newest
// position, so a drag never falls behind the pointer.
uint64_t postPointerMove(int16_t x, int16_t y);
void postQuit(int exitCode);
bool peekMessage();                      // pumps events; true when a message waits
bool takeMessage(Message& message);      // false when the queue is empty
uint64_t lastTakenSequence();
void clearMessages();

// Time. The headless backend does not sleep: it has no display to pace.
void sleepMilliseconds(int ms);
uint64_t cycleCounter();                 // fast free-running counter (random seed)
// Reproducible seeds: the counter starts at value and advances by a fixed step per call.
void setFixedCycleCounter(bool fixed, uint64_t value);
double nowMilliseconds();                // monotonic

// Processors this process may run on: those of the calling thread's affinity
// mask, fewer when a control group's CPU quota allows less time (rounded up),
// at least 1.
int usableCpuCount();
// The processors a cgroup quota allows: ceil(quota / period) from the text of a
// cgroup v2 "cpu.max" file ("max 100000" or "150000 100000"); 0 when unlimited
// or unreadable.
int cpuQuotaFromCpuMax(const std::string& text);

// Memory: zero-filled, 64-byte aligned; release(nullptr) does nothing.
void* allocateZeroed(size_t bytes);
void release(void* block);
// Releases the block a pointer holds and clears the pointer.
template <typename T>
void releaseAndClear(T*& block)
{
    release(block);
    block = nullptr;
}

// ---- Text ----

// A count with its digits in groups of three: 16777215 as "16,777,215".
std::string groupedNumber(uint64_t value);

// ---- Files ----

// One regular file, opened once for reading. The open never waits (a FIFO or a
// device opens at once and is then refused), and the check and the size are
// those of the file opened, so a file renamed over the path meanwhile changes
// nothing: every read comes from the one file that was checked.
class RegularFile {
public:
    RegularFile() = default;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // False with the reason in why, in a user's words: "file not found", "is a
    // folder", "not a regular file", "no permission to read it", or the OS's own
    // text for other errors.
    bool open(const std::string& path, std::string& why);
    // The size when opened, in bytes.
    uint64_t size() const { return size_; }
    // The first count bytes (count <= size()) into bytes; false with the reason
    // in why when they cannot all be read (the file got shorter, or an error).
    bool readStart(size_t count, std::vector<uint8_t>& bytes, std::string& why);

private:
    int descriptor_ = -1;
    uint64_t size_ = 0;
};

// The whole of a regular file of at most limit bytes, read through one
// RegularFile. A larger file is refused ("too large: N bytes, at most L") before
// anything is allocated. False with the reason in why.
bool readRegularFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& why);

// How a finished file takes its name.
enum class Placement : uint8_t {
    // Over the file there. A symbolic link is followed to the file it names,
    // which is replaced and the link kept; a file without write permission
    // (for anyone, so root too) is refused with EACCES and left alone.
    Replace,
    // Never over anything that has the name, link or not: EEXIST.
    KeepExisting,
};

// A file written whole or not at all. The bytes go to a temporary file created
// exclusively beside the target (in the folder of the file a link names); only
// once all of them are written and on disk does it take the target's name. On
// any failure the temporary is removed, the target is as it was and error() is
// the first reason (ENOSPC, EFBIG, EACCES, EEXIST...). Dropped before commit,
// it leaves nothing.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    bool begin(const std::string& target, Placement placement);
    // Buffered; false once anything has failed.
    bool write(const void* bytes, size_t size);
    // Writes out the buffer, syncs and closes the file, then gives it its name.
    bool commit();
    int error() const { return error_; }

private:
    bool fail(int error);
    bool writeOut(const uint8_t* bytes, size_t size);

    std::string target_;  // links followed
    std::string temporary_;
    Placement placement_ = Placement::Replace;
    int descriptor_ = -1;
    int error_ = 0;
    std::vector<uint8_t> buffer_;
};

// The bytes as one AtomicFile; false with errno set to the reason.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size, Placement placement);

// Once at program start: a write past the process's file-size limit then
// fails with EFBIG, as on a full disk, instead of ending the program.
void ignoreFileSizeSignal();

// Writes 32-bit pixels (byte 0 blue) as an 8-bit RGB PNG through an AtomicFile
// that replaces path; false with errno set to the reason, path unchanged.
bool writePng(const char* path, const uint32_t* pixels, int width, int height, int pitch);
// As writePng, but never replaces anything that has the name: false with errno
// EEXIST when the name is taken, and no file left behind on any failure.
bool writeNewPng(const char* path, const uint32_t* pixels, int width, int height, int pitch);

// ---- Work in a copy of the process ----

// The copy's end of the answer pipe, for the work only.
class ChildAnswer {
public:
    explicit ChildAnswer(int descriptor) : descriptor_(descriptor) {}
    // All of the bytes; false once the program has stopped listening.
    bool write(const void* bytes, size_t size);
    // Ends the copy at once, its answer given: what the work built is not
    // taken down first, since the program is waiting for the end.
    [[noreturn]] void endCopy();

private:
    int descriptor_;
};

// Work run in a copy of this process (fork), so that whatever goes wrong in it
// (a crash, an endless loop, an allocation without end) ends the copy and never
// the program. The copy writes its answer through a pipe and ends; the program
// reads the answer in pieces, all of them due by one deadline. The reasons in
// why read after the name of the work: "the importer " + why.
class IsolatedWork {
public:
    IsolatedWork() = default;
    IsolatedWork(const IsolatedWork&) = delete;
    IsolatedWork& operator=(const IsolatedWork&) = delete;
    ~IsolatedWork();  // kills a copy still running and collects it

    // Starts work in the copy, its address space limited to what the program
    // uses now plus memoryBudget bytes (0: no limit), its whole answer due within
    // seconds. False with why when no copy could be made.
    bool start(const std::function<void(ChildAnswer&)>& work, double seconds, uint64_t memoryBudget,
               std::string& why);
    // Exactly size bytes of the answer. False with why, the copy ended and
    // collected, when it ended first ("stopped by signal 11 (Segmentation
    // fault) before its answer was complete") or the deadline passed ("gave no
    // answer within 20 seconds").
    bool read(void* bytes, size_t size, std::string& why);
    // After the whole answer: stops listening. The copy, ending, is collected
    // without waiting for it (by a later start or finish; killed if it still
    // runs after its deadline).
    void finish();

private:
    int collect();
    void stop();

    int pid_ = -1;
    int descriptor_ = -1;
    double seconds_ = 0;
    double deadline_ = 0;
};

}  // namespace platform
