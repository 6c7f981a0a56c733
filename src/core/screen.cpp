// Owns the screen metrics and the pixel buffers.
#include "core/screen.h"

#include "platform/platform.h"

ScreenState screen;
BitmapDescription renderDescription, panelDescription, profileDescription;

namespace {
// Advanced whenever the buffers are released, so whoever remembers their
// contents knows they are new.
uint64_t generation = 0;
}  // namespace

namespace {
BitmapDescription describe(int width, int height)
{
    return BitmapDescription{40, width, -height, 1, 32, 0};
}
}  // namespace

size_t pickBufferBytes()
{
    return size_t(screen.renderWidth) * screen.renderHeight * 4 + 65536;
}

bool initScreen(int displayWidth, int displayHeight)
{
    releaseScreen();
    // Smaller displays leave no render area beside the panel.
    if (displayWidth < panelWidth + 2 || displayHeight < 102 || displayWidth > 32766 || displayHeight > 32766)
        return false;
    ScreenState s;
    s.screenWidth = uint16_t(displayWidth & ~1);
    s.screenHeight = uint16_t(displayHeight & ~1);
    s.renderWidth = uint16_t(s.screenWidth - panelWidth);
    s.renderHeight = uint16_t(s.screenHeight - 100);
    s.centreX = s.renderWidth / 2;
    s.centreY = s.renderHeight / 2;
    s.outlineMaxX = float(s.renderWidth - 3);
    s.outlineMaxY = float(s.renderHeight - 3);
    s.dragMaxX = int16_t(s.renderWidth - 6);
    s.dragMaxY = int16_t(s.renderHeight - 6);
    s.areaStartMaxX = float(s.renderWidth - 7);
    s.areaStartMaxY = float(s.renderHeight - 7);
    screen = s;

    const size_t pixels = size_t(s.renderWidth) * s.renderHeight;
    screen.frameBuffer = static_cast<uint32_t*>(platform::allocateZeroed(pixels * 4));
    screen.spareFrameBuffer = static_cast<uint32_t*>(platform::allocateZeroed(pixels * 4));
    screen.zBuffer = static_cast<int32_t*>(platform::allocateZeroed(pixels * 4));
    screen.pickBuffer = static_cast<uint8_t*>(platform::allocateZeroed(pickBufferBytes()));
    screen.shadowMask = static_cast<uint8_t*>(platform::allocateZeroed(pixels));
    screen.panelBitmap = static_cast<uint32_t*>(platform::allocateZeroed(size_t(panelWidth) * panelHeight * 4));
    if (!screen.frameBuffer || !screen.spareFrameBuffer || !screen.zBuffer || !screen.pickBuffer ||
        !screen.shadowMask || !screen.panelBitmap) {
        releaseScreen();
        return false;
    }
    renderDescription = describe(s.renderWidth, s.renderHeight);
    panelDescription = describe(panelWidth, panelHeight);
    profileDescription = describe(profileSize, profileImageHeight);
    return true;
}

uint64_t screenGeneration() { return generation; }

void releaseScreen()
{
    ++generation;
    platform::releaseAndClear(screen.frameBuffer);
    platform::releaseAndClear(screen.spareFrameBuffer);
    platform::releaseAndClear(screen.zBuffer);
    platform::releaseAndClear(screen.pickBuffer);
    platform::releaseAndClear(screen.shadowMask);
    platform::releaseAndClear(screen.panelBitmap);
}
