// The plain line primitive (one horizontal run per row, x stepped in 16.16) and
// the depth-tested lines of the wireframe models: a major axis stepped one pixel
// at a time, the minor axis, depth and attributes in 8.8. Every line is drawn
// whole or rejected; the bounds checks keep every write inside the target.
#include "raster/raster.h"

#include <cstddef>

#include "core/convert.h"

LineTarget lineTarget;

namespace {

bool insideLineTarget(int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && uint32_t(x) < lineTarget.stride && uint32_t(y) < lineTarget.rows;
}

// Depth, minor axis and attributes: value x 256 in a signed 32-bit integer (8.8).
// Corner values are 16-bit, so an 8.8 value is below 2^24 in magnitude and an
// accumulator, which stays between its two ends, cannot overflow.
constexpr int lineFracBits = 8;
constexpr int32_t lineUnit = 1 << lineFracBits;
static_assert(int64_t(65535) * lineUnit < (int64_t(1) << 31));

// K attribute values per end, stepped alongside the depth.
template <int K>
struct LineValues {
    int32_t depth = 0;
    int32_t value[K] = {};
};

// Per-pixel step over n >= 1 pixels: the exact difference (formed in 16 bits it
// would wrap for ends more than 32767 apart) x 256 / n, rounding toward zero.
inline int32_t lineStep(int32_t from, int32_t to, int32_t n)
{
    return (to - from) * lineUnit / n;
}

// The shared traversal from p towards q (q not drawn), a and b the ends' K
// attribute values, which travel with their end; pixel(accumulators) gives the
// colour from the 8.8 accumulators.
template <int K, class Pixel>
void drawDepthLine(LineVertex p, LineVertex q, LineValues<K> a, LineValues<K> b, const RasterTarget& t,
                   const Pixel& pixel)
{
    if (!t.frame || !t.depth)
        return;
    const auto inside = [&t](const LineVertex& e) { return e.x >= 0 && e.y >= 0 && e.x < t.width && e.y < t.height; };
    if (!inside(p) || !inside(q))
        return;
    const auto exchange = [&] {
        const LineVertex e = p;
        p = q;
        q = e;
        const LineValues<K> v = a;
        a = b;
        b = v;
    };
    // Position in 8.8 on both axes: the major axis steps by a whole pixel.
    int32_t xStep = 0, yStep = 0, n = 0;
    if (p.x == q.x) {
        if (p.y > q.y)
            exchange();
        n = q.y - p.y;
        yStep = lineUnit;
    } else if (p.y == q.y) {
        if (p.x > q.x)
            exchange();
        n = q.x - p.x;
        xStep = lineUnit;
    } else {
        const int32_t dx = p.x > q.x ? p.x - q.x : q.x - p.x;
        const int32_t dy = p.y > q.y ? p.y - q.y : q.y - p.y;
        if (dx == dy) {
            if (p.x > q.x)
                exchange();
            n = dx;
            xStep = lineUnit;
            yStep = q.y > p.y ? lineUnit : -lineUnit;
        } else if (dx < dy) {
            if (p.y > q.y)
                exchange();
            n = dy;
            xStep = lineStep(p.x, q.x, n);
            yStep = lineUnit;
        } else {
            if (p.x > q.x)
                exchange();
            n = dx;
            xStep = lineUnit;
            yStep = lineStep(p.y, q.y, n);
        }
    }
    if (n == 0)
        return;  // both ends on one pixel

    // The minor axis is rounded down and stays between the ends, so every pixel is
    // inside the target.
    int32_t x = p.x * lineUnit, y = p.y * lineUnit;
    LineValues<K> acc, step;
    acc.depth = p.depth * lineUnit;
    step.depth = lineStep(p.depth, q.depth, n);
    for (int k = 0; k < K; ++k) {
        acc.value[k] = a.value[k] * lineUnit;
        step.value[k] = lineStep(a.value[k], b.value[k], n);
    }
    uint32_t* const frame = t.frame;
    int32_t* const depth = t.depth;
    const ptrdiff_t width = t.width;
    // A strip draws the line's pixels in its rows only, walked as the whole line.
    const int32_t firstRow = t.stripYmin, endRow = t.stripYmax;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t row = y >> lineFracBits;
        const ptrdiff_t at = ptrdiff_t(row) * width + (x >> lineFracBits);
        // Strictly nearer wins; the accumulators advance for every pixel.
        if (row >= firstRow && row < endRow && depth[at] > acc.depth) {
            depth[at] = acc.depth;
            frame[at] = pixel(acc);
        }
        x += xStep;
        y += yStep;
        acc.depth += step.depth;
        for (int k = 0; k < K; ++k)
            acc.value[k] += step.value[k];
    }
}

}  // namespace

void DrawHorizontalRun(int32_t xa, int32_t xb, int32_t y)
{
    if (!lineTarget.pixels || !insideLineTarget(xa, y) || !insideLineTarget(xb, y))
        return;
    uint32_t* row = lineTarget.pixels + ptrdiff_t(y) * lineTarget.stride;
    const uint32_t colour = lineTarget.colour;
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
    DrawLineInRows(x0, y0, x1, y1, 0, INT32_MAX);
}

void DrawLineInRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t firstRow, int32_t endRow)
{
    if (!lineTarget.pixels || !insideLineTarget(x0, y0) || !insideLineTarget(x1, y1))
        return;
    if (y0 == y1) {
        if (y0 >= firstRow && y0 < endRow)
            DrawHorizontalRun(x0, x1, y0);
        return;
    }
    const bool firstLower = y0 > y1;
    const int32_t xb = firstLower ? x0 : x1, yb = firstLower ? y0 : y1;
    const int32_t xt = firstLower ? x1 : x0, yt = firstLower ? y1 : y0;
    const int32_t rows = yb - yt + 1;
    // 16.16 in 64 bits: the same as 32 bits for every column below 32768, and no
    // overflow on wider targets. Every run lies between xt and xb.
    const int64_t step = int64_t(xb - xt) * 65536 / rows;  // toward zero
    int64_t acc = int64_t(xt) * 65536 + 0x7FFF;            // half a pixel in
    // Rows above the strip advance the position as row-by-row steps would.
    const int32_t from = yt > firstRow ? yt : firstRow, last = yb < endRow - 1 ? yb : endRow - 1;
    if (from > yt)
        acc += step * (from - yt);
    for (int32_t y = from; y <= last; ++y) {
        const int64_t next = acc + step;
        DrawHorizontalRun(int32_t(acc >> 16), int32_t(next >> 16), y);
        acc = next;
    }
}

void DrawShadedLine(const LineVertex& p, const LineVertex& q, const RasterTarget& target)
{
    LineValues<3> a, b;
    for (int k = 0; k < 3; ++k) {
        a.value[k] = p.colour[k];
        b.value[k] = q.colour[k];
    }
    drawDepthLine<3>(p, q, a, b, target, [](const LineValues<3>& v) {
        return uint32_t(clampByte(v.value[0] >> lineFracBits)) | uint32_t(clampByte(v.value[1] >> lineFracBits)) << 8 |
               uint32_t(clampByte(v.value[2] >> lineFracBits)) << 16;
    });
}

void DrawTexturedLine(const LineVertex& p, const LineVertex& q, const uint32_t* map, const RasterTarget& target)
{
    if (!map)
        return;
    LineValues<2> a, b;
    a.value[0] = p.u;
    a.value[1] = p.v;
    b.value[0] = q.u;
    b.value[1] = q.v;
    drawDepthLine<2>(p, q, a, b, target, [map](const LineValues<2>& v) {
        // Unsigned, so the index wraps into the map for any coordinate.
        const uint32_t column = uint32_t(v.value[0] >> lineFracBits), row = uint32_t(v.value[1] >> lineFracBits);
        return map[(row * mapSize + column) % uint32_t(mapCells)];
    });
}
