// The headless backend: no display, no window system. The client surface is the
// window; input comes from whoever posts messages (the script driver, tests).
#include <cstdio>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {
struct HeadlessState {
    int displayWidth = 1024;
    int displayHeight = 768;
    std::function<void()> pumpHook;
    std::function<bool(std::string&)> dialogSource;
    std::vector<std::string> boxes;
    bool windowOpen = false;
    int windowsOpened = 0;
    std::string title;
    bool textInput = false;
    platform::WindowShape shape;
};
HeadlessState state;
}  // namespace

namespace headless {
void setDisplaySize(int width, int height)
{
    state.displayWidth = width;
    state.displayHeight = height;
}
void setPumpHook(std::function<void()> hook) { state.pumpHook = std::move(hook); }
void setDialogAnswerSource(std::function<bool(std::string&)> source) { state.dialogSource = std::move(source); }
const std::vector<std::string>& messageBoxes() { return state.boxes; }
void clearMessageBoxes() { state.boxes.clear(); }
bool windowOpen() { return state.windowOpen; }
int windowsOpened() { return state.windowsOpened; }
const std::string& windowTitle() { return state.title; }
bool textInputOn() { return state.textInput; }
const platform::WindowShape& windowShape() { return state.shape; }
}  // namespace headless

namespace platform {

DisplaySize displaySize() { return DisplaySize{state.displayWidth, state.displayHeight}; }

DesktopArea desktopArea(bool) { return DesktopArea{}; }

bool openWindow(const char* caption, const char*, int clientWidth, int clientHeight, const WindowShape& shape)
{
    createClientSurface(clientWidth, clientHeight);
    state.shape = shape;
    state.title = caption;
    state.windowOpen = true;
    ++state.windowsOpened;
    return true;
}

void closeWindow() { state.windowOpen = false; }

// No desktop to fill: the flag changes and the size stays.
void toggleFullscreen() { state.shape.fullscreen = !state.shape.fullscreen; }
bool windowFullscreen() { return state.shape.fullscreen; }

void pumpEvents()
{
    if (state.pumpHook)
        state.pumpHook();
}

void messageBox(const char* text, bool)
{
    printMessageText(text);
    state.boxes.emplace_back(text);
}

void setWindowTitle(const std::string& title) { state.title = title; }

void setTextInput(bool on) { state.textInput = on; }

bool inputCanArrive() { return bool(state.pumpHook); }

void fileWritten(const std::string&) {}

bool dialogsAreScripted() { return true; }

void sleepMilliseconds(int) {}

// The passes are the headless program's clock: nothing waits.
bool framesArePaced() { return false; }

double refreshPeriodMs() { return 0; }

void paceFrame(bool) {}

bool waitForMessage(double) { return false; }

bool takeScriptedDialogAnswer(std::string& path)
{
    if (!state.dialogSource)
        return false;
    return state.dialogSource(path);
}

}  // namespace platform
