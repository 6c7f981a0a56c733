// Small 2-D shapes: text in the panel font, outlined rectangles on the line
// primitive, and the marker squares that also go into the pick buffer.
#include "raster/shapes.h"

#include <algorithm>

#include "core/convert.h"
#include "core/screen.h"
#include "platform/common/font.h"
#include "raster/lines.h"

void drawText(int x, int y, const char* text, uint32_t* target, int pitch)
{
    // Read as unsigned so that byte values above 127 stay positive for glyphRow.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c, x += 8) {
        for (int r = 0; r < 16; ++r) {
            const uint8_t bits = glyphRow(*c, r);
            uint32_t* row = target + (y + r) * pitch + x;
            // A clear bit is ink, with bit 0 leftmost; set bits leave the target's pixel as it
            // was.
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

// cx and cy are set even on false. A centre of 5 starts the square at 2, but one at xLimit - 1
// reaches column xLimit + 1, so both limits must leave two pixels of room.
bool markerCentre(float x, float y, int xLimit, int yLimit, int32_t& cx, int32_t& cy)
{
    cx = roundToInt(x);
    cy = roundToInt(y);
    return !(cx <= 4 || cy <= 4 || cy >= yLimit || cx >= xLimit);
}

void drawMarkerRows(int32_t cx, int32_t cy, uint32_t id, int r0, int r1)
{
    const int w = screen.renderWidth;
    auto* pick = reinterpret_cast<uint32_t*>(screen.pickBuffer);
    // Only rows are clipped, so bands can share a marker: for cy = 10, r1 = 9 ends at row 8 and r0
    // = 9 resumes there.
    for (int row = std::max(cy - 3, r0); row <= std::min(cy + 2, r1 - 1); ++row) {
        for (int col = cx - 3; col <= cx + 2; ++col) {
            const size_t i = size_t(row) * w + col;
            screen.frameBuffer[i] = markerColour;
            pick[i] = id;
        }
    }
}

void drawMarker(float x, float y, uint32_t id, int xLimit, int yLimit)
{
    int32_t cx, cy;
    // The end row is exclusive, so cy + 3 keeps all six rows.
    if (markerCentre(x, y, xLimit, yLimit, cx, cy))
        drawMarkerRows(cx, cy, id, cy - 3, cy + 3);
}

