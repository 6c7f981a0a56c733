// The plain line primitive: one horizontal run per row, x stepped in 16.16.
#include "raster/lines.h"

uint32_t* lineTarget = nullptr;
uint32_t lineStride = 0;
uint32_t lineColour = 0x0000FF00;

void DrawHorizontalRun(int32_t xa, int32_t xb, int32_t y)
{
    uint32_t* row = lineTarget + int64_t(y) * lineStride;
    const uint32_t colour = lineColour;
    if (xa == xb) {
        row[xa] = colour;
        return;
    }
    const int32_t from = xa < xb ? xa : xb, to = xa < xb ? xb : xa;
    for (int32_t x = from; x < to; ++x)
        row[x] = colour;
}

void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (y0 == y1) {
        DrawHorizontalRun(x0, x1, y0);
        return;
    }
    const bool firstLower = y0 > y1;
    const int32_t xb = firstLower ? x0 : x1, yb = firstLower ? y0 : y1;
    const int32_t xt = firstLower ? x1 : x0, yt = firstLower ? y1 : y0;
    const int32_t rows = yb - yt + 1;
    const int32_t step = int32_t(int64_t(xb - xt) * 65536 / rows);  // 16.16, toward zero
    int32_t acc = xt * 65536 + 0x7FFF;                               // 16.16, half a pixel in
    for (int32_t y = yt; y <= yb; ++y) {
        const int32_t next = acc + step;
        DrawHorizontalRun(acc >> 16, next >> 16, y);
        acc = next;
    }
}

// Placeholders until the depth-tested lines are written.
void DrawShadedLine(const LineVertex&, const LineVertex&, const RasterTarget&) {}
void DrawTexturedLine(const LineVertex&, const LineVertex&, const uint32_t*, const RasterTarget&) {}
