// The headless controls over the record the backend reads.
#include "platform/headless/controls.h"

#include "platform/headless/headless.h"

namespace headless {

void Controls::openWindow(const char* caption, int clientWidth, int clientHeight,
                          const platform::WindowShape& windowShape)
{
    platform::createClientSurface(clientWidth, clientHeight);
    shape = windowShape;
    title = caption;
    windowOpen = true;
    // Only ever counts up: closeWindow clears windowOpen alone, so a window opened and closed
    // again still shows here.
    ++windowsOpened;
}

Controls& controls()
{
    // Built on the first call, so the headless backend's namespace-scope reference can bind to it
    // during static initialisation, whichever file is initialised first.
    static Controls c;
    return c;
}

void setDisplaySize(int width, int height)
{
    controls().displayWidth = width;
    controls().displayHeight = height;
}
// An empty function removes the hook: pumpEvents then skips it and inputCanArrive turns false.
void setPumpHook(std::function<void()> hook) { controls().pumpHook = std::move(hook); }
void setDialogAnswerSource(std::function<bool(std::string&)> source) { controls().dialogSource = std::move(source); }
// The live list, not a copy: clearMessageBoxes empties it under a caller still holding the
// reference.
const std::vector<std::string>& messageBoxes() { return controls().boxes; }
void clearMessageBoxes() { controls().boxes.clear(); }
bool windowOpen() { return controls().windowOpen; }
int windowsOpened() { return controls().windowsOpened; }
const std::string& windowTitle() { return controls().title; }
bool textInputOn() { return controls().textInput.load(); }
const platform::WindowShape& windowShape() { return controls().shape; }

}  // namespace headless
