// Panel drawing and the small 2-D primitives built on the line primitive.
#include "panel/panel_draw.h"

#include <cstring>

#include "platform/common/font.h"
#include "core/convert.h"
#include "core/screen.h"
#include "platform/platform.h"
#include "raster/lines.h"

void presentPanel()
{
    platform::presentPixels(screen.panelBitmap, panelWidth, panelHeight, panelWidth,
                            screen.screenWidth - panelWidth, 0);
}

void drawText(int x, int y, const char* text, uint32_t* target, int pitch)
{
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c, x += 8) {
        for (int r = 0; r < 16; ++r) {
            const uint8_t bits = glyphRow(*c, r);
            uint32_t* row = target + (y + r) * pitch + x;
            for (int i = 0; i < 8; ++i)
                if (!(bits & (1u << i)))
                    row[i] = panelTextColour;
        }
    }
}

void drawRectangle(int x1, int y1, int x2, int y2)
{
    DrawLine(x2, y2, x1, y2);
    DrawLine(x2, y2, x2, y1);
    DrawLine(x2, y1, x1, y1);
    DrawLine(x1, y2, x1, y1);
}

void drawPanel()
{
    std::memset(screen.panelBitmap, 0, size_t(panelWidth) * panelHeight * 4);
    setLineTarget(screen.panelBitmap, panelWidth, panelHeight);
    lineColour = 0x0000FF00;
    for (const Button* b = buttonTable; b->pressed != 0xFFFF; ++b) {
        drawRectangle(b->x1, b->y1, b->x2, b->y2);
        drawText(b->x1 + 3, b->y1, b->label, screen.panelBitmap, panelWidth);
        if (const char* state = stateLabelOf(*b))
            drawText(b->x1 + 93, b->y1, state, screen.panelBitmap, panelWidth);
    }
    presentPanel();
}

void drawPressedButton(const Button& button)
{
    setLineTarget(screen.panelBitmap, panelWidth, panelHeight);
    lineColour = 0x0000FF00;
    drawRectangle(button.x1 + 2, button.y1 + 2, button.x2 - 2, button.y2 - 2);
    presentPanel();
}

void drawMarker(float x, float y, uint32_t id, int xLimit, int yLimit)
{
    const int32_t cx = roundToInt(x), cy = roundToInt(y);
    if (cx <= 4 || cy <= 4 || cy >= yLimit || cx >= xLimit)
        return;
    const int w = screen.renderWidth;
    auto* pick = reinterpret_cast<uint32_t*>(screen.pickBuffer);
    for (int row = cy - 3; row <= cy + 2; ++row) {
        for (int col = cx - 3; col <= cx + 2; ++col) {
            const size_t i = size_t(row) * w + col;
            screen.frameBuffer[i] = markerColour;
            pick[i] = id;
        }
    }
}
