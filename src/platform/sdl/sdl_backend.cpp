// The SDL2 backend: the real window of quenmara. It owns the SDL window and
// shows the common client surface in it 1:1, through a renderer's streaming
// texture where the graphics hardware draws it (with vertical sync; the texture
// is made again when the surface changes size), else through the window's own
// surface, which holds the client surface itself where size and format allow;
// it paces the frames, turns SDL events into window messages with
// virtual-key codes, and shows message boxes. It draws nothing itself and
// answers no file dialog: dialogs are the file-dialog code's business. The
// window opens maximised on the usable desktop or full screen.
#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/platform.h"

namespace {
// Virtual-key codes the platform header does not name.
constexpr uint16_t vkMenu = 0x12, vkPause = 0x13, vkCapital = 0x14;
constexpr uint16_t vkOemSemicolon = 0xBA, vkOemComma = 0xBC, vkOemPeriod = 0xBE, vkOemSlash = 0xBF,
                   vkOemBackquote = 0xC0, vkOemOpenBracket = 0xDB, vkOemBackslash = 0xDC,
                   vkOemCloseBracket = 0xDD, vkOemQuote = 0xDE;

struct SdlState {
    bool videoUp = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Without a renderer: the window's own surface (shared memory on X11).
    bool windowSurface = false;
    int textureWidth = 0;
    int textureHeight = 0;
    bool closePosted = false;

    // Pacing.
    double framePeriodMs = 1000.0 / 60;
    double frameDueMs = 0;       // when the last paced frame was due; 0: none yet
    bool vsyncOn = false;        // the renderer's presents wait for the vertical blank
    bool vsyncHolds = true;      // false once vsync was seen not to hold the presents
    int syncedPresents = 0;      // paced presents in a row since syncedSinceMs
    double syncedSinceMs = 0;
};
SdlState sdl;

// Paced presents counted before vsync is judged, and the share of the refresh
// period below which their mean interval shows that vsync does not hold them.
constexpr int vsyncCheckPresents = 30;
// Wheel notches taken from one event.
constexpr int maxWheelNotches = 16;
constexpr double vsyncCheckShare = 0.75;

bool startVideo()
{
    if (sdl.videoUp)
        return true;
    // Blocks of a megabyte or more (buffers, the surface, textures) are mappings
    // of their own, given back when released. With glibc's default, which moves
    // that bound up to the largest block released, a window resized again and
    // again would leave its old buffers as holes in the heap and keep growing.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // SIGINT and SIGTERM end the process as usual; the window's close button
    // arrives as its own event and must not be doubled by SDL_QUIT.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window does not capture the pointer: a release outside it is lost,
    // and a drag keeps running until the next release inside.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // The window's own surface is shown by the window system directly, not
    // through a renderer of SDL's own choosing: a software OpenGL one costs
    // several cores for a full-screen picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quenmara: cannot start video: %s\n", SDL_GetError());
        return false;
    }
    std::atexit(SDL_Quit);
    sdl.videoUp = true;
    return true;
}

int16_t clientCoordinate(int v)
{
    // Windows delivers the low 16 bits of each coordinate, sign-extended by the reader.
    return int16_t(uint16_t(v));
}

// The virtual-key code of an SDL key; 0 for keys the program has no code for.
uint16_t virtualKeyOf(const SDL_Keysym& key)
{
    using namespace platform;
    const SDL_Keycode k = key.sym;
    if (k >= SDLK_a && k <= SDLK_z)
        return uint16_t('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return uint16_t('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return uint16_t(VK_F1 + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return uint16_t(VK_NUMPAD0 + 1 + (k - SDLK_KP_1));
    switch (k) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return vkMenu;
    case SDLK_PAUSE: return vkPause;
    case SDLK_CAPSLOCK: return vkCapital;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    // Plus and minus zoom from the keypad and from the main row alike; on
    // layouts where plus shares a key with '=' that key counts as plus.
    case SDLK_KP_PLUS:
    case SDLK_PLUS:
    case SDLK_EQUALS: return VK_ADD;
    case SDLK_KP_MINUS:
    case SDLK_MINUS: return VK_SUBTRACT;
    case SDLK_SEMICOLON: return vkOemSemicolon;
    case SDLK_COMMA: return vkOemComma;
    case SDLK_PERIOD: return vkOemPeriod;
    case SDLK_SLASH: return vkOemSlash;
    case SDLK_BACKQUOTE: return vkOemBackquote;
    case SDLK_LEFTBRACKET: return vkOemOpenBracket;
    case SDLK_BACKSLASH: return vkOemBackslash;
    case SDLK_RIGHTBRACKET: return vkOemCloseBracket;
    case SDLK_QUOTE: return vkOemQuote;
    default: return 0;
    }
}

// The display's refresh period; 60 Hz when the display does not say (Xvfb) or
// names a rate no display runs at.
double displayFramePeriodMs()
{
    constexpr int slowest = 20, fastest = 1000, assumed = 60;
    SDL_DisplayMode mode;
    const int display = sdl.window ? SDL_GetWindowDisplayIndex(sdl.window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate >= slowest &&
        mode.refresh_rate <= fastest)
        return 1000.0 / mode.refresh_rate;
    return 1000.0 / assumed;
}

void postPointer(platform::MessageType type, int x, int y)
{
    platform::Message m;
    m.type = type;
    m.x = clientCoordinate(x);
    m.y = clientCoordinate(y);
    platform::postMessage(m);
}

void postClose()
{
    if (sdl.closePosted)
        return;
    sdl.closePosted = true;
    platform::Message m;
    m.type = platform::MessageType::Close;
    platform::postMessage(m);
}

void postResize(int width, int height)
{
    platform::Message m;
    m.type = platform::MessageType::Resize;
    m.x = int16_t(std::clamp(width, 0, 32767));
    m.y = int16_t(std::clamp(height, 0, 32767));
    platform::postMessage(m);
}

void translate(const SDL_Event& e, bool& exposed)
{
    using platform::MessageType;
    switch (e.type) {
    case SDL_KEYDOWN: {
        // Held keys repeat, as key-down messages do.
        const uint16_t vk = virtualKeyOf(e.key.keysym);
        if (vk == 0)
            break;
        platform::Message m;
        m.type = MessageType::KeyDown;
        m.key = vk;
        const Uint16 mod = e.key.keysym.mod;
        m.modifiers = uint8_t(((mod & KMOD_SHIFT) ? platform::ModShift : 0) |
                              ((mod & KMOD_CTRL) ? platform::ModControl : 0) |
                              ((mod & KMOD_ALT) ? platform::ModAlt : 0));
        platform::postMessage(m);
        break;
    }
    case SDL_TEXTINPUT: {
        platform::Message m;
        m.type = MessageType::Text;
        m.text = e.text.text;
        platform::postMessage(m);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT)
            postPointer(down ? MessageType::LeftDown : MessageType::LeftUp, e.button.x, e.button.y);
        else if (e.button.button == SDL_BUTTON_RIGHT)
            postPointer(down ? MessageType::RightDown : MessageType::RightUp, e.button.x, e.button.y);
        break;
    }
    case SDL_MOUSEMOTION: platform::postPointerMove(clientCoordinate(e.motion.x), clientCoordinate(e.motion.y)); break;
    case SDL_MOUSEWHEEL: {
        int dy = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            dy = -dy;
        if (dy == 0)
            break;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        platform::Message m;
        m.type = MessageType::Wheel;
        m.wheel = dy > 0 ? 1 : -1;
        m.x = clientCoordinate(x);
        m.y = clientCoordinate(y);
        // One message a notch; a wheel that reports several at once (or a
        // runaway count) gives at most a screenful of steps.
        for (int n = std::min(std::abs(dy), maxWheelNotches); n > 0; --n)
            platform::postMessage(m);
        break;
    }
    case SDL_DROPFILE: {
        platform::Message m;
        m.type = MessageType::DropFile;
        if (e.drop.file) {
            m.path = e.drop.file;
            SDL_free(e.drop.file);
        }
        platform::postMessage(m);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            postClose();
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            exposed = true;
        else if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
            sdl.framePeriodMs = displayFramePeriodMs();
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            postResize(e.window.data1, e.window.data2);
        break;
    case SDL_QUIT: postClose(); break;
    default: break;
    }
}

// Whether the client surface can live in the window's own surface: the same
// size, 32-bit pixels with byte 0 blue, rows one after the other.
bool canHoldClientSurface(const SDL_Surface* target)
{
    const int w = platform::clientWidth(), h = platform::clientHeight();
    return target->w == w && target->h == h && w > 0 && h > 0 && target->pitch == w * 4 &&
           target->format->format == SDL_PIXELFORMAT_RGB888 && !SDL_MUSTLOCK(target);
}

// The window's own surface. Where it can, the client surface lives in it, and
// a present only shows it; else the client surface is copied in at the
// top-left, the rest of a larger window black.
void presentToWindowSurface()
{
    if (platform::clientSurfaceLent()) {
        if (SDL_UpdateWindowSurface(sdl.window) == 0)
            return;
        // The window has changed size: the next SDL_GetWindowSurface frees the
        // memory the client surface lives in and makes it again.
        platform::moveClientSurfaceHome();
    }
    SDL_Surface* target = SDL_GetWindowSurface(sdl.window);
    if (!target)
        return;
    if (canHoldClientSurface(target)) {
        platform::moveClientSurfaceInto(static_cast<uint32_t*>(target->pixels));
        SDL_UpdateWindowSurface(sdl.window);
        return;
    }
    const int w = std::min(target->w, platform::clientWidth());
    const int h = std::min(target->h, platform::clientHeight());
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)
        return;
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, platform::clientPixels(), platform::clientWidth() * 4,
                      target->format->format, target->pixels, target->pitch);
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
    const Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
    if (target->w > w) {
        const SDL_Rect right{w, 0, target->w - w, target->h};
        SDL_FillRect(target, &right, black);
    }
    if (target->h > h) {
        const SDL_Rect below{0, h, w, target->h - h};
        SDL_FillRect(target, &below, black);
    }
    SDL_UpdateWindowSurface(sdl.window);
}

// The texture for the client surface's size; false when none can be made.
bool fitTexture()
{
    const int w = platform::clientWidth(), h = platform::clientHeight();
    if (sdl.texture && sdl.textureWidth == w && sdl.textureHeight == h)
        return true;
    if (sdl.texture)
        SDL_DestroyTexture(sdl.texture);
    // Byte 0 blue, byte 3 never shown: XRGB8888 in memory order on little-endian.
    sdl.texture = w > 0 && h > 0 ? SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888,
                                                     SDL_TEXTUREACCESS_STREAMING, w, h)
                                 : nullptr;
    sdl.textureWidth = sdl.texture ? w : 0;
    sdl.textureHeight = sdl.texture ? h : 0;
    if (!sdl.texture)
        return false;
    SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_NONE);
    return true;
}

void presentSurface()
{
    if (sdl.windowSurface) {
        presentToWindowSurface();
        return;
    }
    if (!sdl.renderer || !fitTexture())
        return;
    SDL_UpdateTexture(sdl.texture, nullptr, platform::clientPixels(), platform::clientWidth() * 4);
    // Always 1:1 at the top-left: a window smaller than the layout shows its
    // top-left part.
    const SDL_Rect where{0, 0, sdl.textureWidth, sdl.textureHeight};
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &where);
    SDL_RenderPresent(sdl.renderer);
}

// Whether a renderer draws with the processor: SDL's software renderer, or an
// OpenGL one on a software rasterizer (as under Xvfb), which would spend more
// processor time on each present than the frame itself takes.
bool rendersInSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE))
        return true;
    if (std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    // The renderer's context is current: ask it who draws.
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned glRenderer = 0x1F01;
    const unsigned char* name = getString ? getString(glRenderer) : nullptr;
    if (!name)
        return false;
    const char* text = reinterpret_cast<const char*>(name);
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(text, soft))
            return true;
    return false;
}

// A renderer drawn by the graphics hardware, else the window's own surface, else
// any renderer at all. False when nothing can show the window.
bool choosePresentation()
{
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED);
    if (sdl.renderer && rendersInSoftware(sdl.renderer)) {
        SDL_DestroyRenderer(sdl.renderer);
        sdl.renderer = nullptr;
    }
    if (!sdl.renderer && SDL_GetWindowSurface(sdl.window)) {
        sdl.windowSurface = true;
        return true;
    }
    if (!sdl.renderer)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (!sdl.renderer)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    return sdl.renderer && fitTexture();
}

void setVsync(bool on)
{
    if (on == sdl.vsyncOn || !sdl.renderer)
        return;
    if (SDL_RenderSetVSync(sdl.renderer, on ? 1 : 0) == 0)
        sdl.vsyncOn = on;
    else if (on)
        sdl.vsyncHolds = false;  // not offered: the timer paces
    sdl.syncedPresents = 0;
}

// Moves the window's events into the queue until deadlineMs, sleeping between
// them.
void waitForEventsUntil(double deadlineMs)
{
    for (;;) {
        const double left = deadlineMs - platform::nowMilliseconds();
        if (left <= 0)
            return;
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, std::max(1, int(std::ceil(left)))))
            continue;
        bool exposed = false;
        translate(e, exposed);
        if (exposed)
            presentSurface();
    }
}

// A paced present with vsync on: once enough of them in a row came faster than
// the display refreshes, vsync is not holding them and the timer takes over.
void checkVsync(double nowMs)
{
    if (sdl.syncedPresents++ == 0) {
        sdl.syncedSinceMs = nowMs;
        return;
    }
    if (sdl.syncedPresents <= vsyncCheckPresents)
        return;
    if (nowMs - sdl.syncedSinceMs < vsyncCheckPresents * sdl.framePeriodMs * vsyncCheckShare) {
        sdl.vsyncHolds = false;
        setVsync(false);
    }
    sdl.syncedPresents = 0;
}
}  // namespace

namespace platform {

DisplaySize displaySize()
{
    // Video is started for the question alone: the window class name must be
    // in place before SDL connects to the display for the window (openWindow).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!sdl.videoUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quenmara: cannot start video: %s\n", SDL_GetError());
        return DisplaySize{0, 0};
    }
    SDL_DisplayMode mode;
    const bool known = SDL_GetDesktopDisplayMode(0, &mode) == 0;
    if (!known)
        std::fprintf(stderr, "quenmara: no display: %s\n", SDL_GetError());
    if (!sdl.videoUp)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return known ? DisplaySize{mode.w, mode.h} : DisplaySize{0, 0};
}

DesktopArea desktopArea(bool fullscreen)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!sdl.videoUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quenmara: cannot start video: %s\n", SDL_GetError());
        return DesktopArea{};
    }
    SDL_Rect area{0, 0, 0, 0};
    const bool known = (fullscreen ? SDL_GetDisplayBounds(0, &area) : SDL_GetDisplayUsableBounds(0, &area)) == 0;
    // 1.5 times the 96 dots per inch desktops take as ordinary.
    float dpi = 0;
    const bool dense = SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0 && dpi >= 144.0f;
    if (!sdl.videoUp)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return known ? DesktopArea{area.w, area.h, dense} : DesktopArea{};
}

bool openWindow(const char* caption, const char* appId, int clientWidth, int clientHeight, const WindowShape& shape)
{
    // The window class name becomes the X11 WM_CLASS and the Wayland app id;
    // SDL reads both when it connects to the display. A user's own setting wins.
    setenv("SDL_VIDEO_X11_WMCLASS", appId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", appId, 0);
    if (!startVideo())
        return false;
    createClientSurface(clientWidth, clientHeight);
    sdl.closePosted = false;
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = SDL_Rect{0, 0, 0, 0};
    const Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE |
                         (shape.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_MAXIMIZED);
    sdl.window = SDL_CreateWindow(caption, usable.x, usable.y, clientWidth, clientHeight, flags);
    if (sdl.window && shape.minimumWidth > 0 && shape.minimumHeight > 0)
        SDL_SetWindowMinimumSize(sdl.window, shape.minimumWidth, shape.minimumHeight);
    if (!sdl.window || !choosePresentation()) {
        std::fprintf(stderr, "quenmara: cannot open the window: %s\n", SDL_GetError());
        closeWindow();
        return false;
    }
    sdl.framePeriodMs = displayFramePeriodMs();
    sdl.frameDueMs = 0;
    // Typed text only for a name field (setTextInput): SDL starts with it on.
    SDL_StopTextInput();
    presentSurface();
    clearClientSurfaceDirty();
    // Full screen, a maximised window or a window system's own rules may have
    // given another size than the one asked for.
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl.window, &w, &h);
    if (w != clientWidth || h != clientHeight)
        postResize(w, h);
    return true;
}

void closeWindow()
{
    // The window's surface goes with the window.
    moveClientSurfaceHome();
    if (sdl.texture)
        SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer)
        SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window)
        SDL_DestroyWindow(sdl.window);
    sdl.texture = nullptr;
    sdl.textureWidth = sdl.textureHeight = 0;
    sdl.renderer = nullptr;
    sdl.window = nullptr;
    sdl.windowSurface = false;
    sdl.vsyncOn = false;
    sdl.vsyncHolds = true;
}

void toggleFullscreen()
{
    if (!sdl.window)
        return;
    // The desktop's own mode: no mode change, the window just covers the display.
    const bool on = windowFullscreen();
    if (SDL_SetWindowFullscreen(sdl.window, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        std::fprintf(stderr, "quenmara: cannot change full screen: %s\n", SDL_GetError());
}

bool windowFullscreen()
{
    return sdl.window && (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void pumpEvents()
{
    if (!sdl.videoUp)
        return;
    bool exposed = false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        translate(e, exposed);
    if (clientSurfaceDirty() || exposed) {
        presentSurface();
        clearClientSurfaceDirty();
    }
}

void messageBox(const char* text, bool errorIcon)
{
    printMessageText(text);
    // No owner window and the default caption, as the start-up failure asks.
    SDL_ShowSimpleMessageBox(errorIcon ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, "Error", text, nullptr);
}

void setWindowTitle(const std::string& title)
{
    if (sdl.window)
        SDL_SetWindowTitle(sdl.window, title.c_str());
}

void setTextInput(bool on)
{
    if (!sdl.videoUp)
        return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

bool framesArePaced() { return sdl.window != nullptr; }

double refreshPeriodMs() { return sdl.window ? sdl.framePeriodMs : 0; }

void paceFrame(bool paced)
{
    if (!sdl.window) {
        pumpEvents();
        return;
    }
    setVsync(paced && sdl.vsyncHolds);
    pumpEvents();  // with vsync on, the present waits for the vertical blank
    if (!paced)
        return;
    const double now = nowMilliseconds();
    if (sdl.vsyncOn) {
        checkVsync(now);
        return;
    }
    // Each frame is due one period after the last; a pass later than a whole
    // period (a slow frame, a rest) starts the count again from now.
    const double due = sdl.frameDueMs + sdl.framePeriodMs;
    if (sdl.frameDueMs == 0 || now - due >= sdl.framePeriodMs) {
        sdl.frameDueMs = now;
        return;
    }
    waitForEventsUntil(due);
    sdl.frameDueMs = due;
}

bool waitForMessage(double timeoutMs)
{
    if (!sdl.window)
        return peekMessage();
    const double end = nowMilliseconds() + timeoutMs;
    // The presents around a rest are no measure of vsync.
    sdl.syncedPresents = 0;
    while (!peekMessage()) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const double left = end - nowMilliseconds();
            if (left <= 0)
                return false;
            wait = std::max(1, int(std::ceil(left)));
        }
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, wait)) {
            if (wait < 0)
                return false;  // an error, not a timeout: no endless retry
            continue;
        }
        bool exposed = false;
        translate(e, exposed);
        if (exposed)
            presentSurface();
    }
    return true;
}

bool inputCanArrive() { return true; }

void fileWritten(const std::string&) {}

bool dialogsAreScripted() { return false; }

bool takeScriptedDialogAnswer(std::string&) { return false; }

void sleepMilliseconds(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
