// The headless backend: no display, no window system. The client surface is the
// window; input comes from whoever posts messages (the script driver, tests).
#include <cstdio>
#include <vector>

#include "platform/headless/controls.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {
headless::Controls& state = headless::controls();
}  // namespace

namespace platform {

DisplaySize displaySize() { return DisplaySize{state.displayWidth, state.displayHeight}; }

DesktopArea desktopArea(bool) { return DesktopArea{}; }

bool openWindow(const char* caption, const char*, int clientWidth, int clientHeight, const WindowShape& shape)
{
    state.openWindow(caption, clientWidth, clientHeight, shape);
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
