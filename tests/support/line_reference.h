// Offers the line tests (and the dispatch tests that draw the line models) a
// slow reference of the three line rasterizers: the plain line as one run per
// row in 16.16, and the depth-tested lines pixel by pixel with every attribute
// in 8.8; a canvas with the integer far depth; random line ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "raster/lines.h"
#include "canvas.h"
#include "compare.h"

namespace support {


// One horizontal run: min..max-1, or the single pixel when both ends agree.
inline void refRun(std::vector<uint32_t>& target, int stride, int xa, int xb, int y, uint32_t colour)
{
    if (xa == xb) {
        target[size_t(y * stride + xa)] = colour;
        return;
    }
    for (int x = std::min(xa, xb); x < std::max(xa, xb); ++x)
        target[size_t(y * stride + x)] = colour;
}

// One run per row with x in 16.16 from half a pixel in; 32-bit arithmetic.
inline void refDrawLine(std::vector<uint32_t>& target, int stride, int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (y0 == y1) {
        refRun(target, stride, x0, x1, y0, colour);
        return;
    }
    const int xb = y0 > y1 ? x0 : x1, yb = y0 > y1 ? y0 : y1;
    const int xt = y0 > y1 ? x1 : x0, yt = y0 > y1 ? y1 : y0;
    const int32_t rows = yb - yt + 1;
    const int32_t step = ((xb - xt) * 65536) / rows;
    int32_t acc = xt * 65536 + 0x7FFF;
    for (int y = yt; y <= yb; ++y) {
        const int32_t next = acc + step;
        refRun(target, stride, acc >> 16, next >> 16, y, colour);
        acc = next;
    }
}

// The depth-tested traversal: rejection, the four cases in order, n pixels from
// P, the minor axis and every attribute in 8.8, strictly nearer wins.
template <int K, class Pixel>
inline void refDepthLine(LineVertex p, LineVertex q, std::vector<int32_t> pa, std::vector<int32_t> qa, int w, int h,
                  std::vector<uint32_t>& frame, std::vector<int32_t>& depth, Pixel&& pixel)
{
    if (p.x < 0 || p.y < 0 || q.x < 0 || q.y < 0 || p.x > w - 1 || q.x > w - 1 || p.y > h - 1 || q.y > h - 1)
        return;
    const auto swapEnds = [&] {
        std::swap(p, q);
        std::swap(pa, qa);
    };
    int n = 0;
    std::vector<std::pair<int, int>> pixels;
    if (p.x == q.x) {
        if (q.y < p.y)
            swapEnds();
        n = q.y - p.y;
        for (int i = 0; i < n; ++i)
            pixels.push_back({p.x, p.y + i});
    } else if (p.y == q.y) {
        if (q.x < p.x)
            swapEnds();
        n = q.x - p.x;
        for (int i = 0; i < n; ++i)
            pixels.push_back({p.x + i, p.y});
    } else {
        const int dx = std::abs(p.x - q.x), dy = std::abs(p.y - q.y);
        if (dx == dy) {
            if (q.x < p.x)
                swapEnds();
            n = dx;
            for (int i = 0; i < n; ++i)
                pixels.push_back({p.x + i, q.y > p.y ? p.y + i : p.y - i});
        } else if (dx < dy) {
            if (q.y < p.y)
                swapEnds();
            n = dy;
            const int32_t xs = ((q.x - p.x) * 256) / n;
            for (int i = 0; i < n; ++i)
                pixels.push_back({(p.x * 256 + i * xs) >> 8, p.y + i});
        } else {
            if (q.x < p.x)
                swapEnds();
            n = dx;
            const int32_t ys = ((q.y - p.y) * 256) / n;
            for (int i = 0; i < n; ++i)
                pixels.push_back({p.x + i, (p.y * 256 + i * ys) >> 8});
        }
    }
    if (n == 0)
        return;
    int32_t dAcc = p.depth * 256;
    const int32_t dStep = ((q.depth - p.depth) * 256) / n;
    int32_t acc[K], step[K];
    for (int k = 0; k < K; ++k) {
        acc[k] = pa[size_t(k)] * 256;
        step[k] = ((qa[size_t(k)] - pa[size_t(k)]) * 256) / n;
    }
    for (const auto& [x, y] : pixels) {
        const size_t i = size_t(y * w + x);
        if (depth[i] > dAcc) {
            depth[i] = dAcc;
            frame[i] = pixel(acc);
        }
        dAcc += dStep;
        for (int k = 0; k < K; ++k)
            acc[k] += step[k];
    }
}

inline void refShadedLine(const LineVertex& p, const LineVertex& q, int w, int h, std::vector<uint32_t>& frame,
                   std::vector<int32_t>& depth)
{
    refDepthLine<3>(p, q, {p.colour[0], p.colour[1], p.colour[2]}, {q.colour[0], q.colour[1], q.colour[2]}, w, h,
                    frame, depth, [](const int32_t* a) {
                        uint32_t out = 0;
                        for (int k = 0; k < 3; ++k)
                            out |= uint32_t(std::clamp(a[k] >> 8, 0, 255)) << (8 * k);
                        return out;
                    });
}

inline void refTexturedLine(const LineVertex& p, const LineVertex& q, const uint32_t* map, int w, int h,
                     std::vector<uint32_t>& frame, std::vector<int32_t>& depth)
{
    refDepthLine<2>(p, q, {p.u, p.v}, {q.u, q.v}, w, h, frame, depth, [map](const int32_t* a) {
        const int64_t index = int64_t(a[1] >> 8) * 512 + (a[0] >> 8);
        return map[size_t(((index % 262144) + 262144) % 262144)];
    });
}

struct LineCanvas : Canvas {
    LineCanvas(int width, int height) : Canvas(width, height, 0, 0x13880000) {}
    RasterTarget target() { return whole(); }
};

inline LineVertex randomLineEnd(Rng& rng, int w, int h)
{
    LineVertex e;
    e.x = int16_t(rng.range(-1, w));
    e.y = int16_t(rng.range(-1, h));
    e.depth = int16_t(rng.range(0, 3) == 0 ? rng.range(-32768, 32767) : rng.range(-300, 300));
    for (uint16_t& c : e.colour)
        c = uint16_t(rng.range(0, 255));
    e.u = int16_t(rng.range(0, 4) == 0 ? rng.range(-32768, 32767) : rng.range(-20, 530));
    e.v = int16_t(rng.range(0, 4) == 0 ? rng.range(-32768, 32767) : rng.range(-20, 530));
    return e;
}


}  // namespace support
