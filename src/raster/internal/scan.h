// The one scan-conversion scheme of the filled-triangle rasterizers: fixed-point
// conventions, vertex ordering, band rejection, the kinds of step (truncated,
// rounded, by reciprocal), the triangle walk every filled rasterizer shares (the
// per-pixel models and the shadows too, with their own edge records) and a scan
// skeleton on it that clips each span. A model supplies only its accumulators,
// its steps and its pixel formula (a "shader" policy, below).
// Leaves out: any particular model.
//
// How a model uses it
// -------------------
// Write a policy type with these members and call scanTriangle(shader, v0, v1, v2,
// target) from the model's Draw...Triangle:
//
//   using Edge = FixedEdge<K>;      // per-edge accumulators: x (8.8) and K values,
//                                   // value[0] the depth. Any type with an int32_t x
//                                   // and advance(step) works (see model 10); Edge{}
//                                   // is the zero step of an edge of height 0.
//   Edge corner(const TriangleVertex& v) const;
//        // start values at a corner: x = v.x * 256, depth * 256, ...
//   Edge edgeSteps(const TriangleVertex& upper, const TriangleVertex& lower, int n) const;
//        // per-row steps over n >= 2 rows with the model's edge steps
//   using Span = FixedSpan<K>;      // per-pixel accumulators and steps; without a
//                                   // fill member it needs value[0] and advance()
//   Span span(const Edge& left, const Edge& right, int n, int skip) const;
//        // per-pixel steps over n = xr - xl >= 1 with the model's span steps, values
//        // at the left end, then advanced by skip >= 0 pixels (left clip)
//   uint32_t pixel(const Span& s) const;
//        // the model's pixel value; the skeleton's loop writes it with s.value[0]
//        // where s.value[0] < stored depth, then advances s, written or not
//
// Optional members:
//   SpanWords pixels(const SpanQuad<K>& q) const;
//        // four pixels' values at once, lane j from the values of pixel j; the
//        // skeleton then walks the run four pixels at a time (depth test, masked
//        // stores) and the last one to three pixels with pixel(). Must give pixel()'s
//        // value in every lane: pixel() stays the reference (see fourLaneSpans).
//   void fill(Span& s, uint32_t* frame, int32_t* depth, int count) const;
//        // replaces the skeleton's pixel loop over the clipped run (count >= 1)
//   bool rejects(const TriangleVertex& a, const TriangleVertex& b,
//                const TriangleVertex& c, const RasterTarget& t) const;
//        // replaces band rejection; a, b, c already ordered by row
//
// Rows are clipped to the target's ymin..ymax-1 and columns to xmin..xmax-1, both
// also kept inside the buffer, so nothing is written outside the region.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "core/simd.h"

#include "core/convert.h"
#include "raster/raster.h"

// ---------------------------------------------------------------------------
// Fixed point

// Edge positions, depths, colours and map coordinates: value x 256 in a signed
// 32-bit integer ("8.8"; model 6 keeps depth as value x 128).
constexpr int fracBits = 8;
constexpr int32_t fracUnit = 1 << fracBits;
constexpr int32_t depthUnit128 = 128;  // model 6's depth scale

// Budget: a corner value is 16-bit, so a corner difference is below 2^16 and its
// 8.8 form below 2^24; sums of such values and their steps stay far below 2^31.
static_assert(int64_t(65535) * fracUnit < (int64_t(1) << 24));

// Reciprocal steps: q = 32768 / n is at most 32768 (n >= 1). An edge product difference x q
// is below 65536 x 32768 = 2^31; the span product of two 8.8 depths is not, so it
// is formed in 64 bits.
constexpr int32_t reciprocalNumerator = 32768;
static_assert(int64_t(65535) * reciprocalNumerator < (int64_t(1) << 31));
constexpr int reciprocalEdgeShift = 7;    // (b - a) x q >> 7 is 8.8
constexpr int reciprocalDepthShift = 15;  // (R - L) x q >> 15 keeps 8.8 depth 8.8

// Accumulators wrap modulo 2^32 as 32-bit vector lanes do; these keep that
// defined in C++ (a signed overflow would be undefined).
inline int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// ---------------------------------------------------------------------------
// Steps
//
// Edge steps take the integer corner values a (upper) and b (lower) and the edge
// height n >= 1; the result is the 8.8 step per row. Corner differences are exact
// 32-bit differences: a 16-bit one would wrap for corners more than 32767 apart
// and step the edge away from its far corner.
// Span steps take the 8.8 values L (left) and R (right) and the width n >= 1; the
// result is the step per pixel. Differences of 8.8 values wrap like the sums.

// Truncated: (b - a) x 256 / n, division rounding toward zero (scale 128 for
// model 6 depth).
inline int32_t truncatedEdgeStep(int32_t a, int32_t b, int32_t n, int32_t scale = fracUnit)
{
    return (b - a) * scale / n;
}

// The reciprocal factor q = 32768 / n rounded toward zero, computed once per
// edge or span.
inline int32_t reciprocalFactor(int32_t n) { return reciprocalNumerator / n; }

// By reciprocal: (b - a) x q, shifted right arithmetically by 7 (rounds toward
// minus infinity).
inline int32_t reciprocalEdgeStep(int32_t a, int32_t b, int32_t q)
{
    return (b - a) * q >> reciprocalEdgeShift;
}

// Rounded, with exact single-precision division: (b - a) x 256 / n, nearest,
// ties to even.
// (b - a) x 256 is below 2^24, so it converts to float exactly.
inline int32_t roundedEdgeStep(int32_t a, int32_t b, int32_t n)
{
    return roundToInt(float((b - a) * fracUnit) / float(n));
}

// Rounded with a reciprocal: the factor 256 / n is formed once per edge as (1 / n) x 256
// and multiplies the difference.
inline float roundedEdgeScale(int32_t n) { return (1.0f / float(n)) * float(fracUnit); }
inline int32_t roundedEdgeStep(int32_t a, int32_t b, float scale)
{
    return roundToInt(float(b - a) * scale);
}

// Truncated: (R - L) / n, division rounding toward zero.
inline int32_t truncatedSpanStep(int32_t l, int32_t r, int32_t n) { return wrapSub(r, l) / n; }

// By reciprocal, for an 8.8 depth: (R - L) x q >> 15, the product in 64 bits so that nearly
// edge-on faces (a depth change of 256 per pixel or more) do not overflow.
inline int32_t reciprocalDepthStep(int32_t l, int32_t r, int32_t q)
{
    return int32_t((int64_t(wrapSub(r, l)) * q) >> reciprocalDepthShift);
}

// By reciprocal, for an integer-valued attribute: (r - l) x q >> 7, an 8.8 step.
inline int32_t reciprocalSpanStep(int32_t l, int32_t r, int32_t q)
{
    return int32_t((int64_t(wrapSub(r, l)) * q) >> reciprocalEdgeShift);
}

// Rounded: (R - L) / n in single precision, nearest, ties to even.
inline int32_t roundedSpanStep(int32_t l, int32_t r, int32_t n)
{
    return roundToInt(float(wrapSub(r, l)) / float(n));
}

// ---------------------------------------------------------------------------
// Common accumulator records

// One edge: x and K further values (value[0] is the depth), each with a format
// the model chooses (8.8 unless it says otherwise). Also serves as the step
// record. Words: the record is laid out and advanced in 16-byte words (below).
template <int K, bool Words = (K >= 5)>
struct FixedEdge {
    int32_t x = 0;
    int32_t value[K] = {};

    void advance(const FixedEdge& step)
    {
        x = wrapAdd(x, step.x);
        for (int k = 0; k < K; ++k)
            value[k] = wrapAdd(value[k], step.value[k]);
    }
    // The same as `rows` single advances: 32-bit wrapping sums are exact.
    void advance(const FixedEdge& step, int32_t rows)
    {
        x = wrapAdd(x, wrapMul(step.x, rows));
        for (int k = 0; k < K; ++k)
            value[k] = wrapAdd(value[k], wrapMul(step.value[k], rows));
    }
};

template <int N>
struct EdgePadding {
    int32_t unused[N] = {};
};
template <>
struct EdgePadding<0> {};

// The long records (five values and more) of the textured models, whose faces
// are mostly more than a row or two: values first, then x, in whole 16-byte
// words that an advance adds a word at a time. Their rows are set up out of
// line, from the edges the walk has just advanced; each of the row's loads
// then falls inside one earlier store, where a load spanning several narrow
// stores would wait for them all.
template <int K>
struct alignas(16) FixedEdge<K, true> {
    // Not an aggregate: a brace list would fill the values before x.
    FixedEdge() = default;

    int32_t value[K] = {};
    int32_t x = 0;
    [[no_unique_address]] EdgePadding<(4 - (K + 1) % 4) % 4> padding;

    void advance(const FixedEdge& step) { addWords(step, 1); }
    // The same as `rows` single advances: 32-bit wrapping sums are exact.
    void advance(const FixedEdge& step, int32_t rows) { addWords(step, uint32_t(rows)); }

private:
    using Word = uint32_t __attribute__((vector_size(16)));
    static constexpr int words = (K + 4) / 4;

    void addWords(const FixedEdge& step, uint32_t times)
    {
        static_assert(sizeof(FixedEdge) == words * sizeof(Word));
        for (int i = 0; i < words; ++i) {
            Word a, b;
            std::memcpy(&a, reinterpret_cast<const char*>(this) + i * sizeof a, sizeof a);
            std::memcpy(&b, reinterpret_cast<const char*>(&step) + i * sizeof b, sizeof b);
            a += b * times;
            std::memcpy(reinterpret_cast<char*>(this) + i * sizeof a, &a, sizeof a);
        }
    }
};

// One span: K values (value[0] the depth the skeleton compares) and their steps.
template <int K>
struct FixedSpan {
    static constexpr int size = K;
    int32_t value[K] = {};
    int32_t step[K] = {};

    void advance()
    {
        for (int k = 0; k < K; ++k)
            value[k] = wrapAdd(value[k], step[k]);
    }
    void skip(int32_t pixels)
    {
        // Spans are seldom clipped on the left. Skipping no pixels at all also
        // keeps the compiler from reading the steps just stored back as one
        // wide load, which waits for every narrow store before it.
        if (pixels == 0)
            return;
        for (int k = 0; k < K; ++k)
            value[k] = wrapAdd(value[k], wrapMul(step[k], pixels));
    }
};

// A span whose every value steps by truncation: values at the left end, then
// advanced by skip >= 0 pixels (left clip).
template <int K>
inline FixedSpan<K> truncatedSpan(const FixedEdge<K>& left, const FixedEdge<K>& right, int n, int skip)
{
    FixedSpan<K> s;
    for (int k = 0; k < K; ++k) {
        s.value[k] = left.value[k];
        s.step[k] = truncatedSpanStep(left.value[k], right.value[k], n);
    }
    s.skip(skip);
    return s;
}

// ---------------------------------------------------------------------------
// Four pixels at a time

// Lane j belongs to pixel j of a group of four. Accumulators are unsigned so that
// their sums wrap as the scalar ones do; compares and shifts see them signed.
using SpanWords = uint32_t __attribute__((vector_size(16)));
using SpanInts = int32_t __attribute__((vector_size(16)));

template <int K>
struct SpanQuad {
    SpanWords value[K];
    SpanInts at(int k) const { return SpanInts(value[k]); }
};

// Off, every span walks pixel by pixel with pixel(): the reference the tests
// compare the four-lane loops with. Process-wide; set only between frames.
extern bool fourLaneSpans;

inline SpanInts clampBytes(SpanInts v)
{
    const SpanInts zero = {0, 0, 0, 0}, top = {255, 255, 255, 255};
    v = v < zero ? zero : v;
    return v > top ? top : v;
}

// Each byte of a x each byte of b, shifted right by 8, for four words (the
// lane form of modulateBytes).
inline SpanWords modulateWords(SpanWords a, SpanWords b)
{
#if QUENMARA_SSE2
    const __m128i zero = _mm_setzero_si128(), wa = __m128i(a), wb = __m128i(b);
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(wa, zero), _mm_unpacklo_epi8(wb, zero)), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(wa, zero), _mm_unpackhi_epi8(wb, zero)), 8);
    return SpanWords(_mm_packus_epi16(lo, hi));  // products are at most 254
#else
    SpanWords r;
    for (int k = 0; k < 4; ++k) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= ((((a[k] >> shift) & 0xFFu) * ((b[k] >> shift) & 0xFFu)) >> 8) << shift;
        r[k] = out;
    }
    return r;
#endif
}

// Four cells of a map by their indices.
template <class T>
inline SpanWords gatherCells(const T* map, SpanWords index)
{
    return SpanWords{uint32_t(map[index[0]]), uint32_t(map[index[1]]), uint32_t(map[index[2]]), uint32_t(map[index[3]])};
}

// Cell index of an 8.8 coordinate pair (column, row), modulo the map: a
// coordinate just outside 0..511 wraps to the neighbouring cell of the linear
// array. The shifts are arithmetic.
constexpr int mapRowShift = 9;
static_assert(mapSize == 1 << mapRowShift);

inline uint32_t wrappedCell(int32_t column, int32_t row)
{
    return ((uint32_t(row >> fracBits) << mapRowShift) + uint32_t(column >> fracBits)) & uint32_t(mapCells - 1);
}

// The same for four pixels' coordinates.
inline SpanWords wrappedCells(SpanInts column, SpanInts row)
{
    return ((SpanWords(row >> fracBits) << mapRowShift) + SpanWords(column >> fracBits)) & uint32_t(mapCells - 1);
}

// ---------------------------------------------------------------------------
// Corner order and band rejection

struct RowOrder {
    const TriangleVertex* a;  // top
    const TriangleVertex* b;  // middle
    const TriangleVertex* c;  // bottom
};

// Exchange neighbours with the greater y first, restarting after a swap of the
// second pair; equal rows never exchange, so they keep the order they came in.
inline RowOrder orderByRow(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2)
{
    const TriangleVertex* p0 = &v0;
    const TriangleVertex* p1 = &v1;
    const TriangleVertex* p2 = &v2;
    for (;;) {
        if (p0->y > p1->y)
            std::swap(p0, p1);
        if (p1->y > p2->y) {
            std::swap(p1, p2);
            continue;
        }
        return RowOrder{p0, p1, p2};
    }
}

// A corner counts for the band when ymin < y <= ymax (y signed 16-bit).
inline bool cornerInBand(int16_t y, int ymin, int ymax) { return ymin < y && y <= ymax; }

inline bool bandRejects(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, int ymin, int ymax)
{
    return !(cornerInBand(a.y, ymin, ymax) || cornerInBand(b.y, ymin, ymax) || cornerInBand(c.y, ymin, ymax));
}

// ---------------------------------------------------------------------------
// The triangle walk

namespace scan_detail {

// Rows from..to-1 of one phase. Rows above ymin only advance the edges: at once
// where the edge record can advance by many rows exactly (32-bit wrapping sums),
// row by row otherwise (float lanes need every add). The phase stops at ymax.
// Kept inline into the walk, as it is for the fixed-point models: their faces
// of a row or two are mostly set-up, which the compiler then folds across the
// two phases.
template <class Edge, class Row>
[[gnu::always_inline]] inline void walkRowsInline(int from, int to, Edge& longEdge, const Edge& longStep,
                                                  Edge& shortEdge, const Edge& shortStep, int ymin, int ymax, Row& row)
{
    int y = from;
    if (y < ymin) {
        const int rows = std::min(ymin, to) - y;
        if constexpr (requires { longEdge.advance(longStep, rows); }) {
            longEdge.advance(longStep, rows);
            shortEdge.advance(shortStep, rows);
        } else {
            for (int i = 0; i < rows; ++i) {
                longEdge.advance(longStep);
                shortEdge.advance(shortStep);
            }
        }
        y += rows;
    }
    const int end = std::min(to, ymax);
    for (; y < end; ++y) {
        row(y, longEdge, shortEdge);
        longEdge.advance(longStep);
        shortEdge.advance(shortStep);
    }
}

// The same, left to the compiler to inline or not: the per-pixel walk, whose
// long rows outweigh the set-up, is quicker with the walk inline in it.
template <class Edge, class Row>
inline void walkRows(int from, int to, Edge& longEdge, const Edge& longStep, Edge& shortEdge, const Edge& shortStep,
                     int ymin, int ymax, Row& row)
{
    walkRowsInline(from, to, longEdge, longStep, shortEdge, shortStep, ymin, ymax, row);
}

}  // namespace scan_detail

// Walks the triangle of corners o (ordered by row) over rows ymin..ymax-1: the
// long edge A-C and the short edge A-B for rows A.y..B.y-1, then the short edge
// restarted exactly at B for rows B.y..C.y-1, while the long edge carries on. Row
// C.y is never visited; three corners on one row visit nothing. corner(v) gives
// an edge record's start at a corner, steps(upper, lower, n) its per-row step
// over n >= 2 rows (an edge of height 0 or 1 is never stepped: Edge{}), and
// row(y, longEdge, shortEdge) is called for each row visited. Edge needs
// advance(step), and may have advance(step, rows). InlineRows: each phase's
// rows walked by walkRowsInline, else by walkRows.
template <class Edge, bool InlineRows = true, class Corner, class Steps, class Row>
inline void walkTriangle(const RowOrder& o, int ymin, int ymax, Corner&& corner, Steps&& steps, Row&& row)
{
    const TriangleVertex& a = *o.a;
    const TriangleVertex& b = *o.b;
    const TriangleVertex& c = *o.c;
    const int nLong = c.y - a.y;
    const int nUpper = b.y - a.y;
    const int nLower = c.y - b.y;
    // An edge one row high is visited on that row alone and only advanced after
    // it, past the last row it is read on, so its step is never used. Most faces
    // of a finely divided mesh are such: their divisions are skipped.
    const Edge longStep = nLong > 1 ? steps(a, c, nLong) : Edge{};
    const Edge upperStep = nUpper > 1 ? steps(a, b, nUpper) : Edge{};
    const Edge lowerStep = nLower > 1 ? steps(b, c, nLower) : Edge{};

    Edge longEdge = corner(a);
    Edge shortEdge = longEdge;
    if constexpr (InlineRows)
        scan_detail::walkRowsInline(a.y, b.y, longEdge, longStep, shortEdge, upperStep, ymin, ymax, row);
    else
        scan_detail::walkRows(a.y, b.y, longEdge, longStep, shortEdge, upperStep, ymin, ymax, row);
    if (b.y >= ymax)
        return;  // the lower phase lies below the rows
    shortEdge = corner(b);
    if constexpr (InlineRows)
        scan_detail::walkRowsInline(b.y, c.y, longEdge, longStep, shortEdge, lowerStep, ymin, ymax, row);
    else
        scan_detail::walkRows(b.y, c.y, longEdge, longStep, shortEdge, lowerStep, ymin, ymax, row);
}

// ---------------------------------------------------------------------------
// Scan skeleton

// The region a scan may write, clamped to the buffer: rows ymin..ymax-1 (the
// region's rows within its strip), columns xmin..xmax-1.
struct ScanWindow {
    uint32_t* frame = nullptr;
    int32_t* depth = nullptr;
    int width = 0;
    int ymin = 0, ymax = 0, xmin = 0, xmax = 0;
};

// The target clamped to its buffer; empty without a frame, or without a depth
// buffer where the model needs one (glass draws without).
inline ScanWindow scanWindow(const RasterTarget& t, bool needsDepth = true)
{
    ScanWindow w;
    if (!t.frame || (needsDepth && !t.depth) || t.width <= 0 || t.height <= 0)
        return w;  // empty: every span is clipped away
    w.frame = t.frame;
    w.depth = t.depth;
    w.width = t.width;
    w.ymin = std::clamp(writeRowMin(t), 0, t.height);
    w.ymax = std::clamp(writeRowMax(t), w.ymin, t.height);
    w.xmin = std::clamp(t.xmin, 0, t.width);
    w.xmax = std::clamp(t.xmax, w.xmin, t.width);
    return w;
}

namespace scan_detail {

constexpr int quadRunMinimum = 16;

template <class Shader>
concept HasPixelQuads = requires(const Shader& shader, const SpanQuad<Shader::Span::size>& q) { shader.pixels(q); };

// Pixel by pixel: strictly nearer wins; the values advance for every pixel.
template <class Shader>
inline void walkPixels(const Shader& shader, typename Shader::Span& s, uint32_t* frame, int32_t* depth, int count)
{
    for (int i = 0; i < count; ++i) {
        if (s.value[0] < depth[i]) {
            depth[i] = s.value[0];
            frame[i] = shader.pixel(s);
        }
        s.advance();
    }
}

// The run of count pixels four at a time from s, then the rest one at a time.
// Pixel j of a group has the values of s advanced j times, exactly as the plain
// walk reaches it.
template <class Shader, int K>
[[gnu::noinline]] void fillQuads(const Shader& shader, FixedSpan<K>& s, uint32_t* frame, int32_t* depth, int count)
{
    SpanQuad<K> q;
    SpanWords step4[K];
    for (int k = 0; k < K; ++k) {
        const uint32_t v = uint32_t(s.value[k]), d = uint32_t(s.step[k]);
        q.value[k] = SpanWords{v, v + d, v + 2 * d, v + 3 * d};
        const uint32_t d4 = 4 * d;
        step4[k] = SpanWords{d4, d4, d4, d4};
    }
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        SpanInts stored;
        std::memcpy(&stored, depth + i, sizeof stored);
        const SpanInts nearer = q.at(0) < stored;  // strictly nearer wins
#if QUENMARA_SSE2
        const bool any = _mm_movemask_epi8(__m128i(nearer)) != 0;
#else
        const bool any = (nearer[0] | nearer[1] | nearer[2] | nearer[3]) != 0;
#endif
        if (any) {
            const SpanWords colour = shader.pixels(q);
            SpanWords pixels;
            std::memcpy(&pixels, frame + i, sizeof pixels);
            pixels = nearer ? colour : pixels;
            stored = nearer ? q.at(0) : stored;
            std::memcpy(frame + i, &pixels, sizeof pixels);
            std::memcpy(depth + i, &stored, sizeof stored);
        }
        for (int k = 0; k < K; ++k)
            q.value[k] += step4[k];
    }
    for (int k = 0; k < K; ++k)
        s.value[k] = int32_t(q.value[k][0]);
    walkPixels(shader, s, frame + i, depth + i, count - i);
}

// Fills the clipped run of count >= 1 pixels from s by the shader's own fill,
// its four-lane groups, or pixel by pixel.
template <class Shader>
inline void fillRun(const Shader& shader, typename Shader::Span& s, uint32_t* frame, int32_t* depth, int count)
{
    if constexpr (requires { shader.fill(s, frame, depth, count); }) {
        shader.fill(s, frame, depth, count);
    } else if constexpr (HasPixelQuads<Shader>) {
        // Short runs are quicker pixel by pixel: the groups' set-up outweighs them.
        if (fourLaneSpans && count >= quadRunMinimum)
            fillQuads(shader, s, frame, depth, count);
        else
            walkPixels(shader, s, frame, depth, count);
    } else {
        walkPixels(shader, s, frame, depth, count);
    }
}

}  // namespace scan_detail

// One row y between two edges (either may be the left one): clip, set up the
// span, fill it. Draws columns max(xl, xmin) .. min(xr, xmax) - 1, xl and xr being the edges'
// 8.8 x rounded down; the right end is never drawn.
template <class Shader>
[[gnu::always_inline]] inline void scanSpan(const Shader& shader, int y, const typename Shader::Edge& first,
                     const typename Shader::Edge& second, const ScanWindow& w)
{
    if (y < w.ymin || y >= w.ymax)
        return;
    int xl = first.x >> fracBits;  // arithmetic: rounds down
    int xr = second.x >> fracBits;
    if (xl == xr)
        return;
    const typename Shader::Edge* left = &first;
    const typename Shader::Edge* right = &second;
    if (xl > xr) {
        std::swap(xl, xr);
        std::swap(left, right);
    }
    if (xl >= w.xmax || xr <= w.xmin)
        return;
    const ptrdiff_t row = ptrdiff_t(y) * w.width;
    if (xr - xl == 1 && xl >= w.xmin) {
        // One pixel, unclipped, as most rows of a finely divided mesh's faces
        // are: it takes the left end's values, and its steps are never read.
        // The same set-up with the width and skip known folds their divisions away.
        typename Shader::Span s = shader.span(*left, *right, 1, 0);
        scan_detail::fillRun(shader, s, w.frame + row + xl, w.depth + row + xl, 1);
        return;
    }
    // Left clip: the values start as if walked from the true left end.
    const int skip = xl < w.xmin ? w.xmin - xl : 0;
    typename Shader::Span s = shader.span(*left, *right, xr - xl, skip);
    xl += skip;
    if (xr > w.xmax)
        xr = w.xmax;
    scan_detail::fillRun(shader, s, w.frame + row + xl, w.depth + row + xl, xr - xl);
}

namespace scan_detail {

// Band rejection, or the shader's own, of corners ordered by row.
template <class Shader>
inline bool rejects(const Shader& shader, const RowOrder& o, const RasterTarget& target)
{
    if constexpr (requires { shader.rejects(*o.a, *o.b, *o.c, target); })
        return shader.rejects(*o.a, *o.b, *o.c, target);
    else
        return bandRejects(*o.a, *o.b, *o.c, target.ymin, target.ymax);
}

// The shared walk of corners o within the window w, every row's span clipped
// and filled.
template <class Shader>
inline void scanRows(const Shader& shader, const RowOrder& o, const ScanWindow& w)
{
    using Edge = typename Shader::Edge;
    if (w.ymin >= w.ymax || w.xmin >= w.xmax)
        return;
    walkTriangle<Edge>(
        o, w.ymin, w.ymax, [&](const TriangleVertex& v) { return shader.corner(v); },
        [&](const TriangleVertex& upper, const TriangleVertex& lower, int n) { return shader.edgeSteps(upper, lower, n); },
        [&](int y, const Edge& longEdge, const Edge& shortEdge) { scanSpan(shader, y, longEdge, shortEdge, w); });
}

}  // namespace scan_detail

// The scan skeleton: band rejection (or the shader's own), the window, then the
// shared walk with every row's span clipped and filled.
template <class Shader>
inline void scanTriangle(const Shader& shader, const TriangleVertex& v0, const TriangleVertex& v1,
                         const TriangleVertex& v2, const RasterTarget& target)
{
    const RowOrder o = orderByRow(v0, v1, v2);
    if (!scan_detail::rejects(shader, o, target))
        scan_detail::scanRows(shader, o, scanWindow(target));
}

// A batch of faces (TriangleBatch) into one target, its window formed once:
// shaderOf(k) is face k's shader.
template <class ShaderOf>
inline void scanTriangles(ShaderOf&& shaderOf, const TriangleBatch& batch, const RasterTarget& target)
    requires std::is_invocable_v<ShaderOf&, int>
{
    const ScanWindow w = scanWindow(target);
    if (w.ymin >= w.ymax || w.xmin >= w.xmax)
        return;  // nothing of any face is drawn
    for (int k = 0; k < batch.count; ++k) {
        const TriangleVertex* c = batch.corners + 3 * k;
        const RowOrder o = batch.reversed ? orderByRow(c[2], c[1], c[0]) : orderByRow(c[0], c[1], c[2]);
        const auto& shader = shaderOf(k);
        if (!scan_detail::rejects(shader, o, target))
            scan_detail::scanRows(shader, o, w);
    }
}

// The same with one shader for every face of the batch.
template <class Shader>
inline void scanTriangles(const Shader& shader, const TriangleBatch& batch, const RasterTarget& target)
    requires(!std::is_invocable_v<const Shader&, int>)
{
    scanTriangles([&](int) -> const Shader& { return shader; }, batch, target);
}
