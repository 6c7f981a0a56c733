// The SDL2 backend: the real window of quenmara. It owns the SDL window, its
// renderer and one streaming texture that mirrors the common client surface 1:1,
// turns SDL events into window messages with virtual-key codes, and shows
// message boxes. It draws nothing itself and answers no file dialog: dialogs
// are the file-dialog code's business.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    int width = 0;
    int height = 0;
    bool closePosted = false;
};
SdlState sdl;

bool startVideo()
{
    if (sdl.videoUp)
        return true;
    // SIGINT and SIGTERM end the process as usual; the window's close button
    // arrives as its own event and must not be doubled by SDL_QUIT.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window does not capture the pointer: a release outside it is lost,
    // and a drag keeps running until the next release inside.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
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
    case SDL_MOUSEMOTION: postPointer(MessageType::MouseMove, e.motion.x, e.motion.y); break;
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
        break;
    case SDL_QUIT: postClose(); break;
    default: break;
    }
}

void presentSurface()
{
    if (!sdl.texture)
        return;
    SDL_UpdateTexture(sdl.texture, nullptr, platform::clientPixels(), platform::clientWidth() * 4);
    // Always 1:1 at the top-left: a resized window shows the same pixels.
    const SDL_Rect where{0, 0, sdl.width, sdl.height};
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &where);
    SDL_RenderPresent(sdl.renderer);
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

bool openWindow(const char* caption, const char* appId, int clientWidth, int clientHeight)
{
    // The window class name becomes the X11 WM_CLASS and the Wayland app id;
    // SDL reads both when it connects to the display. A user's own setting wins.
    setenv("SDL_VIDEO_X11_WMCLASS", appId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", appId, 0);
    if (!startVideo())
        return false;
    createClientSurface(clientWidth, clientHeight);
    sdl.width = clientWidth;
    sdl.height = clientHeight;
    sdl.closePosted = false;
    sdl.window = SDL_CreateWindow(caption, 0, 0, clientWidth, clientHeight, SDL_WINDOW_SHOWN);
    if (sdl.window)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (sdl.window && !sdl.renderer)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    // Byte 0 blue, byte 3 never shown: XRGB8888 in memory order on little-endian.
    if (sdl.renderer)
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        clientWidth, clientHeight);
    if (!sdl.texture) {
        std::fprintf(stderr, "quenmara: cannot open the window: %s\n", SDL_GetError());
        closeWindow();
        return false;
    }
    SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_NONE);
    // Typed text only for a name field (setTextInput): SDL starts with it on.
    SDL_StopTextInput();
    presentSurface();
    clearClientSurfaceDirty();
    return true;
}

void closeWindow()
{
    if (sdl.texture)
        SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer)
        SDL_DestroyRenderer(sdl.renderer);
    if (sdl.window)
        SDL_DestroyWindow(sdl.window);
    sdl.texture = nullptr;
    sdl.renderer = nullptr;
    sdl.window = nullptr;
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
