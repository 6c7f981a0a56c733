// Offers the per-pixel models' tests (Phong, glass, bilinear Phong, and the
// dispatch and frame tests that draw them) a slow reference of the per-pixel
// scan: one pixel at a time, each value stepped on its own, in a w x h area cut
// into quadrants; the three models drawn through it; and random inputs.
//
// Where the code does something on purpose that a plain walk would not, the
// reference does the same: exact corner differences rather than 16-bit wrapped
// ones, the exact reciprocal square root.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "maps/light_sources.h"
#include "raster/internal/bilinear_phong.h"
#include "raster/internal/glass.h"
#include "raster/internal/phong.h"
#include "canvas.h"
#include "compare.h"

namespace support {

struct Region {
    int ymin, ymax, xmin, xmax;
};

// The quadrants of a w x h area, worker 0 to 3.
inline std::vector<Region> quadrants(int w, int h)
{
    std::vector<Region> r;
    for (int k = 0; k < 4; ++k)
        r.push_back(Region{(k / 2) * (h / 2), (k / 2) * (h / 2) + h / 2, (k % 2) * (w / 2), (k % 2) * (w / 2) + w / 2});
    return r;
}

// Values carried down an edge and along a span of the per-pixel models.
struct PixelValues {
    float depth = 0;
    float n[3] = {0, 0, 0};
    float u = 0, v = 0;
};

struct PixelEdge {
    int32_t x = 0;  // x 1024
    PixelValues val;
};

inline PixelValues cornerValues(const TriangleVertex& c)
{
    PixelValues p;
    p.depth = c.floatDepth;
    p.n[0] = c.normal.x;
    p.n[1] = c.normal.y;
    p.n[2] = c.normal.z;
    p.u = float(uint16_t(c.tex.u));  // zero-extended
    p.v = float(uint16_t(c.tex.v));
    return p;
}

// (b - a) / n lane by lane, single precision.
inline PixelValues valueSteps(const PixelValues& a, const PixelValues& b, float n)
{
    PixelValues s;
    s.depth = (b.depth - a.depth) / n;
    for (int k = 0; k < 3; ++k)
        s.n[k] = (b.n[k] - a.n[k]) / n;
    s.u = (b.u - a.u) / n;
    s.v = (b.v - a.v) / n;
    return s;
}

inline void addValues(PixelValues& a, const PixelValues& s)
{
    a.depth += s.depth;
    for (int k = 0; k < 3; ++k)
        a.n[k] += s.n[k];
    a.u += s.u;
    a.v += s.v;
}

// a + k x s lane by lane.
inline PixelValues advanceBy(const PixelValues& a, float k, const PixelValues& s)
{
    PixelValues r;
    r.depth = a.depth + k * s.depth;
    for (int i = 0; i < 3; ++i)
        r.n[i] = a.n[i] + k * s.n[i];
    r.u = a.u + k * s.u;
    r.v = a.v + k * s.v;
    return r;
}

// One row: clipped to the region's rows, nothing when both ends agree, ends
// ordered, nothing when wholly outside the region's columns, steps over
// n = xr - xl, a left clip by xmin - xl steps at once, the right end clamped,
// then pixel(x, y, values) left to right with the values stepped after each.
template <class Pixel>
inline void refPixelSpan(int y, int x1, int x2, const PixelValues& v1, const PixelValues& v2, const Region& r, Pixel&& pixel)
{
    if (y < r.ymin || y >= r.ymax)
        return;
    if (x1 == x2)
        return;
    int xl = x1, xr = x2;
    PixelValues l = v1, rv = v2;
    if (x2 < x1) {
        xl = x2;
        xr = x1;
        l = v2;
        rv = v1;
    }
    if (xl >= r.xmax || xr <= r.xmin)
        return;
    const PixelValues step = valueSteps(l, rv, float(xr - xl));
    PixelValues cur = l;
    if (xl < r.xmin) {
        cur = advanceBy(l, float(r.xmin - xl), step);
        xl = r.xmin;
    }
    if (xr > r.xmax)
        xr = r.xmax;
    for (int x = xl; x < xr; ++x) {
        pixel(x, y, cur);
        addValues(cur, step);
    }
}

// Region rejection, edges in x 1024 (truncating), the upper and the lower part
// with the long edge carried on and the short edge restarted at the middle corner.
template <class Pixel>
inline void refPixelTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const Region& r,
                      Pixel&& pixel)
{
    const std::array<const TriangleVertex*, 3> rows = rowOrder(v0, v1, v2);
    const TriangleVertex *a = rows[0], *b = rows[1], *c = rows[2];
    bool inside = false;
    for (const TriangleVertex* p : {a, b, c})
        inside = inside || (r.ymin < p->y && p->y <= r.ymax) || (r.xmin < p->x && p->x <= r.xmax);
    if (!inside)
        return;
    const auto steps = [](const TriangleVertex& up, const TriangleVertex& low) {
        PixelEdge s;
        const int n = low.y - up.y;
        if (n == 0)
            return s;
        s.x = (int32_t(low.x) - int32_t(up.x)) * 1024 / n;
        s.val = valueSteps(cornerValues(up), cornerValues(low), float(n));
        return s;
    };
    const PixelEdge longStep = steps(*a, *c), upperStep = steps(*a, *b), lowerStep = steps(*b, *c);
    PixelEdge longEdge{int32_t(a->x) * 1024, cornerValues(*a)};
    PixelEdge shortEdge = longEdge;
    for (int y = a->y; y < b->y; ++y) {
        refPixelSpan(y, longEdge.x >> 10, shortEdge.x >> 10, longEdge.val, shortEdge.val, r, pixel);
        longEdge.x += longStep.x;
        addValues(longEdge.val, longStep.val);
        shortEdge.x += upperStep.x;
        addValues(shortEdge.val, upperStep.val);
    }
    shortEdge = PixelEdge{int32_t(b->x) * 1024, cornerValues(*b)};
    for (int y = b->y; y < c->y; ++y) {
        refPixelSpan(y, longEdge.x >> 10, shortEdge.x >> 10, longEdge.val, shortEdge.val, r, pixel);
        longEdge.x += longStep.x;
        addValues(longEdge.val, longStep.val);
        shortEdge.x += lowerStep.x;
        addValues(shortEdge.val, lowerStep.val);
    }


}

// ---- The three per-pixel models over a float depth buffer

// Depth as float bits.
struct PixelCanvas : Canvas {
    PixelCanvas(int width, int height) : Canvas(width, height, 0, 0) {}
    RasterTarget target(const Region& r) { return region(r.ymin, r.ymax, r.xmin, r.xmax); }
};

// The colour of each pixel comes from the model's one-pixel function, which its
// own tests pin to worked values; what is checked here is which pixels are
// drawn, with which interpolated normal and depth, in which order.
inline void refPhongTriangle(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const PixelLight* lights,
                      const Region& r, PixelCanvas& cv)
{
    refPixelTriangle(a, b, c, r, [&](int x, int y, const PixelValues& p) {
        const size_t i = size_t(y * cv.width + x);
        if (p.depth < bitsFloat(cv.depth[i])) {
            cv.depth[i] = floatBits(p.depth);
            cv.frame[i] = phongPixelColour(p.n[0], p.n[1], p.n[2], lights);
        }
    });
}

inline void refGlassTriangle(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const PixelLight* lights,
                      const Region& r, PixelCanvas& cv)
{
    refPixelTriangle(a, b, c, r, [&](int x, int y, const PixelValues& p) {
        const size_t i = size_t(y * cv.width + x);
        const uint32_t add = glassPixelColour(p.n[0], p.n[1], p.n[2], lights);
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            const uint32_t s = ((cv.frame[i] >> (8 * k)) & 0xFF) + ((add >> (8 * k)) & 0xFF);
            out |= std::min(s, 255u) << (8 * k);
        }
        cv.frame[i] = out;
    });
}

inline void refBilinearTriangle(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const Vec3& light,
                         const uint32_t* texture, const Region& r, PixelCanvas& cv)
{
    refPixelTriangle(a, b, c, r, [&](int x, int y, const PixelValues& p) {
        const size_t i = size_t(y * cv.width + x);
        if (p.depth < bitsFloat(cv.depth[i])) {
            cv.depth[i] = floatBits(p.depth);
            cv.frame[i] = bilinearPhongPixel(Vec3{p.n[0], p.n[1], p.n[2]}, p.u, p.v, light, texture);
        }
    });
}

// The pixel lights as start-up leaves them.
struct StartLights {
    PixelLight l[3];
    StartLights()
    {
        resetLights();
        normalizePixelLights();
        std::memcpy(l, pixelLights, sizeof l);
        resetLights();
    }
};

// Random lights of the same form (for coverage beyond the fixed table).
inline void randomPixelLights(Rng& rng, PixelLight out[3])
{
    for (int i = 0; i < 3; ++i) {
        Vec4 d{rng.real(-1, 1), rng.real(-1, 1), rng.real(-1.5f, 0.2f), 0};
        vec4Normalize(d);
        out[i].direction = d;
        const auto colour = [&](int hi) {
            return Vec4{float(rng.range(0, hi)), float(rng.range(0, hi)), float(rng.range(0, hi)), 0};
        };
        out[i].diffuse = colour(255);
        out[i].ambient = colour(80);
        out[i].specular = colour(255);
    }
}

inline Vec3 randomNormal(Rng& rng)
{
    for (;;) {
        Vec3 n{rng.real(-1, 1), rng.real(-1, 1), rng.real(-1, 1)};
        if (n.x * n.x + n.y * n.y + n.z * n.z > 0.1f)
            return n;
    }
}

// Corners around a 64 x 48 area: mostly near it, some far off, some on shared rows.
inline TriangleVertex randomCorner(Rng& rng, int w, int h)
{
    TriangleVertex v;
    const int kind = rng.range(0, 19);
    if (kind == 0) {
        v.x = int16_t(rng.range(-3000, 3000));
        v.y = int16_t(rng.range(-3000, 3000));
    } else if (kind == 1) {
        v.x = int16_t(rng.range(-32768, 32767));
        v.y = int16_t(rng.range(-200, 200));
    } else {
        v.x = int16_t(rng.range(-12, w + 12));
        v.y = int16_t(rng.range(-12, h + 12));
    }
    v.floatDepth = rng.real(-50, 150);
    v.normal = randomNormal(rng);
    v.tex.u = int16_t(rng.range(0, 9) == 0 ? rng.range(-32768, 32767) : rng.range(0, 600));
    v.tex.v = int16_t(rng.range(0, 9) == 0 ? rng.range(-32768, 32767) : rng.range(0, 600));
    return v;
}

inline void randomFloatDepths(Rng& rng, std::vector<int32_t>& depth)
{
    for (int32_t& d : depth)
        d = floatBits(rng.range(0, 3) == 0 ? 6000.1f : rng.real(0, 120));
}



}  // namespace support
