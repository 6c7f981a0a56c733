// Screen metrics, the client-area layout and the pixel buffers every other part
// draws into. Sized at start-up from the display or the window's client area,
// and again whenever the window changes size.
//
// The render area has one client pixel per frame pixel. Everything else (title
// strip, panel, profile editor, chooser, questions, status line) is drawn in
// its own pixels at the sizes below and shown blown up by the interface scale:
// each of its pixels covers scale x scale client pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// Client-area layout constants, in interface pixels (client pixels at scale 1).
constexpr int titleHeight = 30;     // title strip above the render area
constexpr int panelWidth = 400;
constexpr int panelHeight = 250;
constexpr int profileSize = 400;    // shown part of the profile editor image
constexpr int profileImageHeight = 430;
// Below these a window's client area is laid out as if it were this large and
// shows the top-left part: room for the model's name in the title strip, and
// for the profile editor below the panel.
constexpr int minimumClientWidth = panelWidth + 300;
constexpr int minimumClientHeight = panelHeight + profileSize;
constexpr int largestInterfaceScale = 4;
// What the layout paints where nothing else is drawn.
constexpr uint32_t layoutBackground = 0;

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
    // Layout in client pixels.
    uint8_t scale = 1;                          // interface scale, 1 .. largestInterfaceScale
    uint16_t clientWidth = 0, clientHeight = 0; // the client area: at least screenWidth x (screenHeight + renderTop)
    int16_t renderTop = 0;                      // titleHeight x scale: the render area's first row
    int16_t panelX = 0;                         // screenWidth - panelWidth x scale: panel and profile editor
    int16_t profileY = 0;                       // screenHeight - 500 x scale, never over the panel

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

// The start-up screen: metrics from the display size (rounded down to even) at
// the interface scale, the buffers and the bitmap descriptions. The client area
// is screenWidth x (screenHeight + titleHeight x scale). False when the display
// leaves no render area or an allocation fails (what was allocated is released
// again).
bool initScreen(int displayWidth, int displayHeight, int scale = 1);
// The screen for a window's client area of the given size: the display it
// stands for is the client area without the title strip. The client area keeps
// its size, odd or not. False, with the screen as it was, when that leaves no
// render area or an allocation fails; otherwise every buffer is new (zero) and
// the old ones are released.
bool resizeScreen(int clientWidth, int clientHeight, int scale);
void releaseScreen();

// A client coordinate as a pixel of an interface part whose first client pixel
// is origin: the offset divided by the scale, rounded down.
int interfaceOffset(int client, int origin);

// What runs when the window's client area changes size: set by whoever owns
// the window, taken by the main loop and by the modal loops (chooser,
// questions) from their resize messages. Nothing happens before one is set.
using ClientSizeFollower = void (*)(int clientWidth, int clientHeight);
void setClientSizeFollower(ClientSizeFollower follower);
void followClientSize(int clientWidth, int clientHeight);
// Changes whenever the buffers are released or made again.
uint64_t screenGeneration();

size_t pickBufferBytes();
