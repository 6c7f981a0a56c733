// Offers the filled-triangle tests (models 0 to 8 and 10, their dispatch, and
// model 0's floor) a slow reference of the scan: corners by row, band rejection,
// each edge and span value stepped on its own in the way its model forms the
// step, clipping, the depth test and each model's pixel; the per-corner values
// renderRegion hands each model; random maps; and DispatchTest, a fixture with a
// random mesh over a 64 x 48 area that draws it through the reference.
//
// Where the code does something on purpose that a plain walk would not, the
// reference does the same: exact reciprocals, exact corner differences, map
// indices clamped for non-finite normals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "maps/bump_map.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "panel/buttons.h"
#include "pipeline/floor_shadow.h"
#include "pipeline/frame.h"
#include "core/screen.h"
#include "pipeline/workers.h"
#include "raster/internal/bump.h"
#include "raster/internal/double_texture.h"
#include "raster/internal/flat.h"
#include "pipeline/vertex_lighting.h"
#include "raster/internal/gouraud.h"
#include "raster/internal/gouraud_textured.h"
#include "raster/internal/mapped.h"
#include "compare.h"

namespace support::filled {

namespace ref {

// A map is 512 rows of 512 cells, and a cell's index is row * 512 + column.
inline constexpr int64_t cells = 262144;

// Keeps the low 32 bits, so sums and products wrap where plain int arithmetic would be undefined:
// 2147483648 becomes -2147483648. The stepping below goes through these helpers for that reason.
inline int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
inline int32_t add32(int32_t a, int32_t b) { return wrap32(int64_t(a) + b); }
inline int32_t sub32(int32_t a, int32_t b) { return wrap32(int64_t(a) - b); }
inline int32_t mul32(int32_t a, int32_t b) { return wrap32(int64_t(a) * b); }
// The % operator keeps the sign of its left side, so a negative index needs the second round: -1
// gives -1, then 262143, the last cell.
inline int64_t modCells(int64_t i) { return ((i % cells) + cells) % cells; }

// Nearest, ties to even (the default rounding mode), for finite in-range values.
inline int32_t nearest(float v) { return int32_t(std::nearbyint(v)); }
// Takes the extended-precision value directly, so it is rounded once. Passing through float first
// could move a value onto or off a tie and change the integer.
inline int32_t nearestX(long double v) { return int32_t(std::nearbyintl(v)); }
inline int16_t sat16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The maps and the face colour a model reads.
struct Maps {
    // The maps are borrowed, and whoever fills this struct keeps them alive while triangles are
    // drawn. A model needs just the pointers its pixel reads; the others may stay null.
    const uint32_t* texture = nullptr;
    const uint32_t* environment = nullptr;
    const uint8_t* bumps = nullptr;
    uint32_t faceColour = 0;
};

// Rows from ymin up to but not including ymax belong to the band. The depth cells are 32 bits wide
// and hold fixed-point integers, or the bit pattern of a float for model 10.
struct Target {
    uint32_t* frame;
    int32_t* depth;
    int width, height;
    int ymin, ymax;  // band (model 10 ignores it)
};

// How a value's step over n rows or columns is formed from the difference of its
// ends: truncated: scaled difference / n toward zero; reciprocal: difference x
// (32768 / n), wrapped to 32 bits, then shifted (by 7 on an edge, 15 in a span);
// rounded: the scaled difference divided by n in single precision and rounded;
// roundedByReciprocal: the difference times (1 / n) x 256 in single precision,
// rounded. The colours of models 0 and 2 are stepped apart, in span().
enum class Step { truncated, reciprocal, rounded, roundedByReciprocal };

// The attribute count says how many entries of EdgeValues::a are filled and stepped. The depth
// scale sets the fixed-point form of depth: 256 gives eight fraction bits, 128 gives seven.
struct ModelSteps {
    int attributes;
    Step edgeX, edgeDepth, edgeAttribute;
    int depthScale;
    Step spanDepth, spanAttribute;
};

inline ModelSteps stepsOfModel(int model)
{
    using enum Step;
    switch (model) {
    case 0:
    case 2: return {3, reciprocal, reciprocal, reciprocal, 256, reciprocal, reciprocal};
    case 1: return {0, truncated, truncated, truncated, 256, truncated, truncated};
    case 3:
    case 5: return {2, truncated, truncated, truncated, 256, truncated, truncated};
    case 6: return {5, truncated, truncated, truncated, 128, truncated, truncated};
    case 4:
    // These models form attribute steps in two ways, times a rounded reciprocal down an edge and
    // by a division along a span, while x and depth are truncated. Merging the two would change
    // low bits of the map coordinates.
    case 7: return {4, truncated, truncated, roundedByReciprocal, 256, truncated, rounded};
    case 8: return {4, rounded, rounded, rounded, 256, rounded, rounded};
    default: return {0, truncated, truncated, truncated, 256, truncated, truncated};  // 10: depth in float
    }
}

// The attributes a model steps, in a fixed order.
inline int attributeOf(int model, const TriangleVertex& v, int k)
{
    switch (model) {
    case 0:
    case 2: return v.colour[k];
    case 3:
    case 5: return k == 0 ? v.tex.u : v.tex.v;
    case 6: return k < 3 ? v.colour[k] : (k == 3 ? v.tex.u : v.tex.v);
    default: {  // 4, 7, 8
        // The order matters to mapPixel, which reads the texture coordinates from a[0] and a[1]
        // and the environment coordinates from a[2] and a[3].
        const int values[4] = {v.tex.u, v.tex.v, v.env.u, v.env.v};
        return values[k];
    }
    }
}

// Serves both as the values at one row of an edge and as their change per row. Entries a model
// does not use stay zero, which lets advance() add all five attributes without knowing the model.
struct EdgeValues {
    int32_t x = 0, depth = 0;
    int32_t a[5] = {};
    float floatDepth = 0;
};

// Gives the change per row from two unscaled corner values. n must be above zero; stepsOf returns
// before calling this for an edge without rows.
inline int32_t edgeStep(Step kind, int32_t a, int32_t b, int n, int scale)
{
    const int64_t diff = int64_t(b) - a;
    switch (kind) {
    // Division drops the fraction toward zero: from 10 to 0 over 3 rows, -2560 / 3 gives -853.
    case Step::truncated: return int32_t(diff * scale / n);
    // Both the quotient and the shift lose bits, and the shift rounds down. From 10 to 0 over 3
    // rows, q is 10922, the product -109220, and the step -854, one below the truncated result.
    // Above 32768 rows q is 0 and the value stays constant. The shift by 7 leaves eight fraction
    // bits, whatever the scale argument.
    case Step::reciprocal: {
        const int32_t q = 32768 / n;
        return wrap32(diff * q) >> 7;
    }
    // A rise of 11 over 3 rows is 2816 / 3 = 938.67 and gives 939, where truncation gives 938.
    case Step::rounded: return nearest(float(diff * 256) / float(n));
    // The reciprocal is rounded to single precision before the product, so the result can differ
    // from a direct division. The grouping of the factors is part of the expected result.
    default: return nearest(float(diff) * ((1.0f / float(n)) * 256.0f));
    }
}

// Puts a corner's whole numbers into the fixed-point form the edges are walked in. With x 10 and
// depth 3, model 6 starts at x 2560 and depth 384, the other models at depth 768.
inline EdgeValues startAt(int model, const TriangleVertex& v)
{
    const ModelSteps r = stepsOfModel(model);
    EdgeValues e;
    e.x = v.x * 256;
    e.depth = v.depth * r.depthScale;
    for (int k = 0; k < r.attributes; ++k)
        e.a[k] = attributeOf(model, v, k) * 256;
    e.floatDepth = v.floatDepth;
    return e;
}

inline EdgeValues stepsOf(int model, const TriangleVertex& upper, const TriangleVertex& lower, int n)
{
    EdgeValues s;
    // A flat edge covers no rows, so zero steps are never applied, and returning here keeps n out
    // of the divisions below.
    if (n == 0)
        return s;
    const ModelSteps r = stepsOfModel(model);
    s.x = edgeStep(r.edgeX, upper.x, lower.x, n, 256);
    s.depth = edgeStep(r.edgeDepth, upper.depth, lower.depth, n, r.depthScale);
    for (int k = 0; k < r.attributes; ++k)
        s.a[k] = edgeStep(r.edgeAttribute, attributeOf(model, upper, k), attributeOf(model, lower, k), n, 256);
    // The difference and the quotient are formed in extended precision and rounded to float once,
    // at the end. Subtracting in float would round twice.
    s.floatDepth = float(((long double)lower.floatDepth - (long double)upper.floatDepth) / n);
    return s;
}

// Moves an edge down one row by repeated addition. The float depth gathers a rounding error per
// row, so start + row * step would not give the same bits.
inline void advance(EdgeValues& e, const EdgeValues& s)
{
    e.x = add32(e.x, s.x);
    e.depth = add32(e.depth, s.depth);
    for (int k = 0; k < 5; ++k)
        e.a[k] = add32(e.a[k], s.a[k]);
    e.floatDepth = e.floatDepth + s.floatDepth;
}

// Gives the change per pixel between two values already in fixed point, so no scale is applied.
// The difference wraps to 32 bits first. n must not be zero, which span() ensures by leaving when
// both ends share a column.
inline int32_t spanStep(Step kind, int32_t l, int32_t r, int n)
{
    const int32_t diff = sub32(r, l);
    switch (kind) {
    case Step::truncated: return diff / n;
    // The product is held in 64 bits and the shift rounds down: over 3 pixels a difference of 1000
    // steps by 333, but -1000 steps by -334, where truncation would give -333.
    case Step::reciprocal: return int32_t((int64_t(diff) * (32768 / n)) >> 15);  // depth
    default: return nearest(float(diff) / float(n));
    }
}

inline uint8_t byteOf(uint32_t v, int k) { return uint8_t(v >> (8 * k)); }

// Multiplies two colours byte by byte and keeps the high half, so 255 times 255 gives 254, not
// 255. Bytes from the given count upward are left zero.
inline uint32_t productBytes(uint32_t a, uint32_t b, int bytes)
{
    uint32_t out = 0;
    for (int k = 0; k < bytes; ++k)
        out |= uint32_t((byteOf(a, k) * byteOf(b, k)) >> 8) << (8 * k);
    return out;
}

// Takes 8.8 coordinates; the shifts round down, so -1 means column -1. Columns are not wrapped
// within their row: column 512 of row 0 is cell 512, the start of row 1, and column -1 of row 0 is
// cell 262143.
inline int64_t cellOf(int32_t column88, int32_t row88)
{
    return modCells(int64_t(row88 >> 8) * 512 + (column88 >> 8));
}

// Pixel of the map models from depth-less values a[] (8.8).
inline uint32_t mapPixel(int model, const int32_t* a, const Maps& m)
{
    switch (model) {
    // Model 3 reads the environment map through a[0] and a[1] because corner() stores its
    // environment coordinates in the texture fields.
    case 3: return m.environment[cellOf(a[0], a[1])];
    case 5: return m.texture[cellOf(a[0], a[1])];
    // The interpolated colour scales the texture bytes: 200 with a colour of 128 gives 25600 >> 8
    // = 100. Nothing is clamped here, so colours must stay within 0 to 255 for a product to fit
    // its own byte.
    case 6: {
        const uint32_t t = m.texture[cellOf(a[3], a[4])];
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k)
            out |= uint32_t((byteOf(t, k) * (a[k] >> 8)) >> 8) << (8 * k);
        return out;
    }
    case 7: {
        const uint32_t e = m.environment[cellOf(a[2], a[3])];
        const uint32_t t = m.texture[cellOf(a[0], a[1])];
        return productBytes(e, t, 3) | 0xFF000000u;
    }
    default: {  // 4, 8
        // The index is kept unreduced, and its neighbours are wrapped when they are read. The
        // height differences, left minus right and above minus below, shift the environment lookup
        // by up to 255 cells either way.
        const int64_t i = int64_t(a[1] >> 8) * 512 + (a[0] >> 8);
        const auto height = [&](int64_t k) { return int(m.bumps[modCells(k)]); };
        const int gx = height(i - 1) - height(i + 1);
        const int gy = height(i - 512) - height(i + 512);
        // The column comes from a[3] and the row from a[2], the opposite of model 7. The unsigned
        // shift turns a negative coordinate into a large one: -256 becomes 16777215, which the
        // range test below rejects instead of wrapping.
        const int64_t column = int64_t(uint32_t(a[3]) >> 8) + gx;
        const int64_t row = int64_t(uint32_t(a[2]) >> 8) + gy;
        // A lookup outside the environment map gives pixel 0 rather than no pixel: span() still
        // writes it to the frame and updates the depth.
        if (column < 0 || column > 511 || row < 0 || row > 511)
            return 0;
        const uint32_t e = m.environment[row * 512 + column];
        return model == 4 ? e : productBytes(e, m.texture[modCells(i)], 4);
    }
    }
}

// Model 10 keeps floats in the integer depth cells. Copying the bytes avoids reading an int32_t
// object through a float pointer, which the language does not allow.
inline float loadFloat(const int32_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
inline void storeFloat(int32_t* p, float f) { std::memcpy(p, &f, 4); }

// Draws one row between two edges, which may arrive in either left-right order. The row test, the
// ordering of the ends and the clipping come first, then one of three loops: floats in lanes for
// model 10, colours for models 0 and 2, and fixed-point values for the rest.
inline void span(int model, int y, const EdgeValues& longEdge, const EdgeValues& shortEdge, const Maps& m, const Target& t)
{
    if (model == 10 ? (y < 0 || y >= t.height) : (y < t.ymin || y >= t.ymax))
        return;
    // The shift rounds down to whole columns. The left column is drawn and the right one is not,
    // so spans that meet share no pixel, and equal columns draw nothing.
    int xl = longEdge.x >> 8, xr = shortEdge.x >> 8;
    if (xl == xr)
        return;
    EdgeValues left = longEdge, right = shortEdge;
    // The whole records change places, so depth and attributes stay with the end they belong to.
    if (xl > xr) {
        std::swap(xl, xr);
        std::swap(left, right);
    }
    if (xl >= t.width || xr <= 0)
        return;
    // The width is taken before clipping, so a span that is cut by the border keeps the steps of
    // the full span. The start values then move past the skipped columns.
    const int n = xr - xl;
    const int skip = xl < 0 ? -xl : 0;
    const auto at = [&](int x) { return size_t(y) * size_t(t.width) + size_t(x); };

    if (model == 10) {
        const float step = float(((long double)right.floatDepth - (long double)left.floatDepth) / n);
        // The start moves by one product that is rounded once. Adding the step skip times in float
        // would gather a different error.
        const float d = skip ? float((long double)left.floatDepth + (long double)step * skip) : left.floatDepth;
        xl += skip;
        xr = std::min(xr, t.width);
        const int count = xr - xl;
        float lane[4];
        // Four lanes start one step apart and each moves by four steps at a time. In float this
        // rounds differently from adding one step per pixel, so a simple loop would not give the
        // same depths.
        for (int k = 0; k < 4; ++k)
            lane[k] = d + float(k) * step;
        const float step4 = 4.0f * step;
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            for (int k = 0; k < 4; ++k) {
                int32_t* z = t.depth + at(xl + i + k);
                // A strict comparison keeps the pixel already there when depths are equal, and a
                // NaN depth draws nothing. The single-pixel loop below keeps the same rule.
                if (loadFloat(z) > lane[k]) {
                    storeFloat(z, lane[k]);
                    t.frame[at(xl + i + k)] = m.faceColour;
                }
                lane[k] = lane[k] + step4;
            }
        }
        // After the groups, lane 0 stands at column i, so the rest goes on from it. With 10
        // pixels, two groups cover 0 to 7 and this loop draws 8 and 9.
        float e = lane[0];
        for (; i < count; ++i) {
            int32_t* z = t.depth + at(xl + i);
            if (e < loadFloat(z)) {
                storeFloat(z, e);
                t.frame[at(xl + i)] = m.faceColour;
            }
            e = e + step;
        }
        return;
    }

    const ModelSteps r = stepsOfModel(model);
    if (model == 0 || model == 2) {
        // For a span wider than 32768 columns this is 0, so colour and depth stay at their left
        // values.
        const int32_t q = 32768 / n;
        const int32_t depthStep = spanStep(Step::reciprocal, left.depth, right.depth, n);
        int32_t depth = left.depth;
        int32_t colour[3], colourStep[3];
        for (int k = 0; k < 3; ++k) {
            // The colour ends lose their fractions before the step is formed. From 0 to 255 over
            // 10 pixels, q is 3276 and the step 835380 >> 7 = 6526, about 25.5 per pixel in 8.8.
            const int32_t l = left.a[k] >> 8, rr = right.a[k] >> 8;
            colourStep[k] = mul32(sub32(rr, l), q) >> 7;
            colour[k] = l;
        }
        if (skip) {
            depth = add32(depth, mul32(depthStep, skip));
            // The clipped start colour is cut to a whole number, unlike the depth. With a step of
            // 6526 and 3 skipped columns it moves by 19578 >> 8 = 76 and drops the remainder, so
            // it can differ from a walk over the hidden columns.
            for (int k = 0; k < 3; ++k)
                colour[k] = add32(colour[k], mul32(colourStep[k], skip) >> 8);
            xl = 0;
        }
        xr = std::min(xr, t.width);
        int32_t acc[3];
        for (int k = 0; k < 3; ++k)
            acc[k] = mul32(colour[k], 256);
        for (int x = xl; x < xr; ++x) {
            if (depth < t.depth[at(x)]) {
                t.depth[at(x)] = depth;
                uint32_t p = 0;
                // The rounded-down steps can carry a colour slightly past its range, so it is
                // clamped as it is packed. The accumulator itself stays unclamped and the walk
                // continues from the true value.
                for (int k = 0; k < 3; ++k)
                    p |= uint32_t(std::clamp(acc[k] >> 8, 0, 255)) << (8 * k);
                t.frame[at(x)] = p;
            }
            // Depth and colours move on whether or not the pixel passed the depth test; otherwise
            // a hidden pixel would shift the rest of the span.
            depth = add32(depth, depthStep);
            for (int k = 0; k < 3; ++k)
                acc[k] = add32(acc[k], colourStep[k]);
        }
        return;
    }

    int32_t depth = left.depth;
    const int32_t depthStep = spanStep(r.spanDepth, left.depth, right.depth, n);
    int32_t a[5], as[5];
    for (int k = 0; k < r.attributes; ++k) {
        a[k] = left.a[k];
        as[k] = spanStep(r.spanAttribute, left.a[k], right.a[k], n);
    }
    // In wrapping integer arithmetic one product equals skip single additions, so a clipped span
    // has the same values here as an unclipped one.
    if (skip) {
        depth = add32(depth, mul32(depthStep, skip));
        for (int k = 0; k < r.attributes; ++k)
            a[k] = add32(a[k], mul32(as[k], skip));
        xl = 0;
    }
    xr = std::min(xr, t.width);

    if (model == 1) {
        // Groups of four lanes, then single pixels continuing from the lanes.
        const int count = xr - xl;
        // Integer lanes are exact modulo 2^32, so they hold the same depths as single steps,
        // unlike the float lanes of model 10.
        int32_t lane[4];
        for (int k = 0; k < 4; ++k)
            lane[k] = add32(depth, mul32(depthStep, k));
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            for (int k = 0; k < 4; ++k) {
                if (t.depth[at(xl + i + k)] > lane[k]) {
                    t.depth[at(xl + i + k)] = lane[k];
                    t.frame[at(xl + i + k)] = m.faceColour;
                }
                lane[k] = add32(lane[k], mul32(depthStep, 4));
            }
        }
        int32_t d = lane[0];
        for (; i < count; ++i) {
            if (d < t.depth[at(xl + i)]) {
                t.depth[at(xl + i)] = d;
                t.frame[at(xl + i)] = m.faceColour;
            }
            d = add32(d, depthStep);
        }
        return;
    }

    for (int x = xl; x < xr; ++x) {
        if (depth < t.depth[at(x)]) {
            // The maps are read just for pixels that pass the depth test, with the attributes as
            // they stand at this column.
            t.frame[at(x)] = mapPixel(model, a, m);
            t.depth[at(x)] = depth;
        }
        depth = add32(depth, depthStep);
        for (int k = 0; k < r.attributes; ++k)
            a[k] = add32(a[k], as[k]);
    }
}

// Walks one long edge, from the top corner to the bottom one, against two short edges that meet at
// the middle corner, and hands each row to span(). Whole triangles are dropped first by tests that
// depend on the model.
inline void triangle(int model, const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const Maps& m,
              const Target& t)
{
    const std::array<const TriangleVertex*, 3> p = rowOrder(v0, v1, v2);
    const TriangleVertex &a = *p[0], &b = *p[1], &c = *p[2];
    if (model == 10) {
        // Model 10 has no band test. It drops a triangle wholly left of or above the area here and
        // leaves the right and lower borders to span().
        if ((a.x < 0 && b.x < 0 && c.x < 0) || (a.y < 0 && b.y < 0 && c.y < 0))
            return;
    } else {
        // At least one corner must lie below row ymin and no lower than row ymax. For the band 10
        // to 20, a corner on row 10 does not count but one on row 20 does.
        bool inBand = false;
        for (const TriangleVertex* v : p)
            inBand = inBand || (t.ymin < v->y && v->y <= t.ymax);
        if (!inBand)
            return;
    }
    // One coordinate outside 0 to 511 drops the whole triangle in these two models. The other map
    // models wrap or test their cells pixel by pixel instead.
    if (model == 3 || model == 5)
        for (const TriangleVertex* v : p)
            if (v->tex.u < 0 || v->tex.u >= 512 || v->tex.v < 0 || v->tex.v >= 512)
                return;
    // The steps cover whole edges, not the part inside the band. Rows above the band are walked
    // too, so a row gets the same values whichever band draws it.
    const EdgeValues longStep = stepsOf(model, a, c, c.y - a.y);
    const EdgeValues upperStep = stepsOf(model, a, b, b.y - a.y);
    const EdgeValues lowerStep = stepsOf(model, b, c, c.y - b.y);
    EdgeValues longEdge = startAt(model, a), shortEdge = startAt(model, a);
    for (int y = a.y; y < b.y; ++y) {
        span(model, y, longEdge, shortEdge, m, t);
        advance(longEdge, longStep);
        advance(shortEdge, upperStep);
    }
    // The short edge starts again from the exact middle corner, which discards the error gathered
    // above it, while the long edge runs on. Row c.y is not drawn, and with a flat top the first
    // loop does nothing.
    shortEdge = startAt(model, b);
    for (int y = b.y; y < c.y; ++y) {
        span(model, y, longEdge, shortEdge, m, t);
        advance(longEdge, longStep);
        advance(shortEdge, lowerStep);
    }
}

// ---- Per-corner values of the dispatch: what renderRegion hands each model

inline TriangleVertex corner(int model, const Vec3& view, const Vec3& n, TexCoord tex, const Light& light, const Vec3& spot,
                      const uint32_t* lightMapCells)
{
    using X = long double;
    TriangleVertex v;
    // Positions saturate but depth wraps: 40000 becomes 32767 as x, yet -25536 as depth. The float
    // depth keeps the unrounded value.
    v.x = sat16(nearest(view.x));
    v.y = sat16(nearest(view.y));
    v.depth = int16_t(uint16_t(uint32_t(nearest(view.z))));
    v.floatDepth = view.z;
    // Maps a component from -1..1 to 0..510, with the middle at 255. The product and sum are
    // formed in extended precision and rounded once, since single precision can land on the other
    // side of a half.
    const TexCoord env{sat16(nearestX(X(255) * n.x + X(255))), sat16(nearestX(X(255) * n.y + X(255)))};
    // The normal picks a cell of the light map, x giving the column and y the row. Components must
    // lie within -1 to 1, because the index is not limited here; the largest is then 510 * 512 +
    // 510 = 261630.
    const auto lightMapColour = [&] {
        const int column = nearestX(X(255) * n.x + X(255)), row = nearestX(X(255) * n.y + X(255));
        const uint32_t cell = lightMapCells[row * 512 + column];
        for (int k = 0; k < 3; ++k)
            v.colour[k] = byteOf(cell, k);
    };
    switch (model) {
    case 0: {
        // The unit direction from the corner to the spot is worked out in single precision. The
        // grouping of the sums is deliberate to the result: regrouping them can change the last
        // bit and then a rounded colour.
        const float dx = spot.x - view.x, dy = spot.y - view.y, dz = spot.z - view.z;
        const float r = 1.0f / std::sqrt((dx * dx + dy * dy) + dz * dz);
        float d = (n.x * (dx * r) + n.y * (dy * r)) + n.z * (dz * r);
        // A corner turned away from the spot counts as zero, which leaves just the diffuse term in
        // its colour.
        if (d < 0)
            d = 0;
        float s = d;
        // Five squarings raise d to the 32nd power, so the highlight fades fast: 0.9 gives about
        // 0.034.
        for (int i = 0; i < 5; ++i)
            s = s * s;
        int32_t c[3];
        for (int k = 0; k < 3; ++k) {
            // The diffuse value is added whole and the ambient one is scaled by d. With the
            // fixture's lane 0 and d at 1, 255 + 51 + 15 = 321 is limited to 255; with d at 0 the
            // result is 51.
            float ck = float(light.specular[k]) * s + float(light.diffuse[k]);
            ck = ck + float(light.ambient[k]) * d;
            c[k] = nearest(std::min(ck, 255.0f));
        }
        v.colour[0] = uint16_t(c[2]);  // blue
        v.colour[1] = uint16_t(c[0]);  // green
        v.colour[2] = uint16_t(c[1]);  // red
        break;
    }
    case 2: lightMapColour(); break;
    case 3: v.tex = env; break;
    case 5: v.tex = tex; break;
    case 6:
        lightMapColour();
        v.tex = tex;
        break;
    case 4:
    case 7:
    case 8:
        v.tex = tex;
        v.env = env;
        break;
    default: break;
    }
    return v;
}

// Models 1 and 10: row from the x components, column from the y components.
inline uint32_t faceColour(const Vec3& n0, const Vec3& n1, const Vec3& n2, const uint32_t* lightMapCells)
{
    using X = long double;
    // The average stays in extended precision until the one rounding. Normals that cancel out give
    // row 255 and column 255, cell 130815. The top byte is then set whatever the map holds.
    const int row = nearestX((X(n0.x) + X(n1.x) + X(n2.x)) / 3 * 255 + 255);
    const int column = nearestX((X(n0.y) + X(n1.y) + X(n2.y)) / 3 * 255 + 255);
    return lightMapCells[row * 512 + column] | 0xFF000000u;
}

}  // namespace ref

// ---------------------------------------------------------------------------
// The real rasterizers behind one switch, and buffers to compare.

inline void drawReal(int model, const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
              const ref::Maps& m, const RasterTarget& t)
{
    // Models 0 and 2 share a rasterizer, as their difference lies in the corner colours, and
    // models 3 and 5 differ in the map passed. The cases must match those of mapPixel and span(),
    // or the comparison means nothing.
    switch (model) {
    case 0:
    case 2: DrawGouraudTriangle(v0, v1, v2, t); break;
    case 1: DrawFlatTriangle(v0, v1, v2, m.faceColour, t); break;
    case 3: DrawMappedTriangle(v0, v1, v2, m.environment, t); break;
    case 4: DrawBumpTriangle(v0, v1, v2, m.environment, m.bumps, t); break;
    case 5: DrawMappedTriangle(v0, v1, v2, m.texture, t); break;
    case 6: DrawGouraudTexturedTriangle(v0, v1, v2, m.texture, t); break;
    case 7: DrawDoubleTextureTriangle(v0, v1, v2, m.environment, m.texture, t); break;
    case 8: DrawBumpTextureTriangle(v0, v1, v2, m.environment, m.bumps, m.texture, t); break;
    case 10: DrawFlatTriangleFloatDepth(v0, v1, v2, m.faceColour, t); break;
    default: break;
    }
}

// The fourth byte is not significant in models 0, 2, 6 and 8.
inline uint32_t significantBytes(int model)
{
    return (model == 0 || model == 2 || model == 6 || model == 8) ? 0x00FFFFFFu : 0xFFFFFFFFu;
}

inline constexpr int W = 64, H = 48;
// This is 327680000, far above the largest scaled corner depth of 32767 * 256 = 8388352, so the
// first triangle over a pixel passes the depth test.
inline constexpr int32_t integerFar = 0x13880000;

struct Pair {
    std::vector<uint32_t> frame, refFrame;
    std::vector<int32_t> depth, refDepth;

    // refFrame is copied from frame, which works because frame is declared first. The depth fill
    // must hold W * H values, since both drawings index the full area.
    Pair(uint32_t frameFill, const std::vector<int32_t>& depthFill)
        : frame(size_t(W) * H, frameFill), refFrame(frame), depth(depthFill), refDepth(depthFill) {}

    // The targets point into this object's vectors, so they must not outlive it.
    RasterTarget real(int ymin, int ymax) { return RasterTarget{frame.data(), depth.data(), W, H, ymin, ymax, 0, W}; }
    ref::Target reference(int ymin, int ymax) { return ref::Target{refFrame.data(), refDepth.data(), W, H, ymin, ymax}; }

    // Empty when both agree; otherwise a picture ('X' frame, 'z' depth only) and
    // the first differing element.
    std::string differences(uint32_t significant) const
    {
        std::ostringstream first;
        std::string picture;
        bool any = false;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + x;
                // Frame words are compared through the mask, but depth cells bit for bit, which
                // for model 10 means identical float bits.
                const bool f = ((frame[i] ^ refFrame[i]) & significant) != 0;
                const bool z = depth[i] != refDepth[i];
                picture += f ? 'X' : (z ? 'z' : '.');
                if ((f || z) && !any) {
                    any = true;
                    first << "first at (" << x << ", " << y << "): frame real " << std::hex << frame[i] << " ref "
                          << refFrame[i] << ", depth real " << std::dec << depth[i] << " ref " << refDepth[i] << "\n";
                }
            }
            picture += '\n';
        }
        return any ? first.str() + picture : std::string();
    }
};

inline std::string describe(const TriangleVertex& v)
{
    std::ostringstream s;
    s << "(x " << v.x << " y " << v.y << " z " << v.depth << " zf " << v.floatDepth << " c " << v.colour[0] << ","
      << v.colour[1] << "," << v.colour[2] << " t " << v.tex.u << "," << v.tex.v << " e " << v.env.u << ","
      << v.env.v << ")";
    return s.str();
}

// The list fills three colours, then texture u and v, then environment u and v: {10, 20, 30, 5, 6}
// sets the colours and texture 5, 6 and leaves the environment at 0. It may hold at most seven
// values, as the array has no room for more. The float depth gets a quarter extra so that it is
// not a whole number.
inline TriangleVertex vertex(int x, int y, int depth, std::initializer_list<int> attributes = {})
{
    TriangleVertex v;
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.depth = int16_t(depth);
    v.floatDepth = float(depth) + 0.25f;
    int a[7] = {0, 0, 0, 0, 0, 0, 0};
    int k = 0;
    for (int value : attributes)
        a[k++] = value;
    for (int c = 0; c < 3; ++c)
        v.colour[c] = uint16_t(a[c]);
    v.tex = TexCoord{int16_t(a[3]), int16_t(a[4])};
    v.env = TexCoord{int16_t(a[5]), int16_t(a[6])};
    return v;
}

// Random maps kept for the whole file: texture and environment random words, two
// bump maps (steep: any byte; gentle: 0..5, so most lookups stay in the map).
struct TestMaps {
    std::vector<uint32_t> texture, environment;
    std::vector<uint8_t> steep, gentle;
    TestMaps() : texture(262144), environment(262144), steep(262144), gentle(262144)
    {
        // The fixed seed gives the same maps on each run. The four draws per cell share one
        // sequence, so adding or moving a draw changes all the contents after it.
        std::mt19937 rng(1234);
        for (size_t i = 0; i < 262144; ++i) {
            texture[i] = uint32_t(rng());
            environment[i] = uint32_t(rng());
            steep[i] = uint8_t(rng());
            gentle[i] = uint8_t(rng() % 6);
        }
    }
    ref::Maps maps(bool gentleBumps) const
    {
        ref::Maps m;
        m.texture = texture.data();
        m.environment = environment.data();
        m.bumps = gentleBumps ? gentle.data() : steep.data();
        m.faceColour = 0xFF3A7C15u;
        return m;
    }
};

inline const TestMaps& testMaps()
{
    // Built on first use and kept until the program ends, so the pointers handed out by maps()
    // stay valid for the tests.
    static const TestMaps maps;
    return maps;
}

inline const int allModels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10};

// Model 10 ignores the integer argument and gets the bit pattern of a float, because its depth
// cells are read as floats.
inline std::vector<int32_t> depthFill(int model, int32_t integer = integerFar)
{
    int32_t far = integer;
    if (model == 10) {
        const float f = 6000.1f;
        std::memcpy(&far, &f, 4);
    }
    return std::vector<int32_t>(size_t(W) * H, far);
}

// Draws the triangles in order with both, in one band, and compares.
inline void expectSameAsReference(int model, const std::vector<std::array<TriangleVertex, 3>>& triangles, int ymin, int ymax,
                           const std::vector<int32_t>& depth, bool gentleBumps, const std::string& what)
{
    // All triangles go into the same pair of buffers before the one comparison, so later ones are
    // tested against the depths earlier ones left. A failure prints the corners in drawing order.
    Pair p(0x11111111u, depth);
    const ref::Maps m = testMaps().maps(gentleBumps);
    for (const auto& t : triangles) {
        drawReal(model, t[0], t[1], t[2], m, p.real(ymin, ymax));
        ref::triangle(model, t[0], t[1], t[2], m, p.reference(ymin, ymax));
    }
    const std::string diff = p.differences(significantBytes(model));
    if (!diff.empty()) {
        std::string corners;
        for (const auto& t : triangles)
            corners += describe(t[0]) + " " + describe(t[1]) + " " + describe(t[2]) + "\n";
        ADD_FAILURE() << "model " << model << " band " << ymin << ".." << ymax << " " << what << "\n"
                      << corners << diff;
    }
}


// ---------------------------------------------------------------------------
// The dispatch: per-corner values and the face loop, through renderRegion and
// the worker strips, against the reference fed with ref::corner's values.

class DispatchTest : public ::testing::Test {
protected:
    // Saves the global state that the tests change, then puts known maps and light in its place.
    // The saving must come first, or TearDown would restore the test data.
    void SetUp() override
    {
        savedMesh = mesh;
        savedLight = lights[0];
        savedSpot = view.spotPosition;
        savedLightMap.assign(lightMap, lightMap + mapCells);
        savedEnvironment.assign(environmentMap, environmentMap + mapCells);
        savedTexture.assign(textureImage, textureImage + mapCells);
        savedBumps.assign(bumpMap, bumpMap + mapCells);
        savedModel = buttonTable[btnDrawModel].state;
        savedThreads = renderThreadCount();
        savedPlane = ::view.shadowPlane;

        const TestMaps& maps = testMaps();
        std::mt19937 rng(77);
        // The light map's top byte is cleared, so a face colour's set top byte must come from the
        // code that forms it.
        for (int i = 0; i < mapCells; ++i)
            lightMap[i] = uint32_t(rng()) & 0x00FFFFFFu;
        std::copy(maps.environment.begin(), maps.environment.end(), environmentMap);
        std::copy(maps.texture.begin(), maps.texture.end(), textureImage);
        std::copy(maps.gentle.begin(), maps.gentle.end(), bumpMap);
        // The start-up triples: lanes told apart, so the spot colour's blue must
        // come from lane 2, green from lane 0, red from lane 1.
        Light l = lights[0];
        const uint16_t diffuse[3] = {51, 71, 11}, ambient[3] = {15, 99, 17}, specular[3] = {255, 255, 5};
        for (int k = 0; k < 3; ++k) {
            l.diffuse[k] = diffuse[k];
            l.ambient[k] = ambient[k];
            l.specular[k] = specular[k];
        }
        lights[0] = l;
        view.spotPosition = Vec3{-500.0f, -500.0f, -900.0f};
    }
    void TearDown() override
    {
        // The global mesh may still point into this fixture's vectors, so it is restored before
        // they are destroyed.
        mesh = savedMesh;
        lights[0] = savedLight;
        view.spotPosition = savedSpot;
        std::copy(savedLightMap.begin(), savedLightMap.end(), lightMap);
        std::copy(savedEnvironment.begin(), savedEnvironment.end(), environmentMap);
        std::copy(savedTexture.begin(), savedTexture.end(), textureImage);
        std::copy(savedBumps.begin(), savedBumps.end(), bumpMap);
        buttonTable[btnDrawModel].state = savedModel;
        setRenderThreadCount(savedThreads);
        ::view.shadowPlane = savedPlane;
        if (ownsScreen)
            releaseScreen();
    }

    // The 64 x 48 render area of the screen buffers.
    void initSmallScreen()
    {
        // A failed assertion returns from this function alone, so a test that must stop has to
        // check for the failure itself. Ownership is noted before the size checks, so TearDown
        // releases the screen even when those fail.
        ASSERT_TRUE(initScreen(W + 400, H + 100));
        ownsScreen = true;
        ASSERT_EQ(screen.renderWidth, W);
        ASSERT_EQ(screen.renderHeight, H);
    }

    // A random mesh over the 64 x 48 area: positions with halves (ties), some far
    // outside, normals of unit length (some pointing at the spot, one whose
    // environment coordinate differs in single precision), coordinates around the
    // texture's edges.
    void makeMesh(unsigned seed)
    {
        // A seed repeats the mesh with the same standard library; how the real distribution turns
        // draws into floats is left to the library. Values inside braces are drawn from left to
        // right, which fixes the order of x, y and z.
        std::mt19937 rng(seed);
        const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        const int vertices = 30, faces = 40;
        // The vectors hold one zeroed element past the last vertex. Faces pick indices 0 to 29 and
        // do not reach it.
        positions.assign(vertices + 1, Vec3{});
        normals.assign(vertices + 1, Vec3{});
        tex.assign(vertices + 1, TexCoord{});
        faceList.assign(faces, Face{});
        for (int i = 0; i < vertices; ++i) {
            Vec3 p{uniform(-20, 84), uniform(-20, 68), uniform(-3000, 3000)};
            if (i % 5 == 0) {  // exact halves: ties to even
                p.x = std::floor(p.x) + 0.5f;
                p.y = std::floor(p.y) + 0.5f;
                p.z = std::floor(p.z) + 0.5f;
            }
            if (i == 7)
                p = Vec3{40000.0f, 20.0f, 40000.4f};  // x saturates, depth keeps its low 16 bits
            // Here y saturates at -32768, while depth -40000 wraps to 25536.
            if (i == 8)
                p = Vec3{-3.0f, -40000.0f, -40000.0f};
            positions[size_t(i)] = p;
            Vec3 n{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            // The ties go to 382 and 128, the even neighbours.
            if (i % 6 == 0)
                n = Vec3{0.5f, -0.5f, -0.70710677f};  // 382.5 and 127.5: ties to even
            const float r = 1.0f / std::sqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
            normals[size_t(i)] = Vec3{n.x * r, n.y * r, n.z * r};
            if (i % 6 == 1)  // 255 x -0.7f + 255 is just above 76.5: 77, not 76
                normals[size_t(i)] = Vec3{-0.7f, 0.7f, -0.14f};
            // Every fourth vertex keeps coordinates up to 529, which makes model 5 drop its faces
            // when one is past 511 and makes other models wrap. The remaining vertices draw again
            // within the map.
            tex[size_t(i)] = TexCoord{int16_t(rng() % 530), int16_t(rng() % 530)};
            if (i % 4 != 0)
                tex[size_t(i)] = TexCoord{int16_t(rng() % 512), int16_t(rng() % 512)};
        }
        // Indices are drawn independently, so a face may name a vertex twice and collapse to a
        // line or a point.
        for (int f = 0; f < faces; ++f)
            faceList[size_t(f)] = Face{uint16_t(rng() % vertices), uint16_t(rng() % vertices), uint16_t(rng() % vertices)};
        // The mesh borrows this fixture's vectors. Resizing one afterwards could leave its pointer
        // dangling, so a new mesh goes through this function again.
        mesh = Mesh{};
        mesh.vertexCount = vertices;
        mesh.faceCount = faces;
        mesh.viewVertices = positions.data();
        mesh.rotatedNormals = normals.data();
        mesh.texCoords = tex.data();
        mesh.faces = faceList.data();
    }

    // The reference frame of one model over the given bands (model 10: whole area).
    void drawReference(int model, ref::Target t, const std::vector<std::pair<int, int>>& bands)
    {
        const ref::Maps m = mapsNow();
        // Bands are drawn one after another, with all faces in list order inside each. The target
        // is a copy, so the caller's band limits do not change.
        for (const auto& band : bands) {
            t.ymin = band.first;
            t.ymax = band.second;
            for (const Face& f : faceList) {
                const uint32_t idx[3] = {f.a, f.b, f.c};
                TriangleVertex c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = ref::corner(model, positions[idx[k]], normals[idx[k]], tex[idx[k]], lights[0], view.spotPosition,
                                       lightMap);
                // The face colour differs per face, so it goes into a copy of the maps.
                ref::Maps fm = m;
                fm.faceColour = ref::faceColour(normals[f.a], normals[f.b], normals[f.c], lightMap);
                if (model == 0)
                    ref::triangle(model, c[2], c[1], c[0], fm, t);  // reverse corner order
                else
                    ref::triangle(model, c[0], c[1], c[2], fm, t);
            }
        }
    }

    // Reads the global maps at the time of the call, so changes a test makes after SetUp reach the
    // reference too. The face colour stays 0 until drawReference sets it.
    static ref::Maps mapsNow()
    {
        ref::Maps m;
        m.texture = textureImage;
        m.environment = environmentMap;
        m.bumps = bumpMap;
        return m;
    }

    Mesh savedMesh;
    Light savedLight;
    Vec3 savedSpot;
    std::vector<uint32_t> savedLightMap, savedEnvironment, savedTexture;
    std::vector<uint8_t> savedBumps;
    uint8_t savedModel = 0;
    int savedThreads = 1;
    Vec4 savedPlane{};
    bool ownsScreen = false;
    // Storage behind the global mesh. The reference reads these vectors directly, so both drawings
    // start from the same data.
    std::vector<Vec3> positions, normals;
    std::vector<TexCoord> tex;
    std::vector<Face> faceList;
};

}  // namespace support::filled
