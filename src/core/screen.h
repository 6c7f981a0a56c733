// Screen metrics, the client-area layout and the pixel buffers every other part
// draws into. Sized once at start-up from the display and never changed.
#pragma once

#include <cstddef>
#include <cstdint>

// Client-area layout constants.
constexpr int titleHeight = 30;     // title strip above the render area
constexpr int panelWidth = 400;
constexpr int panelHeight = 250;
constexpr int profileSize = 400;    // shown part of the profile editor image
constexpr int profileImageHeight = 430;

constexpr uint32_t integerDepthFar = 0x13880000;  // integer ZBuffer fill
constexpr uint32_t floatDepthFarBits = 0x45BB80CD; // 6000.1f

struct ScreenState {
    // Metrics.
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint16_t renderWidth = 0;
    uint16_t renderHeight = 0;
    int32_t centreX = 0;
    int32_t centreY = 0;
    // Derived limits.
    float outlineMaxX = 0, outlineMaxY = 0;     // renderWidth - 3, renderHeight - 3
    int16_t dragMaxX = 0, dragMaxY = 0;         // renderWidth - 6, renderHeight - 6
    float areaStartMaxX = 0, areaStartMaxY = 0; // renderWidth - 7, renderHeight - 7

    // Buffers (zero-filled, 64-byte aligned).
    uint32_t* frameBuffer = nullptr;   // renderWidth x renderHeight
    // The previous frame while a motion-blur pass on several threads reads it;
    // swapped with frameBuffer for each such pass.
    uint32_t* spareFrameBuffer = nullptr;
    int32_t* zBuffer = nullptr;        // renderWidth x renderHeight (int or float bits)
    uint8_t* pickBuffer = nullptr;     // renderWidth x renderHeight x 4 + 65536 bytes
    uint8_t* shadowMask = nullptr;     // renderWidth x renderHeight
    uint32_t* panelBitmap = nullptr;   // 400 x 250
};

extern ScreenState screen;

// Device-independent bitmap description of a presented buffer.
struct BitmapDescription {
    uint32_t headerSize;
    int32_t width;
    int32_t height;   // negative: rows top-down
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
};
extern BitmapDescription renderDescription, panelDescription, profileDescription;

// The start-up screen: metrics from the display size (rounded down to even),
// the buffers and the bitmap descriptions. False when an allocation fails (what
// was allocated is released again).
bool initScreen(int displayWidth, int displayHeight);
void releaseScreen();
// Changes whenever the buffers are released or made again.
uint64_t screenGeneration();

size_t pickBufferBytes();
