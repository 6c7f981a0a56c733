// The web backend: the program in a page. The program runs on a worker thread
// of its own, so its loops and modal prompts block as they do on a desktop;
// the page's thread draws the client surface into a canvas once per animation
// frame, turns the page's keyboard, pointer, wheel and file events into window
// messages, and shows message boxes, the title and downloads. Between the two
// threads there are only an inbox of messages and one picture, each under a
// lock; everything the page does lives in page.js.
//
// A page that cannot have threads (not cross-origin isolated) gets the
// one-thread build instead: there the program runs on the page's own thread,
// and its event pump and sleeps hand the browser its turn (Asyncify), as often
// as the page needs to draw and take input.
//
// The backend also takes the headless controls (headless.h), so that a script
// given to the page runs on it exactly as it runs in quenmara-headless: with a
// script the program neither sleeps nor waits for the page, and file dialogs
// take the script's answers.
#include <emscripten.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/headless/controls.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {
// How long a pass waits for the page to show the last picture before it draws
// the next one; a hidden page shows none, and the program must still run.
constexpr auto longestWaitForPage = std::chrono::milliseconds(100);

#ifndef __EMSCRIPTEN_PTHREADS__
// With one thread: how long the program may keep the browser waiting, with a
// person at the page and with a script.
constexpr double interactiveTurnMs = 10;
constexpr double scriptedTurnMs = 100;
double lastTurn = 0;
#endif

struct Inbox {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<platform::Message> messages;
};
Inbox inbox;

// The newest picture for the canvas, in the canvas's byte order (red, green,
// blue, opaque alpha). published counts pictures made, shown those the page drew.
struct Picture {
    std::mutex lock;
    std::condition_variable drawn;
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    uint64_t published = 0;
    uint64_t shown = 0;
};
Picture picture;

struct MessageBoxState {
    std::mutex lock;
    std::condition_variable closed;
    bool open = false;
};
MessageBoxState box;

headless::Controls& state = headless::controls();

bool scripted() { return bool(state.pumpHook); }

void toInbox(platform::Message m)
{
    {
        const std::lock_guard<std::mutex> hold(inbox.lock);
        inbox.messages.push_back(std::move(m));
    }
    inbox.arrived.notify_all();
}

bool pictureDrawn() { return picture.shown == picture.published; }

// The client surface into the picture, over one the page has not drawn yet; in
// a scripted run only once the page has drawn the last, so that the script's
// passes never wait for the page nor spend their time on copies.
void publishSurface()
{
    const std::lock_guard<std::mutex> hold(picture.lock);
    if (scripted() && !pictureDrawn())
        return;
    const int w = platform::clientWidth(), h = platform::clientHeight();
    picture.width = w;
    picture.height = h;
    const uint32_t* pixels = platform::clientPixels();
    const size_t count = size_t(w) * size_t(h);
    picture.rgba.resize(count * 4);
    uint8_t* out = picture.rgba.data();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        out[4 * i + 0] = uint8_t(p >> 16);
        out[4 * i + 1] = uint8_t(p >> 8);
        out[4 * i + 2] = uint8_t(p);
        out[4 * i + 3] = 0xFF;
    }
    ++picture.published;
}

// Holds the pass until the page has drawn the newest picture, its next
// animation frame, or for longestWaitForPage at most (a hidden page draws none).
void waitForPage()
{
#ifdef __EMSCRIPTEN_PTHREADS__
    std::unique_lock<std::mutex> hold(picture.lock);
    picture.drawn.wait_for(hold, longestWaitForPage, pictureDrawn);
#else
    // The page draws only while the program gives up its turn.
    const double until = emscripten_get_now() + double(longestWaitForPage.count());
    while (!pictureDrawn() && emscripten_get_now() < until)
        emscripten_sleep(4);
    lastTurn = emscripten_get_now();
#endif
}
}  // namespace

// ---- What the page calls, on its own thread ----

extern "C" {
EMSCRIPTEN_KEEPALIVE void web_post_key(int key, int modifiers)
{
    platform::Message m;
    m.type = platform::MessageType::KeyDown;
    m.key = uint16_t(key);
    m.modifiers = uint8_t(modifiers);
    toInbox(m);
}

// Typed characters count only while a name field has asked for them.
EMSCRIPTEN_KEEPALIVE void web_post_text(const char* text)
{
    if (!state.textInput.load())
        return;
    platform::Message m;
    m.type = platform::MessageType::Text;
    m.text = text;
    toInbox(m);
}

// type: 0 left down, 1 left up, 2 right down, 3 right up, 4 move.
EMSCRIPTEN_KEEPALIVE void web_post_pointer(int type, int x, int y)
{
    using platform::MessageType;
    static const MessageType types[] = {MessageType::LeftDown, MessageType::LeftUp, MessageType::RightDown,
                                        MessageType::RightUp, MessageType::MouseMove};
    if (type < 0 || type > 4)
        return;
    platform::Message m;
    m.type = types[type];
    m.x = int16_t(x);
    m.y = int16_t(y);
    toInbox(m);
}

EMSCRIPTEN_KEEPALIVE void web_post_wheel(int up, int x, int y)
{
    platform::Message m;
    m.type = platform::MessageType::Wheel;
    m.wheel = up > 0 ? 1 : -1;
    m.x = int16_t(x);
    m.y = int16_t(y);
    toInbox(m);
}

// The room the page has for the picture now, after the browser window changed.
EMSCRIPTEN_KEEPALIVE void web_post_resize(int width, int height)
{
    platform::Message m;
    m.type = platform::MessageType::Resize;
    m.x = int16_t(width);
    m.y = int16_t(height);
    toInbox(m);
}

// A file the page has put in the file system (file input or drop).
EMSCRIPTEN_KEEPALIVE void web_post_drop(const char* path)
{
    platform::Message m;
    m.type = platform::MessageType::DropFile;
    m.path = path;
    toInbox(m);
}

// The newest picture when the page has not drawn it yet, held until
// web_picture_drawn; 0 otherwise, and while the program is making one (the
// page's thread must not wait: the next animation frame comes soon).
EMSCRIPTEN_KEEPALIVE const uint8_t* web_take_picture()
{
    if (!picture.lock.try_lock())
        return nullptr;
    if (picture.shown == picture.published || picture.rgba.empty()) {
        picture.lock.unlock();
        return nullptr;
    }
    return picture.rgba.data();
}

// The taken picture's size.
EMSCRIPTEN_KEEPALIVE int web_picture_width() { return picture.width; }
EMSCRIPTEN_KEEPALIVE int web_picture_height() { return picture.height; }

EMSCRIPTEN_KEEPALIVE void web_picture_drawn()
{
    picture.shown = picture.published;
    picture.lock.unlock();
    picture.drawn.notify_all();
}

EMSCRIPTEN_KEEPALIVE void web_message_box_closed()
{
    {
        const std::lock_guard<std::mutex> hold(box.lock);
        box.open = false;
    }
    box.closed.notify_all();
}

// ---- What the C library lacks ----

// The affinity calls are declared but missing: a page has no affinity mask, so
// with threads the processor count falls back to the page's
// (navigator.hardwareConcurrency).
// With one thread there is one processor to use.
#ifdef __EMSCRIPTEN_PTHREADS__
int sched_getaffinity(pid_t, size_t, cpu_set_t*)
{
    errno = ENOSYS;
    return -1;
}
int __sched_cpucount(size_t, const cpu_set_t*) { return 0; }
#else
int sched_getaffinity(pid_t, size_t, cpu_set_t*) { return 0; }
int __sched_cpucount(size_t, const cpu_set_t*) { return 1; }
#endif
}  // extern "C"

// ---- The backend ----

namespace platform {

DisplaySize displaySize() { return DisplaySize{state.displayWidth, state.displayHeight}; }

// The page's room for the picture, which it then follows as the browser window
// changes; none for a script, or for a page given its display size, where the
// display's layout decides as in quenmara-headless.
DesktopArea desktopArea(bool)
{
    if (scripted())
        return DesktopArea{};
    DesktopArea area;
    area.width = MAIN_THREAD_EM_ASM_INT({ return Module.quenmaraPage.room()[0]; });
    area.height = MAIN_THREAD_EM_ASM_INT({ return Module.quenmaraPage.room()[1]; });
    return area;
}

bool openWindow(const char* caption, const char*, int clientWidth, int clientHeight, const WindowShape& shape)
{
    state.openWindow(caption, clientWidth, clientHeight, shape);
    MAIN_THREAD_EM_ASM({ Module.quenmaraPage.openWindow($0, $1, UTF8ToString($2)); }, clientWidth, clientHeight,
                       caption);
    return true;
}

void closeWindow()
{
    if (!state.windowOpen)
        return;
    state.windowOpen = false;
    MAIN_THREAD_EM_ASM({ Module.quenmaraPage.closeWindow(); });
}

// The page's whole screen, where the browser allows it (the request comes from
// a key, so it usually does); the new size arrives as a Resize message.
void toggleFullscreen()
{
    state.shape.fullscreen = !state.shape.fullscreen;
    MAIN_THREAD_EM_ASM({ Module.quenmaraPage.fullscreen(!!$0); }, state.shape.fullscreen);
}

bool windowFullscreen() { return state.shape.fullscreen; }

void pumpEvents()
{
    if (state.pumpHook)
        state.pumpHook();
    std::deque<Message> arrived;
    {
        const std::lock_guard<std::mutex> hold(inbox.lock);
        arrived.swap(inbox.messages);
    }
    for (Message& m : arrived) {
        if (m.type == MessageType::MouseMove)
            postPointerMove(m.x, m.y);
        else
            postMessage(std::move(m));
    }
    if (state.windowOpen && clientSurfaceDirty()) {
        publishSurface();
        clearClientSurfaceDirty();
    }
#ifndef __EMSCRIPTEN_PTHREADS__
    if (emscripten_get_now() - lastTurn >= (scripted() ? scriptedTurnMs : interactiveTurnMs)) {
        emscripten_sleep(0);
        lastTurn = emscripten_get_now();
    }
#endif
}

void messageBox(const char* text, bool errorIcon)
{
    printMessageText(text);
    state.boxes.emplace_back(text);
#ifdef __EMSCRIPTEN_PTHREADS__
    const bool wait = !scripted();
#else
    // Waiting would mean returning to the browser from wherever the box was
    // asked for; with one thread the box is shown and the program goes on.
    const bool wait = false;
#endif
    if (wait) {
        const std::lock_guard<std::mutex> hold(box.lock);
        box.open = true;
    }
    MAIN_THREAD_EM_ASM({ Module.quenmaraPage.messageBox(UTF8ToString($0), !!$1, !!$2); }, text, errorIcon, wait);
    // As a desktop message box, it holds the program until it is closed.
    if (wait) {
        std::unique_lock<std::mutex> hold(box.lock);
        box.closed.wait(hold, [] { return !box.open; });
    }
}

void setWindowTitle(const std::string& title)
{
    state.title = title;
    MAIN_THREAD_EM_ASM({ Module.quenmaraPage.setTitle(UTF8ToString($0)); }, title.c_str());
}

void setTextInput(bool on) { state.textInput.store(on); }

// With a person at the page the passes keep to its animation frames; a script's
// run back to back, as in quenmara-headless.
bool framesArePaced() { return !scripted(); }

double refreshPeriodMs() { return scripted() ? 0 : 1000.0 / 60.0; }

void paceFrame(bool paced)
{
    pumpEvents();
    if (paced && !scripted())
        waitForPage();
}

bool waitForMessage(double timeoutMs)
{
    pumpEvents();
    if (scripted())
        return peekMessage();
    const double end = emscripten_get_now() + timeoutMs;
    while (!peekMessage()) {
        const double left = end - emscripten_get_now();
        if (timeoutMs >= 0 && left <= 0)
            return false;
        const double wait = timeoutMs >= 0 ? std::min(left, 100.0) : 100.0;
#ifdef __EMSCRIPTEN_PTHREADS__
        std::unique_lock<std::mutex> hold(inbox.lock);
        inbox.arrived.wait_for(hold, std::chrono::duration<double, std::milli>(wait),
                               [] { return !inbox.messages.empty(); });
#else
        emscripten_sleep(unsigned(std::max(1.0, std::min(wait, 10.0))));
        lastTurn = emscripten_get_now();
#endif
    }
    return true;
}

bool inputCanArrive() { return true; }

void fileWritten(const std::string& path)
{
    MAIN_THREAD_EM_ASM({ Module.quenmaraPage.fileWritten(UTF8ToString($0)); }, path.c_str());
}

bool dialogsAreScripted() { return bool(state.dialogSource); }

bool takeScriptedDialogAnswer(std::string& path)
{
    if (!state.dialogSource)
        return false;
    return state.dialogSource(path);
}

void sleepMilliseconds(int ms)
{
    // A script's passes run flat out, as in quenmara-headless.
    if (ms <= 0 || scripted())
        return;
#ifdef __EMSCRIPTEN_PTHREADS__
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#else
    emscripten_sleep(unsigned(ms));
    lastTurn = emscripten_get_now();
#endif
}

}  // namespace platform
