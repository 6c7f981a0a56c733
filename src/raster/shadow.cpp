// Model 0's shadows: a triangle's pixels darkened once per frame through a mask
// of the pixels already darkened, so overlapping shadows darken a pixel once
// whatever the order of the faces. The walk is the filled models' one, with
// 16.16 edges in 64 bits.
#include "raster/internal/shadow.h"

#include <algorithm>
#include <cstddef>
#include "core/simd.h"

#include "raster/internal/scan.h"

namespace {

constexpr int shadowFracBits = 16;  // shadow edges are 16.16
// Blue, green and red drop by 175, the fourth byte by 255, each saturating at 0.
constexpr uint32_t shadowDarkening = 0xFFAFAFAFu;

#if !QUENMARA_SSE2
uint32_t subtractSaturated(uint32_t pixel, uint32_t amount)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t b = int32_t(pixel >> shift & 0xFF) - int32_t(amount >> shift & 0xFF);
        out |= uint32_t(b > 0 ? b : 0) << shift;
    }
    return out;
}
#endif

// One edge's x in 16.16. Corner differences are exact 64-bit ones: a 16-bit one
// would wrap for far-apart corners.
struct ShadowEdge {
    int64_t x = 0;

    void advance(const ShadowEdge& step) { x += step.x; }
    void advance(const ShadowEdge& step, int rows) { x += step.x * rows; }
};

ShadowEdge shadowCornerEdge(const TriangleVertex& v) { return ShadowEdge{int64_t(v.x) << shadowFracBits}; }

// Per-row x step over n >= 1 rows, rounding toward zero.
ShadowEdge shadowEdgeStep(const TriangleVertex& upper, const TriangleVertex& lower, int n)
{
    return ShadowEdge{(int64_t(lower.x) - upper.x) * (int64_t(1) << shadowFracBits) / n};
}

int32_t shadowColumn(int64_t position)
{
    return int32_t(std::clamp<int64_t>(position >> shadowFracBits, INT32_MIN, INT32_MAX));
}

}  // namespace

void DrawShadowSpan(int32_t x1, int32_t x2, int32_t y, const ShadowTarget& target)
{
    if (!target.frame || !target.mask || y <= 0 || y >= target.height || y < target.firstRow || y >= target.endRow)
        return;
    if (x1 == x2)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    if (x1 >= target.width || x2 <= 0)
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, int32_t(target.width));
    const ptrdiff_t row = ptrdiff_t(y) * target.width;
    uint32_t* frame = target.frame + row;
    uint8_t* mask = target.mask + row;
    int32_t x = x1;
#if QUENMARA_SSE2
    // Sixteen pixels at a time: each is darkened on its own mask byte alone.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    const __m128i darkening = _mm_set1_epi32(int32_t(shadowDarkening));
    for (; x + 16 <= x2; x += 16) {
        __m128i* maskAt = reinterpret_cast<__m128i*>(mask + x);
        const __m128i clear = _mm_cmpeq_epi8(_mm_loadu_si128(maskAt), zero);
        if (_mm_movemask_epi8(clear) == 0)
            continue;
        // The byte masks widened to one 32-bit mask per pixel.
        const __m128i low = _mm_unpacklo_epi8(clear, clear), high = _mm_unpackhi_epi8(clear, clear);
        const __m128i pixelMasks[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                                       _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
        for (int k = 0; k < 4; ++k) {
            __m128i* at = reinterpret_cast<__m128i*>(frame + x + 4 * k);
            const __m128i pixels = _mm_loadu_si128(at);
            const __m128i darker = _mm_subs_epu8(pixels, darkening);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(pixelMasks[k], darker), _mm_andnot_si128(pixelMasks[k], pixels)));
        }
        _mm_storeu_si128(maskAt, _mm_or_si128(_mm_loadu_si128(maskAt), _mm_and_si128(clear, one)));
    }
#endif
    for (; x < x2; ++x) {
        if (mask[x] == 0) {
#if QUENMARA_SSE2
            frame[x] = uint32_t(_mm_cvtsi128_si32(_mm_subs_epu8(_mm_cvtsi32_si128(int32_t(frame[x])), darkening)));
#else
            frame[x] = subtractSaturated(frame[x], shadowDarkening);
#endif
            mask[x] = 1;
        }
    }
}

namespace {

// One shadow within rows firstRow .. endRow - 1 of the target.
inline void drawShadowIn(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                         const ShadowTarget& target, int firstRow, int endRow)
{
    const RowOrder o = orderByRow(v0, v1, v2);
    const TriangleVertex& a = *o.a;
    const TriangleVertex& b = *o.b;
    const TriangleVertex& c = *o.c;
    if ((a.x < 0 && b.x < 0 && c.x < 0) || (a.y < 0 && b.y < 0 && c.y < 0))
        return;
    walkTriangle<ShadowEdge>(o, firstRow, endRow, shadowCornerEdge, shadowEdgeStep,
                             [&](int y, const ShadowEdge& longEdge, const ShadowEdge& shortEdge) {
                                 DrawShadowSpan(shadowColumn(longEdge.x), shadowColumn(shortEdge.x), y, target);
                             });
}

// Row 0 is never darkened; rows below the frame or the target's rows end it.
int firstShadowRow(const ShadowTarget& target) { return std::max(1, target.firstRow); }
int endShadowRow(const ShadowTarget& target) { return std::min(target.height, target.endRow); }

}  // namespace

void DrawShadowTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const ShadowTarget& target)
{
    drawShadowIn(v0, v1, v2, target, firstShadowRow(target), endShadowRow(target));
}

namespace {

// A triangle one row high, walked, darkens that row only in its lower phase,
// between its two corners on the row (both edges start there, unstepped); with
// one corner on the row its upper phase's span is empty. Most shadows of a
// finely divided mesh are such. False for any other triangle.
inline bool drawOneRowShadow(const TriangleVertex* c, const ShadowTarget& target)
{
    const int y0 = c[0].y, y1 = c[1].y, y2 = c[2].y;
    const int top = std::min({y0, y1, y2});
    if (std::max({y0, y1, y2}) - top != 1)
        return false;
    if (y0 == top && y1 == top)
        DrawShadowSpan(c[0].x, c[1].x, top, target);
    else if (y0 == top && y2 == top)
        DrawShadowSpan(c[0].x, c[2].x, top, target);
    else if (y1 == top && y2 == top)
        DrawShadowSpan(c[1].x, c[2].x, top, target);
    return true;
}

}  // namespace

void DrawShadowTriangles(const TriangleBatch& batch, const ShadowTarget& target)
{
    const int firstRow = firstShadowRow(target), endRow = endShadowRow(target);
    for (int k = 0; k < batch.count; ++k) {
        const TriangleVertex* c = batch.corners + 3 * k;
        if (!drawOneRowShadow(c, target))
            drawShadowIn(c[0], c[1], c[2], target, firstRow, endRow);
    }
}
