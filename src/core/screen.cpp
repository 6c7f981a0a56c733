// Owns the screen metrics, the layout and the pixel buffers.
#include "core/screen.h"

#include <algorithm>

#include "platform/platform.h"

ScreenState screen;
BitmapDescription renderDescription, panelDescription, profileDescription;

namespace {
// Advanced whenever the buffers are released, so whoever remembers their
// contents knows they are new.
uint64_t generation = 0;
ClientSizeFollower clientSizeFollower = nullptr;

BitmapDescription describe(int width, int height)
{
    return BitmapDescription{40, width, -height, 1, 32, 0};
}

void releaseBuffers(ScreenState& s)
{
    platform::releaseAndClear(s.frameBuffer);
    platform::releaseAndClear(s.spareFrameBuffer);
    platform::releaseAndClear(s.zBuffer);
    platform::releaseAndClear(s.pickBuffer);
    platform::releaseAndClear(s.shadowMask);
    platform::releaseAndClear(s.panelBitmap);
}

// Metrics and buffers for a display at a scale, in a client area of at least
// the layout's size (0: just that); false, nothing kept, when the display
// leaves no render area or an allocation fails.
bool makeScreen(ScreenState& s, int displayWidth, int displayHeight, int scale, int clientWidth, int clientHeight)
{
    s = ScreenState{};
    if (scale < 1 || scale > largestInterfaceScale)
        return false;
    // Smaller displays leave no render area beside the panel.
    const int title = titleHeight * scale;
    if (displayWidth < panelWidth * scale + 2 || displayHeight < 100 * scale + 2 || displayWidth > 32766 ||
        displayHeight > 32766)
        return false;
    s.screenWidth = uint16_t(displayWidth & ~1);
    s.screenHeight = uint16_t(displayHeight & ~1);
    s.renderWidth = uint16_t(s.screenWidth - panelWidth * scale);
    s.renderHeight = uint16_t(s.screenHeight - 100 * scale);
    s.centreX = s.renderWidth / 2;
    s.centreY = s.renderHeight / 2;
    s.outlineMaxX = float(s.renderWidth - 3);
    s.outlineMaxY = float(s.renderHeight - 3);
    s.dragMaxX = int16_t(s.renderWidth - 6);
    s.dragMaxY = int16_t(s.renderHeight - 6);
    s.areaStartMaxX = float(s.renderWidth - 7);
    s.areaStartMaxY = float(s.renderHeight - 7);
    s.scale = uint8_t(scale);
    s.clientWidth = uint16_t(std::max<int>(clientWidth, s.screenWidth));
    s.clientHeight = uint16_t(std::max<int>(clientHeight, s.screenHeight + title));
    s.renderTop = int16_t(title);
    s.panelX = int16_t(s.screenWidth - panelWidth * scale);
    // Low windows would put the editor over the panel: it then starts below it.
    s.profileY = int16_t(std::max(int(s.screenHeight) - 500 * scale, panelHeight * scale));

    const size_t pixels = size_t(s.renderWidth) * s.renderHeight;
    const size_t pickBytes = pixels * 4 + 65536;
    s.frameBuffer = static_cast<uint32_t*>(platform::allocateZeroed(pixels * 4));
    s.spareFrameBuffer = static_cast<uint32_t*>(platform::allocateZeroed(pixels * 4));
    s.zBuffer = static_cast<int32_t*>(platform::allocateZeroed(pixels * 4));
    s.pickBuffer = static_cast<uint8_t*>(platform::allocateZeroed(pickBytes));
    s.shadowMask = static_cast<uint8_t*>(platform::allocateZeroed(pixels));
    s.panelBitmap = static_cast<uint32_t*>(platform::allocateZeroed(size_t(panelWidth) * panelHeight * 4));
    if (!s.frameBuffer || !s.spareFrameBuffer || !s.zBuffer || !s.pickBuffer || !s.shadowMask || !s.panelBitmap) {
        releaseBuffers(s);
        return false;
    }
    return true;
}

void describeScreen()
{
    renderDescription = describe(screen.renderWidth, screen.renderHeight);
    panelDescription = describe(panelWidth, panelHeight);
    profileDescription = describe(profileSize, profileImageHeight);
}
}  // namespace

size_t pickBufferBytes()
{
    return size_t(screen.renderWidth) * screen.renderHeight * 4 + 65536;
}

bool initScreen(int displayWidth, int displayHeight, int scale)
{
    releaseScreen();
    ScreenState s;
    if (!makeScreen(s, displayWidth, displayHeight, scale, 0, 0))
        return false;
    screen = s;
    describeScreen();
    return true;
}

bool resizeScreen(int clientWidth, int clientHeight, int scale)
{
    // The new buffers first, so that a refusal leaves the screen as it was.
    ScreenState s;
    if (!makeScreen(s, clientWidth, clientHeight - titleHeight * scale, scale, clientWidth, clientHeight))
        return false;
    releaseScreen();
    screen = s;
    describeScreen();
    return true;
}

uint64_t screenGeneration() { return generation; }

void releaseScreen()
{
    ++generation;
    releaseBuffers(screen);
}

int interfaceOffset(int client, int origin)
{
    const int offset = client - origin, scale = screen.scale > 0 ? screen.scale : 1;
    return offset >= 0 ? offset / scale : -((-offset + scale - 1) / scale);
}

void setClientSizeFollower(ClientSizeFollower follower) { clientSizeFollower = follower; }

void followClientSize(int clientWidth, int clientHeight)
{
    if (clientSizeFollower)
        clientSizeFollower(clientWidth, clientHeight);
}
