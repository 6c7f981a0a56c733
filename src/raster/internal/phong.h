// Per-pixel Phong shading (model 15), and the per-pixel traversal it shares with
// the bilinear (16) and glass (17) models: 10-bit edge x, four float lanes per
// edge (normal x, y, z and the float depth), a region clipped in x and y.
// Leaves out: the lights' values (maps/light_sources) and the dispatch.
#pragma once

#include <cmath>
#include <cstdint>
#include "core/simd.h"

#include "core/types.h"
#include "core/convert.h"
#include "raster/raster.h"
#include "raster/internal/scan.h"

// ---------------------------------------------------------------------------
// The per-pixel traversal

namespace per_pixel {

// Edge x: value x 1024 in a signed 32-bit integer (22.10). A corner x is 16-bit,
// so a corner difference is below 2^16 and its 22.10 form below 2^26; an edge
// accumulator stays between its two corners' 22.10 values.
constexpr int xFracBits = 10;
constexpr int32_t xUnit = 1 << xFracBits;
static_assert(int64_t(65535) * xUnit < (int64_t(1) << 31));

// Four float lanes (per_pixel::Lanes, raster.h) carried down the edges and along
// a span: normal x, y, z and the depth (0 where a model has none). Every lane
// steps with its own float add.
struct EdgeLanes {
    int32_t x = 0;     // 22.10
    Lanes value = {};  // normal x, y, z, depth

    void advance(const EdgeLanes& step)
    {
        x = wrapAdd(x, step.x);
        value += step.value;
    }
};

// The region within its strip, clamped to the buffer: rows ymin..ymax-1,
// columns xmin..xmax-1.
using Window = ScanWindow;

// The target clamped to its buffer; the depth buffer may be absent (glass).
inline Window windowOf(const RasterTarget& target) { return scanWindow(target, false); }

// A region draws a triangle only if some corner has ymin < y <= ymax or some
// corner has xmin < x <= xmax; a triangle whose interior alone crosses the region
// is not drawn there.
bool regionRejects(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c,
                   const RasterTarget& target);

// One row between two edge ends, clipped to the window: `count` pixels from
// column xl, values at xl and their per-pixel step.
struct Span {
    int xl = 0;
    int count = 0;
    Lanes value = {};
    Lanes step = {};
};

// The span rules: row clip, nothing for equal x, ends ordered, steps (R - L) / n
// per lane over n = xr - xl, left clip by xmin - xl steps, right end at xmax.
// False when the row draws nothing. For any record V of lanes with -, + and
// division and product by splatted lanes (one vector, or model 16's two), into
// a span of its xl, count, value and step; inline, as every row of a face of
// a pixel or two sets one up.
template <class V, class S>
inline bool clipSpanOf(const Window& w, int y, int x1, int x2, const V& l1, const V& l2, S& s)
{
    if (y < w.ymin || y >= w.ymax || x1 == x2)
        return false;
    int xl = x1, xr = x2;
    const V* left = &l1;
    const V* right = &l2;
    if (x1 > x2) {
        xl = x2;
        xr = x1;
        left = &l2;
        right = &l1;
    }
    if (xl >= w.xmax || xr <= w.xmin)
        return false;
    s.step = (*right - *left) / Lanes{float(xr - xl), float(xr - xl), float(xr - xl), float(xr - xl)};
    // Left clip: the values start as if walked from the true left end.
    s.value = *left;
    if (xl < w.xmin) {
        const float skip = float(w.xmin - xl);
        s.value = *left + Lanes{skip, skip, skip, skip} * s.step;
        xl = w.xmin;
    }
    if (xr > w.xmax)
        xr = w.xmax;
    s.xl = xl;
    s.count = xr - xl;
    return true;
}

inline bool clipSpan(const Window& w, int y, int x1, int x2, Lanes l1, Lanes l2, Span& span)
{
    return clipSpanOf(w, y, x1, x2, l1, l2, span);
}

// Orders the corners by row, steps the three edges and calls span(y, x1, x2,
// lanes1, lanes2) for every row of the window the triangle covers, x1 and x2 the
// long and the short edge's columns rounded down. Row C.y is never drawn. The
// caller has applied regionRejects (it does not depend on the order).
template <class SpanFn>
void scanTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                  const Window& w, SpanFn&& span);

// ---- Four pixels at a time: lane k of every vector below belongs to pixel k.

using Mask = int32_t __attribute__((vector_size(16)));  // all ones where true
using Words = uint32_t __attribute__((vector_size(16)));

inline Lanes splat(float v) { return Lanes{v, v, v, v}; }

// Four pixels' step records (normal x, y, z, depth each) turned into one vector
// per field.
struct Quad {
    Lanes x, y, z, depth;
};
inline Quad transpose(Lanes s0, Lanes s1, Lanes s2, Lanes s3)
{
    const Lanes t0 = __builtin_shufflevector(s0, s1, 0, 4, 1, 5);  // x0 x1 y0 y1
    const Lanes t1 = __builtin_shufflevector(s2, s3, 0, 4, 1, 5);  // x2 x3 y2 y3
    const Lanes t2 = __builtin_shufflevector(s0, s1, 2, 6, 3, 7);  // z0 z1 d0 d1
    const Lanes t3 = __builtin_shufflevector(s2, s3, 2, 6, 3, 7);  // z2 z3 d2 d3
    return Quad{__builtin_shufflevector(t0, t1, 0, 1, 4, 5), __builtin_shufflevector(t0, t1, 2, 3, 6, 7),
                __builtin_shufflevector(t2, t3, 0, 1, 4, 5), __builtin_shufflevector(t2, t3, 2, 3, 6, 7)};
}

// 1 / sqrt(v) per lane, correctly rounded like reciprocalSqrt.
inline Lanes reciprocalSqrt4(Lanes v)
{
    Lanes root;
#if QUENMARA_SSE2
    root = Lanes(_mm_sqrt_ps(__m128(v)));
#else
    root = v;
    for (int k = 0; k < 4; ++k)
        root[k] = std::sqrt(root[k]);
#endif
    return splat(1.0f) / root;
}

// Nearest, ties to even, for lanes known to lie in 0..255 (as roundToInt).
inline Words roundLanes(Lanes v)
{
#if QUENMARA_SSE2
    return Words(_mm_cvtps_epi32(__m128(v)));  // MXCSR default: nearest, ties to even
#else
    Words r;
    for (int k = 0; k < 4; ++k)
        r[k] = uint32_t(roundToInt(v[k]));
    return r;
#endif
}

// v > top ? top : v per lane: a NaN stays NaN.
inline Lanes clampAbove(Lanes v, Lanes top)
{
#if QUENMARA_SSE2
    return Lanes(_mm_min_ps(__m128(top), __m128(v)));  // top < v ? top : v
#else
    return v > top ? top : v;
#endif
}

// v > acc ? v : acc per lane: a NaN v leaves acc as it was.
inline Lanes raiseTo(Lanes acc, Lanes v)
{
#if QUENMARA_SSE2
    return Lanes(_mm_max_ps(__m128(v), __m128(acc)));  // v > acc ? v : acc
#else
    return v > acc ? v : acc;
#endif
}

inline bool anyLane(Mask m)
{
#if QUENMARA_SSE2
    return _mm_movemask_ps(__m128(m)) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

// Blue, green and red lanes (each 0..255) as four pixels, fourth byte 0.
inline Words packPixels(Lanes blue, Lanes green, Lanes red)
{
    return roundLanes(blue) | (roundLanes(green) << 8) | (roundLanes(red) << 16);
}

// W quads' colours from their interpolated normals (x, y, z of q[k]) into
// out[k]. Phong: N = m / |m|; per light t = direction . N, term = t diffuse +
// t^8 specular, clamped to 255, each channel raised to the largest term. Glass
// also raises N's components to at least 0 (a NaN component becomes 0) and adds
// the ambient colour to each term. Every lane repeats the scalar operations in
// their order. The quads of one call are independent; each statement runs over
// all of them, so their long latency chains overlap.
template <bool Glass, int W>
inline void lightQuads(const Quad* q, const LightSet& set, Words* out)
{
    const Lanes zero = splat(0.0f), top = splat(255.0f);
    Lanes nx[W], ny[W], nz[W], blue[W], green[W], red[W];
#pragma GCC unroll 2
    for (int k = 0; k < W; ++k) {
        const Lanes r = reciprocalSqrt4((q[k].x * q[k].x + q[k].y * q[k].y) + q[k].z * q[k].z);
        nx[k] = q[k].x * r;
        ny[k] = q[k].y * r;
        nz[k] = q[k].z * r;
        if constexpr (Glass) {
            nx[k] = raiseTo(zero, nx[k]);
            ny[k] = raiseTo(zero, ny[k]);
            nz[k] = raiseTo(zero, nz[k]);
        }
        blue[k] = green[k] = red[k] = zero;
    }
    const auto light = [&](const LightLanes& l) {
#pragma GCC unroll 2
        for (int k = 0; k < W; ++k) {
            const Lanes t = (l.direction[0] * nx[k] + l.direction[1] * ny[k]) + l.direction[2] * nz[k];
            const Lanes t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
            Lanes b = t * l.diffuse[0] + t8 * l.specular[0];
            Lanes g = t * l.diffuse[1] + t8 * l.specular[1];
            Lanes c = t * l.diffuse[2] + t8 * l.specular[2];
            if constexpr (Glass) {
                b = b + l.ambient[0];
                g = g + l.ambient[1];
                c = c + l.ambient[2];
            }
            blue[k] = raiseTo(blue[k], clampAbove(b, top));
            green[k] = raiseTo(green[k], clampAbove(g, top));
            red[k] = raiseTo(red[k], clampAbove(c, top));
        }
    };
    light(set.light[0]);
    light(set.light[1]);
    light(set.light[2]);
    for (int k = 0; k < W; ++k)
        out[k] = packPixels(blue[k], green[k], red[k]);
}

// Four steps of a span from v: the records of pixels 0 to 3 and v advanced past
// them, one add per pixel as the scalar walk does.
inline Quad walkQuad(Lanes& v, Lanes step)
{
    const Lanes s0 = v, s1 = s0 + step, s2 = s1 + step, s3 = s2 + step;
    v = s3 + step;
    return transpose(s0, s1, s2, s3);
}

}  // namespace per_pixel

// ---------------------------------------------------------------------------
// Model 15

// Row y between columns x1 and x2 (either order; the right end is not drawn),
// each end with its interpolated normal (w lane 0) and depth.
void DrawPhongSpan(int y, int x1, int x2, const Vec4& normal1, const Vec4& normal2, float depth1, float depth2,
                   const PixelLight* lights, const RasterTarget& target);

// The triangle's pixels one lane at a time: the reference the four-lane path
// matches bit for bit.
void DrawPhongTriangleScalar(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                             const PixelLight* lights, const RasterTarget& target);

// The colour of one pixel with interpolated normal m (not yet unit length).
uint32_t phongPixelColour(float mx, float my, float mz, const PixelLight* lights);

namespace per_pixel {

// One pixel's colour from its interpolated normal m, one operation at a time in
// the order lightQuads takes them lane by lane: N = m / |m|; per light t =
// direction . N, term = t diffuse + t^8 specular, clamped to 255, each channel
// raised to the largest term. Glass also raises N's components to at least 0 and
// adds the ambient colour to each term.
template <bool Glass>
inline uint32_t litPixelColour(float mx, float my, float mz, const PixelLight* lights)
{
    const float r = reciprocalSqrt((mx * mx + my * my) + mz * mz);
    float n[3] = {mx * r, my * r, mz * r};
    if constexpr (Glass)
        for (float& c : n)
            c = c > 0.0f ? c : 0.0f;
    float acc[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const PixelLight& l = lights[k];
        const float t = (l.direction.x * n[0] + l.direction.y * n[1]) + l.direction.z * n[2];
        const float t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
        const float diffuse[3] = {l.diffuse.x, l.diffuse.y, l.diffuse.z};
        const float specular[3] = {l.specular.x, l.specular.y, l.specular.z};
        const float ambient[3] = {l.ambient.x, l.ambient.y, l.ambient.z};
        for (int c = 0; c < 3; ++c) {
            float term = t * diffuse[c] + t8 * specular[c];
            if constexpr (Glass)
                term = term + ambient[c];
            if (term > 255.0f)
                term = 255.0f;
            if (term > acc[c])
                acc[c] = term;
        }
    }
    return uint32_t(roundToInt(acc[0])) | uint32_t(roundToInt(acc[1])) << 8 | uint32_t(roundToInt(acc[2])) << 16;
}

}  // namespace per_pixel

// ---------------------------------------------------------------------------
// Template definitions

namespace per_pixel {

inline Lanes cornerLanes(const TriangleVertex& v)
{
    return Lanes{v.normal.x, v.normal.y, v.normal.z, v.floatDepth};
}

namespace detail {

// Steps over n >= 1 rows: x truncating toward zero, each lane (b - a) / n.
// The corner difference is the exact one: formed in 16 bits it would wrap for
// corners more than 32767 apart and step the edge away from its far corner.
inline EdgeLanes edgeStep(const TriangleVertex& upper, const TriangleVertex& lower, int n)
{
    EdgeLanes s;
    s.x = (int32_t(lower.x) - int32_t(upper.x)) * xUnit / n;
    const float rows = float(n);
    s.value = (cornerLanes(lower) - cornerLanes(upper)) / Lanes{rows, rows, rows, rows};
    return s;
}

inline EdgeLanes cornerEdge(const TriangleVertex& v)
{
    return EdgeLanes{int32_t(v.x) * xUnit, cornerLanes(v)};
}

}  // namespace detail

template <class SpanFn>
void scanTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                  const Window& w, SpanFn&& span)
{
    if (w.ymin >= w.ymax || w.xmin >= w.xmax)
        return;
    // Rows above the window are stepped one by one: the float lanes need every add.
    walkTriangle<EdgeLanes, false>(orderByRow(v0, v1, v2), w.ymin, w.ymax, detail::cornerEdge, detail::edgeStep,
                            [&](int y, const EdgeLanes& longEdge, const EdgeLanes& shortEdge) {
                                span(y, longEdge.x >> xFracBits, shortEdge.x >> xFracBits, longEdge.value,
                                     shortEdge.value);
                            });
}

}  // namespace per_pixel
