// Independent check of the filled-triangle rasterizers (models 0 to 8 and 10),
// their per-corner hand-over values, model 0's floor and shadows: a plain, slow
// transcription of the scan rules (ordering, band rejection, edge and span step
// forms, clipping, depth rule, pixel formulas) drawn beside the real rasterizers
// on hand-made and random triangles, compared bit for bit in frame and depth.
// The transcription follows the team's documented choices: exact reciprocals,
// exact corner differences, map indices clamped for non-finite normals.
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
#include "panel/settings.h"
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

namespace {

// ===========================================================================
// The reference: written from the scan rules, one value at a time.

namespace ref {

// A map is 512 by 512 cells, 512 * 512 = 262144. Indices are linear, row * 512 + column, and wrap
// at this count.
constexpr int64_t cells = 262144;

// Keeps the low 32 bits. Signed overflow is undefined in C++, so sums and products are formed in
// 64 bits and cut down here: 2147483647 + 1 becomes -2147483648. The helpers below go through this
// function, which lets the reference wrap without undefined behaviour.
int32_t wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
int32_t add32(int32_t a, int32_t b) { return wrap32(int64_t(a) + b); }
int32_t sub32(int32_t a, int32_t b) { return wrap32(int64_t(a) - b); }
int32_t mul32(int32_t a, int32_t b) { return wrap32(int64_t(a) * b); }
// The % operator keeps the sign of its left operand, so -1 % 262144 is -1. Adding cells and
// reducing again gives 262143, the last cell of the map, and leaves indices already in range as
// they are.
int64_t modCells(int64_t i) { return ((i % cells) + cells) % cells; }

// Nearest, ties to even (the default rounding mode), for finite in-range values.
int32_t nearest(float v) { return int32_t(std::nearbyint(v)); }
// The extended precision form lets a formula such as 255 * n + 255 be rounded once, at the end.
// Rounding to float first could move a value onto or off a tie. Ties go to even: 382.5 gives 382
// and 127.5 gives 128.
int32_t nearestX(long double v) { return int32_t(std::nearbyintl(v)); }
// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536. Depth
// takes the other way in corner() and keeps its low 16 bits.
int16_t sat16(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The maps and the face colour a model reads.
struct Maps {
    // A model reads just the maps its branch in mapPixel uses, so the others may stay null. The
    // flat models 1 and 10 read faceColour and no map at all.
    const uint32_t* texture = nullptr;
    const uint32_t* environment = nullptr;
    const uint8_t* bumps = nullptr;
    uint32_t faceColour = 0;
};

// Pointers into buffers the caller owns, laid out as y * width + x. The band is half open for
// pixels, ymin <= y < ymax, but triangle() tests corners against ymin < y <= ymax, so the two
// limits are read differently.
struct Target {
    uint32_t* frame;
    int32_t* depth;
    int width, height;
    int ymin, ymax;  // band (model 10 ignores it)
};

// Which step form each value takes. Edge: T, R, S (exact division), s (S through
// the reciprocal of n times 256). Span: T, R, F; colours of 0 and 2 handled apart.
struct Rule {
    // How many entries of EdgeValues::a the model steps; the letters after it select a branch in
    // edgeStep or spanStep. The letters matter because forms that agree in exact arithmetic
    // truncate or round differently, and the comparison is bit for bit.
    int attributes;
    char edgeX, edgeDepth, edgeAttribute;
    int depthScale;
    char spanDepth, spanAttribute;
};

// Depth is scaled by 256 except in model 6, which uses 128, so a corner depth of 50 is stored as
// 6400 there and as 12800 elsewhere. Stored depths of model 6 therefore can't be mixed in one
// buffer with those of another model.
Rule ruleOf(int model)
{
    switch (model) {
    case 0:
    case 2: return {3, 'R', 'R', 'R', 256, 'R', 'R'};
    case 1: return {0, 'T', 'T', 'T', 256, 'T', 'T'};
    case 3:
    case 5: return {2, 'T', 'T', 'T', 256, 'T', 'T'};
    case 6: return {5, 'T', 'T', 'T', 128, 'T', 'T'};
    case 4:
    case 7: return {4, 'T', 'T', 's', 256, 'T', 'F'};
    case 8: return {4, 'S', 'S', 'S', 256, 'F', 'F'};
    default: return {0, 'T', 'T', 'T', 256, 'T', 'T'};  // 10: depth in float
    }
}

// The attributes a model steps, in a fixed order.
int attributeOf(int model, const TriangleVertex& v, int k)
{
    // The order set here is the order mapPixel reads: for model 6 colours in 0 to 2 and map
    // coordinates in 3 and 4, for the pair models texture in 0 and 1 and environment in 2 and 3. A
    // change on one side needs the same change on the other.
    switch (model) {
    case 0:
    case 2: return v.colour[k];
    case 3:
    case 5: return k == 0 ? v.tex.u : v.tex.v;
    case 6: return k < 3 ? v.colour[k] : (k == 3 ? v.tex.u : v.tex.v);
    default: {  // 4, 7, 8
        const int values[4] = {v.tex.u, v.tex.v, v.env.u, v.env.v};
        return values[k];
    }
    }
}

// The running values of one edge at one row. Columns and attributes are fixed point with eight
// fraction bits, so 256 is one whole unit; depth uses the model's depthScale. Integer and float
// depth are both carried, but only model 10 draws with floatDepth.
struct EdgeValues {
    int32_t x = 0, depth = 0;
    int32_t a[5] = {};
    float floatDepth = 0;
};

// Change per row along an edge of n rows; n must not be zero. Only form T uses scale, the others
// have the factor 256 built in, so a model with another depthScale needs T for its depth.
int32_t edgeStep(char form, int32_t a, int32_t b, int n, int scale)
{
    const int64_t diff = int64_t(b) - a;
    switch (form) {
    // Integer division truncates towards zero, so a falling edge and a rising edge of the same
    // size get steps of the same magnitude: 10 over 3 rows gives 853 and -10 gives -853.
    case 'T': return int32_t(diff * scale / n);
    // A truncated reciprocal, then a shift that rounds down. For n = 3, q is 10922; a difference
    // of 10 gives 109220 >> 7 = 853, while -10 gives -854, one below form T. Above 32768 rows q is
    // 0 and the value stays constant along the edge.
    case 'R': {
        const int32_t q = 32768 / n;
        return wrap32(diff * q) >> 7;
    }
    // One correctly rounded float division. The default form below rounds the reciprocal first and
    // then the product, so the two can differ in the last unit and must not be merged.
    case 'S': return nearest(float(diff * 256) / float(n));
    default: return nearest(float(diff) * ((1.0f / float(n)) * 256.0f));  // 's'
    }
}

// Values exactly at the corner, with no half pixel offset: the first row drawn uses the corner's
// own numbers. A 16 bit input times 256 stays well inside 32 bits, at most 32768 * 256 = 8388608
// in size.
EdgeValues startAt(int model, const TriangleVertex& v)
{
    const Rule r = ruleOf(model);
    EdgeValues e;
    e.x = v.x * 256;
    e.depth = v.depth * r.depthScale;
    for (int k = 0; k < r.attributes; ++k)
        e.a[k] = attributeOf(model, v, k) * 256;
    e.floatDepth = v.floatDepth;
    return e;
}

EdgeValues stepsOf(int model, const TriangleVertex& upper, const TriangleVertex& lower, int n)
{
    EdgeValues s;
    // Corners on the same row would divide by zero. Zero steps do no harm, because the row loop in
    // triangle() that would use them then runs no rows.
    if (n == 0)
        return s;
    const Rule r = ruleOf(model);
    s.x = edgeStep(r.edgeX, upper.x, lower.x, n, 256);
    s.depth = edgeStep(r.edgeDepth, upper.depth, lower.depth, n, r.depthScale);
    for (int k = 0; k < r.attributes; ++k)
        s.a[k] = edgeStep(r.edgeAttribute, attributeOf(model, upper, k), attributeOf(model, lower, k), n, 256);
    // The difference and the quotient are taken in long double and rounded to float once. Doing
    // the subtraction in float could round twice and change the last bit of model 10's depth.
    s.floatDepth = float(((long double)lower.floatDepth - (long double)upper.floatDepth) / n);
    return s;
}

// Moves an edge down one row. Entries a model doesn't use have zero steps and stay zero. The float
// depth is summed row by row, so its rounding builds up from the corner; computing start + row *
// step instead would not give the same bits.
void advance(EdgeValues& e, const EdgeValues& s)
{
    e.x = add32(e.x, s.x);
    e.depth = add32(e.depth, s.depth);
    for (int k = 0; k < 5; ++k)
        e.a[k] = add32(e.a[k], s.a[k]);
    e.floatDepth = e.floatDepth + s.floatDepth;
}

// Change per column across a span of n columns, n at least 1. The difference wraps to 32 bits
// before it is divided or scaled, so that ends far apart behave as 32 bit arithmetic does.
int32_t spanStep(char form, int32_t l, int32_t r, int n)
{
    const int32_t diff = sub32(r, l);
    switch (form) {
    case 'T': return diff / n;
    // Unlike the edge form, this one keeps 64 bits until after the shift, and the scale is already
    // in the values. For a difference of 100 over 3 columns: 100 * 10922 = 1092200, and >> 15
    // gives 33.
    case 'R': return int32_t((int64_t(diff) * (32768 / n)) >> 15);  // depth
    default: return nearest(float(diff) / float(n));               // 'F'
    }
}

uint8_t byteOf(uint32_t v, int k) { return uint8_t(v >> (8 * k)); }

// Multiplies channel by channel and shifts by 8 instead of dividing by 255, so white does not
// preserve a colour: 200 * 255 >> 8 is 199, 255 becomes 254, and 0 stays 0. With bytes = 3 the top
// byte of the result is 0.
uint32_t productBytes(uint32_t a, uint32_t b, int bytes)
{
    uint32_t out = 0;
    for (int k = 0; k < bytes; ++k)
        out |= uint32_t((byteOf(a, k) * byteOf(b, k)) >> 8) << (8 * k);
    return out;
}

// Takes 8.8 coordinates and wraps the linear index, not each coordinate. Column 512 of row 0 is
// therefore cell 512, the first cell of row 1, and column -1 lands at the end of the row before.
// The right shift rounds down, so -1 belongs to column -1.
int64_t cellOf(int32_t column88, int32_t row88)
{
    return modCells(int64_t(row88 >> 8) * 512 + (column88 >> 8));
}

// Pixel of the map models from depth-less values a[] (8.8).
uint32_t mapPixel(int model, const int32_t* a, const Maps& m)
{
    switch (model) {
    case 3: return m.environment[cellOf(a[0], a[1])];
    case 5: return m.texture[cellOf(a[0], a[1])];
    // The colour loses its fraction before the multiplication, and the product is shifted once
    // more. The loop covers three channels, so the top byte is 0 whatever the texture holds.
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
        // Three channels are multiplied and the fourth is set to 0xFF, which is why model 7 is
        // compared in all four bytes while models 6 and 8 are not.
        return productBytes(e, t, 3) | 0xFF000000u;
    }
    default: {  // 4, 8
        // The texture index is kept unwrapped so that its four neighbours can be formed first and
        // wrapped one by one. A neighbour beyond the right edge of a row is thus the first cell of
        // the next row.
        const int64_t i = int64_t(a[1] >> 8) * 512 + (a[0] >> 8);
        const auto height = [&](int64_t k) { return int(m.bumps[modCells(k)]); };
        const int gx = height(i - 1) - height(i + 1);
        const int gy = height(i - 512) - height(i + 512);
        // Here the column comes from a[3] and the row from a[2], the reverse of model 7. With
        // environment coordinates (200, 300) and a height of 10 in the cell to the right, gx is 0
        // - 10, so the look-up uses column 290 and row 200. The unsigned cast turns a negative
        // coordinate into a huge one, which the range test below rejects.
        const int64_t column = int64_t(uint32_t(a[3]) >> 8) + gx;
        const int64_t row = int64_t(uint32_t(a[2]) >> 8) + gy;
        // Outside the environment map the result is 0, not a wrapped cell. The caller still stores
        // depth for such a pixel, so it counts as drawn and hides what lies behind it.
        if (column < 0 || column > 511 || row < 0 || row > 511)
            return 0;
        const uint32_t e = m.environment[row * 512 + column];
        return model == 4 ? e : productBytes(e, m.texture[modCells(i)], 4);
    }
    }
}

// Model 10 keeps float bits in the int32_t depth cells. Copying the bytes avoids reading an
// integer object through a float pointer, which the aliasing rules forbid.
float loadFloat(const int32_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void storeFloat(int32_t* p, float f) { std::memcpy(p, &f, 4); }

// Draws one row between two edges that may come in either order. Pixels run from the left column
// up to but not including the right one, so neighbours sharing an edge don't both claim its
// column.
void span(int model, int y, const EdgeValues& longEdge, const EdgeValues& shortEdge, const Maps& m, const Target& t)
{
    // Model 10 has no band: rows are clipped to the full height, so drawing it once per band would
    // repeat the same rows.
    if (model == 10 ? (y < 0 || y >= t.height) : (y < t.ymin || y >= t.ymax))
        return;
    int xl = longEdge.x >> 8, xr = shortEdge.x >> 8;
    // Ends in the same column cover no pixel. This return also guarantees n > 0 for the divisions
    // further down.
    if (xl == xr)
        return;
    EdgeValues left = longEdge, right = shortEdge;
    if (xl > xr) {
        std::swap(xl, xr);
        // Whole sets of values change places, so depth and attributes stay with their own end.
        // Swapping only the columns would mirror the shading.
        std::swap(left, right);
    }
    if (xl >= t.width || xr <= 0)
        return;
    // The width is taken before clipping, because the steps describe the whole span. Using the
    // visible width would make the gradient depend on where the screen edge cuts. For xl = -3,
    // skip is 3 and the values are moved on three steps to column 0.
    const int n = xr - xl;
    const int skip = xl < 0 ? -xl : 0;
    const auto at = [&](int x) { return size_t(y) * size_t(t.width) + size_t(x); };

    if (model == 10) {
        const float step = float(((long double)right.floatDepth - (long double)left.floatDepth) / n);
        // The step is already rounded to float; only the product and the sum are held in long
        // double and rounded once. With no skip the left depth passes through untouched.
        const float d = skip ? float((long double)left.floatDepth + (long double)step * skip) : left.floatDepth;
        xl += skip;
        xr = std::min(xr, t.width);
        const int count = xr - xl;
        float lane[4];
        for (int k = 0; k < 4; ++k)
            lane[k] = d + float(k) * step;
        // Each lane advances by four steps at a time. Float addition is not associative, so
        // stepping pixel by pixel could give other depths; the grouping has to be kept for the
        // bits to agree.
        const float step4 = 4.0f * step;
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            for (int k = 0; k < 4; ++k) {
                int32_t* z = t.depth + at(xl + i + k);
                // A pixel is replaced only when the new depth is strictly smaller, so at equal
                // depth the triangle drawn first stays. The same rule holds in the other branches.
                if (loadFloat(z) > lane[k]) {
                    storeFloat(z, lane[k]);
                    t.frame[at(xl + i + k)] = m.faceColour;
                }
                lane[k] = lane[k] + step4;
            }
        }
        // Lane 0 has been advanced past the last full group, so it holds the depth of the next
        // pixel. The up to three pixels left then go on by single steps.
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

    const Rule r = ruleOf(model);
    if (model == 0 || model == 2) {
        const int32_t q = 32768 / n;
        const int32_t depthStep = spanStep('R', left.depth, right.depth, n);
        int32_t depth = left.depth;
        int32_t colour[3], colourStep[3];
        for (int k = 0; k < 3; ++k) {
            // End colours lose their fractions before the step is formed. For 210 over 7 columns,
            // q is 4681 and 210 * 4681 >> 7 is 7679, just under 30 * 256 = 7680, so the row reads
            // 0, 29, 59 and not 0, 30, 60.
            const int32_t l = left.a[k] >> 8, rr = right.a[k] >> 8;
            colourStep[k] = mul32(sub32(rr, l), q) >> 7;
            colour[k] = l;
        }
        if (skip) {
            depth = add32(depth, mul32(depthStep, skip));
            // The skipped distance is cut to a whole colour, and the accumulators below restart
            // with a zero fraction. With a step of 7679 and 3 skipped columns, 23037 >> 8 adds 89,
            // although the exact value is almost 90. A clipped span can therefore differ slightly
            // from the same span unclipped.
            for (int k = 0; k < 3; ++k)
                colour[k] = add32(colour[k], mul32(colourStep[k], skip) >> 8);
            xl = 0;
        }
        xr = std::min(xr, t.width);
        int32_t acc[3];
        // Back to eight fraction bits, so that colourStep can be added per pixel.
        for (int k = 0; k < 3; ++k)
            acc[k] = mul32(colour[k], 256);
        for (int x = xl; x < xr; ++x) {
            if (depth < t.depth[at(x)]) {
                t.depth[at(x)] = depth;
                uint32_t p = 0;
                // Rounded steps can carry a channel slightly outside 0 to 255. The clamp keeps it
                // from wrapping or spilling into the neighbouring byte. Channel 0 is the lowest
                // byte.
                for (int k = 0; k < 3; ++k)
                    p |= uint32_t(std::clamp(acc[k] >> 8, 0, 255)) << (8 * k);
                t.frame[at(x)] = p;
            }
            depth = add32(depth, depthStep);
            for (int k = 0; k < 3; ++k)
                acc[k] = add32(acc[k], colourStep[k]);
        }
        return;
    }

    // The flat model 1 and the map models share this set-up; ruleOf gives the flat model no
    // attributes, so its loops do nothing. Unlike the Gouraud branch, the skip is applied to the
    // full fixed point values and the fraction survives clipping.
    int32_t depth = left.depth;
    const int32_t depthStep = spanStep(r.spanDepth, left.depth, right.depth, n);
    int32_t a[5], as[5];
    for (int k = 0; k < r.attributes; ++k) {
        a[k] = left.a[k];
        as[k] = spanStep(r.spanAttribute, left.a[k], right.a[k], n);
    }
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
        // Wrapping integer sums don't depend on grouping, so these lanes hold the same depths as
        // single steps would. That is the difference from model 10, where the float lanes may not.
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

    // Depth and attributes advance for hidden pixels too; moving the steps inside the test would
    // shift the map for the pixels that follow.
    for (int x = xl; x < xr; ++x) {
        if (depth < t.depth[at(x)]) {
            t.frame[at(x)] = mapPixel(model, a, m);
            t.depth[at(x)] = depth;
        }
        depth = add32(depth, depthStep);
        for (int k = 0; k < r.attributes; ++k)
            a[k] = add32(a[k], as[k]);
    }
}

// Sorts the corners by row, rejects what the model does not draw, then walks the rows with one
// edge from top to bottom and another that changes at the middle corner. Rows outside the band are
// still stepped through, so a row's values don't depend on the band it is drawn in.
void triangle(int model, const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const Maps& m,
              const Target& t)
{
    const TriangleVertex* p[3] = {&v0, &v1, &v2};
    // Swaps happen only on strictly greater rows, so corners on the same row keep the order they
    // were given in. That order decides which of them the long edge touches, and so can change
    // rounding. Rows 3, 2, 1 pass through 2, 3, 1 and 2, 1, 3 before reaching 1, 2, 3.
    for (;;) {
        if (p[0]->y > p[1]->y)
            std::swap(p[0], p[1]);
        if (p[1]->y > p[2]->y) {
            std::swap(p[1], p[2]);
            continue;  // start again from the first comparison
        }
        break;
    }
    const TriangleVertex &a = *p[0], &b = *p[1], &c = *p[2];
    if (model == 10) {
        // Rejects only triangles wholly to the left or wholly above. Those beyond the right or
        // bottom edge are left to span(), which draws nothing for them.
        if ((a.x < 0 && b.x < 0 && c.x < 0) || (a.y < 0 && b.y < 0 && c.y < 0))
            return;
    } else {
        // One corner in ymin < y <= ymax is enough, and without one the triangle is skipped even
        // if its inside crosses the band. With bands 0..24 and 24..48, a corner on row 24 counts
        // for the first band and not for the second.
        bool inBand = false;
        for (const TriangleVertex* v : p)
            inBand = inBand || (t.ymin < v->y && v->y <= t.ymax);
        if (!inBand)
            return;
    }
    // A single coordinate outside 0 to 511 drops the whole triangle in these two models. The
    // others keep it, and their look-ups wrap or return 0.
    if (model == 3 || model == 5)
        for (const TriangleVertex* v : p)
            if (v->tex.u < 0 || v->tex.u >= 512 || v->tex.v < 0 || v->tex.v >= 512)
                return;
    const EdgeValues longStep = stepsOf(model, a, c, c.y - a.y);
    const EdgeValues upperStep = stepsOf(model, a, b, b.y - a.y);
    const EdgeValues lowerStep = stepsOf(model, b, c, c.y - b.y);
    // Both edges start at the top corner. The long edge runs through both loops without a restart,
    // so its rounding builds up over the full height.
    EdgeValues longEdge = startAt(model, a), shortEdge = startAt(model, a);
    for (int y = a.y; y < b.y; ++y) {
        span(model, y, longEdge, shortEdge, m, t);
        advance(longEdge, longStep);
        advance(shortEdge, upperStep);
    }
    // The second edge starts afresh from the middle corner's exact values instead of continuing
    // from the first half. With a flat top the first loop runs no rows and this corner supplies
    // the row's other end directly.
    shortEdge = startAt(model, b);
    for (int y = b.y; y < c.y; ++y) {
        span(model, y, longEdge, shortEdge, m, t);
        advance(longEdge, longStep);
        advance(shortEdge, lowerStep);
    }
}

// ---- Per-corner values of the dispatch

TriangleVertex corner(int model, const Vec3& view, const Vec3& n, TexCoord tex, const Light& light, const Vec3& spot,
                      const uint32_t* lightMapCells)
{
    using X = long double;
    // Builds what the dispatch should hand to the rasterizers for one mesh vertex. Fields the
    // model does not use are left as the type initialises them.
    TriangleVertex v;
    // Position saturates but depth wraps: 40000 gives x = 32767, while as a depth it keeps its low
    // 16 bits and becomes -25536.
    v.x = sat16(nearest(view.x));
    v.y = sat16(nearest(view.y));
    v.depth = int16_t(uint16_t(uint32_t(nearest(view.z))));
    v.floatDepth = view.z;
    // Maps a normal component from -1..1 to 0..510, so 0 falls on 255, the middle. Extended
    // precision matters near ties: 255 * -0.7f + 255 is slightly above 76.5 and must give 77.
    const TexCoord env{sat16(nearestX(X(255) * n.x + X(255))), sat16(nearestX(X(255) * n.y + X(255)))};
    // Column from the normal's x, row from its y; faceColour() below has them the other way round.
    // The index is not clamped here, so the normals passed in must have components within -1 to 1.
    const auto lightMapColour = [&] {
        const int column = nearestX(X(255) * n.x + X(255)), row = nearestX(X(255) * n.y + X(255));
        const uint32_t cell = lightMapCells[row * 512 + column];
        for (int k = 0; k < 3; ++k)
            v.colour[k] = byteOf(cell, k);
    };
    switch (model) {
    case 0: {
        // Float operations are written out with their grouping because the results must match to
        // the bit. Reordering the sums, or normalising through a division, could change the last
        // digit and with it a rounded colour.
        const float dx = spot.x - view.x, dy = spot.y - view.y, dz = spot.z - view.z;
        const float r = 1.0f / std::sqrt((dx * dx + dy * dy) + dz * dz);
        float d = (n.x * (dx * r) + n.y * (dy * r)) + n.z * (dz * r);
        // A normal facing away from the spot gives a negative cosine. It is cut to 0 before the
        // power below, since an even power would otherwise light the back of the surface.
        if (d < 0)
            d = 0;
        float s = d;
        // Five squarings raise the cosine to the 32nd power, which narrows the highlight: 0.98
        // drops to about 0.52, while 0.5 is practically 0.
        for (int i = 0; i < 5; ++i)
            s = s * s;
        int32_t c[3];
        for (int k = 0; k < 3; ++k) {
            // Going by the arithmetic, diffuse is a constant term, ambient is scaled by the cosine
            // and specular by its 32nd power. With the cosine at 0 only diffuse is left: lanes 51,
            // 71, 11 give green 51, red 71 and blue 11.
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
uint32_t faceColour(const Vec3& n0, const Vec3& n1, const Vec3& n2, const uint32_t* lightMapCells)
{
    using X = long double;
    // The mean of the three normals is scaled in extended precision and rounded once. It is not
    // brought back to unit length, so normals that differ pull the look-up towards the centre
    // cell, row 255 and column 255.
    const int row = nearestX((X(n0.x) + X(n1.x) + X(n2.x)) / 3 * 255 + 255);
    const int column = nearestX((X(n0.y) + X(n1.y) + X(n2.y)) / 3 * 255 + 255);
    return lightMapCells[row * 512 + column] | 0xFF000000u;
}

// ---- Model 0's shadow

struct ShadowCorner {
    // Screen position only; a shadow has neither depth nor attributes.
    int16_t x, y;
};

// Projects a vertex along the ray from the spot onto the plane. The matrix sums reduce to s[j] =
// d[j] * (plane · v) + k * v[j], with 1 as the fourth component of v. For v = (10, 0, -5), spot
// (-20, 0, -45) and plane (0, 0, 1, 0): d is (0.6, 0, 0.8), k is 0.8, and x is 0.6 * -5 + 0.8 * 10
// = 5.
ShadowCorner shadowPoint(const Vec3& v, const Vec3& spot, const Vec4& plane, int cx, int cy)
{
    float d[4] = {v.x - spot.x, v.y - spot.y, v.z - spot.z, 1.0f};
    const float r = 1.0f / std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    for (int k = 0; k < 3; ++k)
        d[k] = d[k] * r;
    const float p[4] = {plane.x, plane.y, plane.z, plane.w};
    const float k = ((p[0] * d[0] + p[1] * d[1]) + p[2] * d[2]) + p[3];
    // The full matrix is built and multiplied instead of the shorter formula because each float
    // product and sum rounds; the shorter form would not give the same bits.
    float matrix[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            matrix[i][j] = p[i] * d[j] + (i == j ? k : 0.0f);
    float s[2];
    for (int j = 0; j < 2; ++j)
        s[j] = ((v.x * matrix[0][j] + v.y * matrix[1][j]) + v.z * matrix[2][j]) + matrix[3][j];
    // Rounds first, then adds the whole-number centre, then saturates. Adding the centre before
    // rounding could turn a tie the other way.
    return ShadowCorner{sat16(nearest(s[0]) + cx), sat16(nearest(s[1]) + cy)};
}

// Darkens one row between two columns given in either order, left end included and right end not.
// Row 0 is left out along with the negative rows.
void shadowSpan(int x1, int x2, int y, uint32_t* frame, uint8_t* mask, int w, int h)
{
    if (y <= 0 || y >= h || x1 == x2)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    if (x1 >= w || x2 <= 0)
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, w);
    for (int x = x1; x < x2; ++x) {
        const size_t i = size_t(y) * w + x;
        // The mask lets a pixel be darkened once, however many shadow triangles cover it. It has
        // to be cleared before the first shadow of a frame and then shared by them all.
        if (mask[i] == 0) {
            uint32_t out = 0;
            // Subtracts per byte and stops at 0, so no channel borrows from its neighbour. 0xAF is
            // 175: a channel of 200 becomes 25 and one of 100 becomes 0. The top byte loses 0xFF
            // and always ends as 0.
            for (int k = 0; k < 4; ++k)
                out |= uint32_t(std::max(0, int(byteOf(frame[i], k)) - int(byteOf(0xFFAFAFAFu, k)))) << (8 * k);
            frame[i] = out;
            mask[i] = 1;
        }
    }
}

// The same sorting and two-edge walk as triangle(), but with columns in 16.16 fixed point and no
// band. Only columns are stepped, since the shadow has one strength throughout.
void shadowTriangle(ShadowCorner c0, ShadowCorner c1, ShadowCorner c2, uint32_t* frame, uint8_t* mask, int w, int h)
{
    ShadowCorner p[3] = {c0, c1, c2};
    for (;;) {
        if (p[0].y > p[1].y)
            std::swap(p[0], p[1]);
        if (p[1].y > p[2].y) {
            std::swap(p[1], p[2]);
            continue;
        }
        break;
    }
    const ShadowCorner a = p[0], b = p[1], c = p[2];
    if ((a.x < 0 && b.x < 0 && c.x < 0) || (a.y < 0 && b.y < 0 && c.y < 0))
        return;
    // Columns per row with sixteen fraction bits, truncated towards zero. From (0, 0) to (3, 2) it
    // is 3 * 65536 / 2 = 98304, or 1.5 columns. Corners on one row give 0, and the loop that would
    // use it has no rows.
    const auto slope = [](ShadowCorner u, ShadowCorner l) {
        return l.y == u.y ? 0 : int32_t((int64_t(l.x) - u.x) * 65536 / (int64_t(l.y) - u.y));
    };
    const int32_t ab = slope(a, b), ac = slope(a, c), bc = slope(b, c);
    int32_t first = a.x * 65536, second = first;
    for (int y = a.y; y < b.y; ++y) {
        shadowSpan(first >> 16, second >> 16, y, frame, mask, w, h);
        first = add32(first, ac);
        second = add32(second, ab);
    }
    // The short edge restarts at the middle corner, while first carries on along the long edge.
    second = b.x * 65536;
    for (int y = b.y; y < c.y; ++y) {
        shadowSpan(first >> 16, second >> 16, y, frame, mask, w, h);
        first = add32(first, ac);
        second = add32(second, bc);
    }
}

}  // namespace ref

// ===========================================================================
// The real rasterizers behind one switch, and buffers to compare.

void drawReal(int model, const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
              const ref::Maps& m, const RasterTarget& t)
{
    // Must pair each model with the same maps as mapPixel. Models 3 and 5 share one rasterizer and
    // differ only in the map handed in; a number without a case draws nothing and would show up as
    // a difference.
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
uint32_t significantBytes(int model)
{
    // Models 0, 2 and 6 build three channels and leave the top byte 0 in the reference, so a
    // difference there carries no meaning. The others are compared in full, including the 0xFF
    // that model 7 sets.
    return (model == 0 || model == 2 || model == 6 || model == 8) ? 0x00FFFFFFu : 0xFFFFFFFFu;
}

constexpr int W = 64, H = 48;
// Larger than the depths corners can give: at most 32767 * 256 = 8388352, against 327680000 here.
// On a freshly filled buffer an integer-depth triangle therefore passes the depth test.
constexpr int32_t integerFar = 0x13880000;

// Two sets of buffers with the same start values, one for each drawer. The targets returned by
// real() and reference() point into these vectors, so the Pair must outlive them.
struct Pair {
    std::vector<uint32_t> frame, refFrame;
    std::vector<int32_t> depth, refDepth;

    // refFrame is copied from frame, which works because members are initialised in the order they
    // are declared and frame comes first.
    Pair(uint32_t frameFill, const std::vector<int32_t>& depthFill)
        : frame(size_t(W) * H, frameFill), refFrame(frame), depth(depthFill), refDepth(depthFill) {}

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
                // The mask hides the bytes that don't count for the model. Depth below is compared
                // as raw bits, so for model 10 even 0.0 and -0.0 would count as different.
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

std::string describe(const TriangleVertex& v)
{
    std::ostringstream s;
    s << "(x " << v.x << " y " << v.y << " z " << v.depth << " zf " << v.floatDepth << " c " << v.colour[0] << ","
      << v.colour[1] << "," << v.colour[2] << " t " << v.tex.u << "," << v.tex.v << " e " << v.env.u << ","
      << v.env.v << ")";
    return s.str();
}

// Attributes are listed as blue, green, red, texture u, v, environment u, v; those left out are 0,
// and more than seven would run past the array. The quarter added to floatDepth is exact in float
// at these sizes and keeps it distinct from the integer depth.
TriangleVertex vertex(int x, int y, int depth, std::initializer_list<int> attributes = {})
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
    // Filled from a fixed seed, so runs see the same maps. Each cell takes four draws in a fixed
    // order; an extra draw would change what follows it. Gentle heights differ by at most 5, while
    // steep ones can differ by 255 and often push the look-up off the map.
    std::vector<uint32_t> texture, environment;
    std::vector<uint8_t> steep, gentle;
    TestMaps() : texture(262144), environment(262144), steep(262144), gentle(262144)
    {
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

const TestMaps& testMaps()
{
    // Built on first use and then shared. It is const, so one test can't alter the maps another
    // one reads.
    static const TestMaps maps;
    return maps;
}

const int allModels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10};

// Model 10 gets the bits of a float and ignores the integer argument. The random triangles reach
// at most 3000000 / 512 = 5859.375, which is in front of 6000.1, but hand-made depths such as
// 30000.25 lie behind it and fail the test.
std::vector<int32_t> depthFill(int model, int32_t integer = integerFar)
{
    int32_t far = integer;
    if (model == 10) {
        const float f = 6000.1f;
        std::memcpy(&far, &f, 4);
    }
    return std::vector<int32_t>(size_t(W) * H, far);
}

// Draws the triangles in order with both, in one band, and compares.
void expectSameAsReference(int model, const std::vector<std::array<TriangleVertex, 3>>& triangles, int ymin, int ymax,
                           const std::vector<int32_t>& depth, bool gentleBumps, const std::string& what)
{
    // The triangles of one call share these buffers, so the depth rule between them is checked as
    // well. The non-zero fill reveals pixels that one side writes as 0 and the other leaves alone.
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

// ===========================================================================
// The reference itself against the worked examples (and the real code too).

TEST(AuditFilledReference, WorkedExamplesOfTheScanRules)
{
    // Two halves of the 4 x 4 square: spans 4, 3, 2, 1 from column 0, then
    // nothing, column 3, columns 2..3, columns 1..3; row 4 untouched.
    const char* square[] = {"aaaa", "aaab", "aabb", "abbb", "...."};
    // Pass 0 draws with the real code, pass 1 with the reference, so the expected picture vouches
    // for the reference before the other tests rely on it.
    for (int who = 0; who < 2; ++who) {
        Pair p(0, depthFill(1));
        ref::Maps m;
        // The two halves share a diagonal and have the same depth. On row 1 the first ends before
        // column 3 and the second starts there, so a gap would show as a dot and a first half
        // drawn too wide as an extra letter a.
        const TriangleVertex first[3] = {vertex(0, 0, 5), vertex(4, 0, 5), vertex(0, 4, 5)};
        const TriangleVertex second[3] = {vertex(4, 0, 5), vertex(4, 4, 5), vertex(0, 4, 5)};
        m.faceColour = 'a';
        if (who == 0) {
            drawReal(1, first[0], first[1], first[2], m, p.real(0, H));
            m.faceColour = 'b';
            drawReal(1, second[0], second[1], second[2], m, p.real(0, H));
        } else {
            ref::triangle(1, first[0], first[1], first[2], m, p.reference(0, H));
            m.faceColour = 'b';
            ref::triangle(1, second[0], second[1], second[2], m, p.reference(0, H));
        }
        const std::vector<uint32_t>& f = who == 0 ? p.frame : p.refFrame;
        std::string got, want;
        // Five rows are read although the square has four: the last one proves that the bottom row
        // of a triangle is not drawn.
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 4; ++x)
                got += f[size_t(y) * W + x] ? char(f[size_t(y) * W + x]) : '.';
            got += '\n';
            want += std::string(square[y]) + '\n';
        }
        EXPECT_EQ(got, want) << (who == 0 ? "real" : "reference");
    }
}

TEST(AuditFilledReference, WorkedExamplesOfTheModels)
{
    // The environment's background differs from the cells set below, so a look-up in the wrong
    // place is visible. Model 7 would then give 0xFF010203 over white instead of the expected
    // colour.
    std::vector<uint32_t> white(262144, 0xFFFFFFFFu), environment(262144, 0x01020304u);
    std::vector<uint8_t> bumps(262144, 0);
    environment[300 * 512 + 200] = 0x7780C82Cu;  // blue 44, green 200, red 128
    environment[200 * 512 + 290] = 0x00ABCDEFu;
    // This cell lies one column to the right of the texture position (100, 100) used by models 4
    // and 8, so it enters as the right neighbour and shifts the environment column by -10.
    bumps[100 * 512 + 101] = 10;
    ref::Maps m;
    m.texture = white.data();
    m.environment = environment.data();
    m.bumps = bumps.data();

    // {model, corners, pixel (x, y) to read, expected pixel and depth}.
    const struct {
        int model;
        TriangleVertex v[3];
        int x, y;
        uint32_t pixel, mask;
        int32_t depth;
    } cases[] = {
        // Gouraud: row 0 blue 0, 30, ..., 210; row 1 red 20 with blue 0, 29, 59 ...
        {2, {vertex(0, 0, 10, {0, 0, 0}), vertex(8, 0, 10, {240, 0, 0}), vertex(0, 8, 10, {0, 0, 160})}, 7, 0, 210,
         0xFFFFFF, 2560},
        {2, {vertex(0, 0, 10, {0, 0, 0}), vertex(8, 0, 10, {240, 0, 0}), vertex(0, 8, 10, {0, 0, 160})}, 6, 1,
         0x140000 | 179, 0xFFFFFF, 2560},
        {2, {vertex(0, 0, 10, {0, 0, 0}), vertex(8, 0, 10, {240, 0, 0}), vertex(0, 8, 10, {0, 0, 160})}, 2, 1,
         0x140000 | 59, 0xFFFFFF, 2560},
        {2, {vertex(0, 0, 10, {0, 0, 0}), vertex(8, 0, 10, {240, 0, 0}), vertex(0, 8, 10, {0, 0, 160})}, 0, 7,
         0x8C0000, 0xFFFFFF, 2560},
        // Model 6: blue 255, green 64, red 128 over white: 254, 63, 127; depth 50 as 6400.
        {6, {vertex(0, 0, 50, {255, 64, 128, 3, 4}), vertex(9, 0, 50, {255, 64, 128, 3, 4}),
             vertex(0, 9, 50, {255, 64, 128, 3, 4})},
         2, 2, 0x7F3FFE, 0xFFFFFF, 6400},
        // Model 7: environment row 300, column 200 times white: 43, 199, 127, 0xFF.
        {7, {vertex(0, 0, 7, {0, 0, 0, 9, 9, 200, 300}), vertex(9, 0, 7, {0, 0, 0, 9, 9, 200, 300}),
             vertex(0, 9, 7, {0, 0, 0, 9, 9, 200, 300})},
         1, 1, 0xFF7FC72Bu, 0xFFFFFFFFu, 7 * 256},
        // Model 3: the environment cell at row v = 300, column u = 200, all four bytes.
        {3, {vertex(0, 0, 7, {0, 0, 0, 200, 300}), vertex(9, 0, 7, {0, 0, 0, 200, 300}),
             vertex(0, 9, 7, {0, 0, 0, 200, 300})},
         3, 3, 0x7780C82Cu, 0xFFFFFFFFu, 7 * 256},
        // Model 4: bump 10 right of (100, 100): environment row 200, column 290.
        {4, {vertex(0, 0, 7, {0, 0, 0, 100, 100, 200, 300}), vertex(9, 0, 7, {0, 0, 0, 100, 100, 200, 300}),
             vertex(0, 9, 7, {0, 0, 0, 100, 100, 200, 300})},
         4, 2, 0x00ABCDEFu, 0xFFFFFFFFu, 7 * 256},
        // Model 8 over white: each channel e - 1 (0 stays 0).
        {8, {vertex(0, 0, 7, {0, 0, 0, 100, 100, 200, 300}), vertex(9, 0, 7, {0, 0, 0, 100, 100, 200, 300}),
             vertex(0, 9, 7, {0, 0, 0, 100, 100, 200, 300})},
         4, 2, 0x00AACCEEu, 0xFFFFFF, 7 * 256},
    };
    for (const auto& c : cases) {
        for (int who = 0; who < 2; ++who) {
            Pair p(0, depthFill(c.model));
            if (who == 0)
                drawReal(c.model, c.v[0], c.v[1], c.v[2], m, p.real(0, H));
            else
                ref::triangle(c.model, c.v[0], c.v[1], c.v[2], m, p.reference(0, H));
            const size_t i = size_t(c.y) * W + c.x;
            const uint32_t got = who == 0 ? p.frame[i] : p.refFrame[i];
            const int32_t z = who == 0 ? p.depth[i] : p.refDepth[i];
            // The mask is applied to the drawn value alone, so the expected pixel must have 0 in
            // the bytes that the mask drops.
            EXPECT_EQ(got & c.mask, c.pixel) << (who ? "reference" : "real") << " model " << c.model << " at " << c.x
                                             << ", " << c.y;
            EXPECT_EQ(z, c.depth) << (who ? "reference" : "real") << " model " << c.model;
        }
    }
}

// ===========================================================================
// Hand-made triangles: every model, several bands.

TEST(AuditFilled, HandMadeTrianglesMatchTheReference)
{
    using T3 = std::array<TriangleVertex, 3>;
    // Attributes: blue, green, red, tu, tv, eu, ev.
    const std::vector<std::pair<const char*, std::vector<T3>>> cases = {
        {"plain", {{vertex(5, 3, 100, {10, 200, 30, 10, 20, 100, 200}), vertex(40, 12, 300, {250, 5, 90, 300, 40, 300, 120}),
                    vertex(17, 40, -200, {0, 255, 255, 120, 500, 20, 480})}}},
        {"flat top", {{vertex(3, 6, 0, {0, 0, 0, 0, 0, 0, 0}), vertex(50, 6, 2000, {255, 255, 255, 511, 511, 510, 510}),
                       vertex(20, 30, -900, {128, 1, 254, 256, 0, 255, 3})}}},
        {"flat bottom", {{vertex(30, 2, 50, {5, 6, 7, 8, 9, 10, 11}), vertex(2, 33, 60, {250, 240, 230, 400, 300, 200, 100}),
                          vertex(61, 33, 70, {1, 2, 3, 4, 5, 6, 7})}}},
        {"one row", {{vertex(3, 9, 0), vertex(20, 9, 0), vertex(40, 9, 0)}}},
        {"falling colour", {{vertex(2, 0, 9, {2, 1, 0, 0, 0, 0, 0}), vertex(9, 0, 9, {2, 1, 0, 0, 0, 0, 0}),
                             vertex(4, 47, 9, {0, 0, 2, 0, 0, 0, 0})}}},
        {"left of 0", {{vertex(-30, 4, 100, {0, 100, 200, 0, 0, 0, 0}), vertex(20, 10, 200, {255, 0, 10, 500, 500, 500, 500}),
                        vertex(-5, 44, 300, {30, 60, 90, 200, 30, 40, 300})}}},
        {"right of W", {{vertex(50, 1, 100, {0, 100, 200, 20, 30, 40, 50}), vertex(90, 20, 200, {255, 0, 10, 60, 70, 80, 90}),
                         vertex(55, 46, 300, {30, 60, 90, 10, 500, 400, 300})}}},
        {"wider than W", {{vertex(-80, 5, 0, {0, 0, 0, 0, 0, 0, 0}), vertex(150, 20, 1000, {255, 255, 255, 511, 511, 510, 510}),
                           vertex(10, 45, -1000, {90, 180, 40, 100, 300, 20, 30})}}},
        {"steep", {{vertex(10, -20, 100, {0, 50, 100, 5, 6, 7, 8}), vertex(12, 30, 120, {200, 50, 1, 9, 500, 11, 12}),
                    vertex(11, 70, 140, {3, 3, 3, 400, 14, 500, 16})}}},
        {"above and below", {{vertex(20, -100, 100, {0, 50, 100, 5, 6, 7, 8}), vertex(60, 23, 120, {200, 50, 1, 90, 500, 110, 12}),
                              vertex(4, 200, 140, {3, 3, 3, 400, 14, 500, 16})}}},
        {"large depth", {{vertex(1, 1, -30000, {0, 0, 0, 0, 0, 0, 0}), vertex(60, 2, 30000, {255, 255, 255, 500, 500, 500, 500}),
                          vertex(3, 46, 32767, {1, 2, 3, 4, 5, 6, 7})}}},
        {"edge on", {{vertex(10, 10, -32000, {0, 0, 0, 0, 0, 0, 0}), vertex(12, 40, 32000, {255, 255, 255, 500, 500, 500, 500}),
                      vertex(11, 25, 0, {1, 2, 3, 4, 5, 6, 7})}}},
        {"coordinates 512 and -1", {{vertex(5, 5, 0, {0, 0, 0, 512, 0, 0, 0}), vertex(40, 8, 0, {0, 0, 0, 0, 511, 3, 4}),
                                     vertex(9, 40, 0, {0, 0, 0, 511, -1, 5, 6})}}},
        {"coordinates 511", {{vertex(5, 5, 0, {0, 0, 0, 511, 0, 0, 0}), vertex(40, 8, 0, {0, 0, 0, 0, 511, 3, 4}),
                              vertex(9, 40, 0, {0, 0, 0, 511, 511, 5, 6})}}},
        {"saturated corners", {{vertex(-32768, -32768, 0, {0, 0, 0, 0, 0, 0, 0}), vertex(32767, 20, 100, {255, 255, 255, 511, 511, 510, 510}),
                                vertex(10, 32767, -100, {30, 40, 50, 60, 70, 80, 90})}}},
        {"equal depth twice", {{vertex(2, 2, 40, {10, 20, 30, 40, 50, 60, 70}), vertex(50, 4, 40, {10, 20, 30, 40, 50, 60, 70}),
                                vertex(8, 44, 40, {10, 20, 30, 40, 50, 60, 70})},
                               {vertex(2, 2, 40, {90, 80, 70, 140, 150, 160, 170}), vertex(50, 4, 40, {90, 80, 70, 140, 150, 160, 170}),
                                vertex(8, 44, 40, {90, 80, 70, 140, 150, 160, 170})}}},
        {"nearer over farther", {{vertex(2, 2, 40, {10, 20, 30, 40, 50, 60, 70}), vertex(50, 4, 40, {10, 20, 30, 40, 50, 60, 70}),
                                  vertex(8, 44, 40, {10, 20, 30, 40, 50, 60, 70})},
                                 {vertex(0, 10, 80, {90, 80, 70, 14, 15, 16, 17}), vertex(60, 12, -20, {9, 8, 7, 140, 150, 160, 170}),
                                  vertex(30, 40, 41, {100, 0, 200, 300, 300, 300, 300})}}},
    };
    // The two halves and the full height come first, then bands of one row. In those a corner
    // counts only if it lies on the row just below the band: 5..6 needs one on row 6.
    const int bands[][2] = {{0, 24}, {24, 48}, {0, 48}, {5, 6}, {0, 1}, {47, 48}};
    for (int model : allModels)
        for (const auto& c : cases)
            for (const auto& band : bands)
                for (int gentle = 0; gentle < 2; ++gentle) {
                    // Only models 4 and 8 read the bump map; for the rest a second pass would
                    // repeat the first.
                    if (gentle && model != 4 && model != 8)
                        continue;
                    expectSameAsReference(model, c.second, band[0], band[1], depthFill(model), gentle, c.first);
                }
}

// The band test's edges, asserted directly as well as against the reference.
TEST(AuditFilled, BandCornerRuleAtTheBandEdges)
{
    for (int model : allModels) {
        // The corner rule belongs to the band, and model 10 has none.
        if (model == 10)
            continue;
        // Band 10..20: a corner on row 10 does not count, one on row 20 does; a
        // triangle whose interior alone crosses the band is not drawn there.
        const struct {
            int ys[3];
            int ymin, ymax;
            bool drawn;
        } cases[] = {{{4, 10, 10}, 10, 20, false}, {{4, 10, 11}, 10, 20, true}, {{5, 8, 20}, 10, 20, true},
                     {{5, 8, 21}, 10, 20, false}, {{0, 40, 3}, 10, 20, false}, {{-5, 15, 40}, 10, 20, true}};
        for (const auto& c : cases) {
            const std::array<TriangleVertex, 3> t = {vertex(0, c.ys[0], 1, {10, 20, 30, 1, 2, 3, 4}),
                                                     vertex(60, c.ys[1], 2, {10, 20, 30, 1, 2, 3, 4}),
                                                     vertex(30, c.ys[2], 3, {10, 20, 30, 1, 2, 3, 4})};
            Pair p(0, depthFill(model));
            drawReal(model, t[0], t[1], t[2], testMaps().maps(true), p.real(c.ymin, c.ymax));
            // Drawing is detected through depth, because a drawn pixel may have the background's
            // colour: a bump look-up off the map gives 0. The corners' depths of 1 to 3 are far in
            // front of the fill, so each drawn pixel changes it.
            const bool drawn = std::any_of(p.depth.begin(), p.depth.end(), [](int32_t z) { return z != integerFar; });
            EXPECT_EQ(drawn, c.drawn) << "model " << model << " rows " << c.ys[0] << "," << c.ys[1] << "," << c.ys[2];
            expectSameAsReference(model, {t}, c.ymin, c.ymax, depthFill(model), true, "band edge");
        }
    }
}

// ===========================================================================
// Random triangles.

TEST(AuditFilled, RandomTrianglesMatchTheReference)
{
    // The fixed seed repeats the same cases on one standard library; the distribution's algorithm
    // is not fixed by the standard, so another library may draw others. Since all values come from
    // this one generator, adding a draw changes the cases after it.
    std::mt19937 rng(20240607);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int bands[][2] = {{0, 24}, {24, 48}, {0, 48}, {13, 29}};
    for (int model : allModels) {
        for (int round = 0; round < 60; ++round) {
            // The kind also selects the band further down, as both use round % 4: depth ties get
            // the full height and the extreme coordinates the band 13..29. Reordering the bands
            // changes these pairings.
            const int kind = round % 4;  // 0 small, 1 wide, 2 depth ties, 3 extreme
            std::vector<std::array<TriangleVertex, 3>> triangles(size_t(uniform(1, 6)));
            for (auto& t : triangles)
                for (auto& v : t) {
                    const int spread = kind == 1 ? 300 : (kind == 3 ? 32767 : 40);
                    v.x = int16_t(std::clamp(uniform(-spread, W + spread), -32768, 32767));
                    v.y = int16_t(std::clamp(uniform(-spread, H + spread), -32768, 32767));
                    v.depth = int16_t(kind == 2 ? uniform(0, 1) : (kind == 3 ? uniform(-32768, 32767) : uniform(-3000, 3000)));
                    // Dividing by 512 is exact in float, so the corner depths carry real fractions
                    // without a rounding of their own. The tie kind allows just 0 and 1, so that
                    // equal depths meet often.
                    v.floatDepth = kind == 2 ? float(uniform(0, 1)) : float(uniform(-3000000, 3000000)) / 512.0f;
                    for (auto& c : v.colour)
                        c = uint16_t(uniform(0, 255));
                    const bool mapped = model == 3 || model == 5;
                    // Models 3 and 5 drop a triangle with a coordinate outside 0 to 511, so they
                    // get values barely beyond the edges. The others accept such values, and the
                    // wider range exercises the wrapping of the index.
                    v.tex = TexCoord{int16_t(mapped ? uniform(-2, 513) : uniform(-40, 560)),
                                     int16_t(mapped ? uniform(-2, 513) : uniform(-40, 560))};
                    v.env = TexCoord{int16_t(uniform(0, 510)), int16_t(uniform(0, 510))};
                    if (mapped && uniform(0, 3) != 0)  // mostly inside the map, so they draw
                        v.tex = TexCoord{int16_t(uniform(0, 511)), int16_t(uniform(0, 511))};
                }
            // Stored depths: the far value, or a random field that some pixels pass.
            std::vector<int32_t> depth = depthFill(model);
            // One round in three starts from a random depth field, so that pixels within the same
            // span both pass and fail the depth test.
            if (round % 3 == 1)
                for (auto& z : depth) {
                    if (model == 10) {
                        const float f = float(uniform(-3000, 3000));
                        std::memcpy(&z, &f, 4);
                    } else {
                        z = uniform(-3000 * 256, 3000 * 256);
                    }
                }
            const auto& band = bands[round % 4];
            expectSameAsReference(model, triangles, band[0], band[1], depth, round % 2 == 0,
                                  "random round " + std::to_string(round));
        }
    }
}

// The span operations on their own: random ends in either order, partly or
// wholly outside the columns and the band, values far apart.
TEST(AuditFilled, SpanOperationsMatchTheReference)
{
    std::mt19937 rng(4242);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int model : allModels) {
        for (int round = 0; round < 400; ++round) {
            // Rows reach two above the area and two rows from its end, and the band's limits vary,
            // so the row test is hit on both sides. ymin and ymax may both be 24, in which case
            // the band is empty and nothing may be drawn.
            const int y = uniform(-2, H + 1), ymin = uniform(0, H / 2), ymax = uniform(H / 2, H);
            ref::EdgeValues ends[2];
            for (auto& e : ends) {
                // The ends lie on whole columns, since the span functions take integer columns.
                // The range passes both sides of the area, which covers clipping, spans wholly
                // outside and ends in swapped order.
                e.x = uniform(-120, W + 120) * 256;
                e.depth = uniform(-3000 * 256, 3000 * 256);
                e.floatDepth = float(uniform(-3000000, 3000000)) / 256.0f;
                for (int k = 0; k < 5; ++k)
                    e.a[k] = uniform(-20 * 256, 530 * 256);
                // The Gouraud span takes whole colours, so the reference is given values without a
                // fraction. Model 6 takes fixed point colours and gets fractions below.
                if (model == 0 || model == 2)  // integer colours at the ends
                    for (int k = 0; k < 3; ++k)
                        e.a[k] = uniform(0, 255) * 256;
                if (model == 6)
                    for (int k = 0; k < 3; ++k)
                        e.a[k] = uniform(0, 255 * 256);
            }
            std::vector<int32_t> depth = depthFill(model);
            if (round % 2)
                for (auto& z : depth)
                    z = model == 10 ? depth[0] : uniform(-3000 * 256, 3000 * 256);
            Pair p(0x22222222u, depth);
            const ref::Maps m = testMaps().maps(round % 3 != 0);
            const RasterTarget t = p.real(ymin, ymax);
            const int xa = ends[0].x >> 8, xb = ends[1].x >> 8;
            switch (model) {
            case 0:
            case 2: {
                GouraudSpanEnd g[2];
                for (int i = 0; i < 2; ++i) {
                    g[i].x = ends[i].x >> 8;
                    g[i].depth = ends[i].depth;
                    // The shift brings the colour to the whole number this function expects. In
                    // the case for model 6 the same field is passed unshifted; mixing the two up
                    // would be off by a factor of 256.
                    for (int k = 0; k < 3; ++k)
                        g[i].colour[k] = ends[i].a[k] >> 8;
                }
                DrawGouraudSpan(y, g[0], g[1], t);
                break;
            }
            case 1: DrawFlatSpan(y, xa, ends[0].depth, xb, ends[1].depth, m.faceColour, t); break;
            case 10: DrawFlatSpanFloatDepth(y, xa, ends[0].floatDepth, xb, ends[1].floatDepth, m.faceColour, t); break;
            case 3:
            case 5: {
                const MappedSpanEnd a{xa, ends[0].a[0], ends[0].a[1], ends[0].depth};
                const MappedSpanEnd b{xb, ends[1].a[0], ends[1].a[1], ends[1].depth};
                DrawMappedSpan(y, a, b, model == 3 ? m.environment : m.texture, t);
                break;
            }
            case 6: {
                GouraudTexturedSpanEnd g[2];
                for (int i = 0; i < 2; ++i) {
                    g[i].x = ends[i].x >> 8;
                    g[i].depth = ends[i].depth;
                    for (int k = 0; k < 3; ++k)
                        g[i].colour[k] = ends[i].a[k];
                    g[i].tu = ends[i].a[3];
                    g[i].tv = ends[i].a[4];
                }
                DrawGouraudTexturedSpan(y, g[0], g[1], m.texture, t);
                break;
            }
            default: {
                PairSpanEnd e[2];
                // The values are given by position: column, depth, then texture u and v and
                // environment u and v, the order attributeOf uses for these models.
                for (int i = 0; i < 2; ++i)
                    e[i] = PairSpanEnd{ends[i].x >> 8, ends[i].depth, ends[i].a[0], ends[i].a[1], ends[i].a[2], ends[i].a[3]};
                if (model == 4)
                    DrawBumpSpan(y, e[0], e[1], m.environment, m.bumps, t);
                else if (model == 7)
                    DrawDoubleTextureSpan(y, e[0], e[1], m.environment, m.texture, t);
                else
                    DrawBumpTextureSpan(y, e[0], e[1], m.environment, m.bumps, m.texture, t);
                break;
            }
            }
            // Called with the same two ends in the same order as the real function, so the swap
            // inside is tested on both sides.
            ref::span(model, y, ends[0], ends[1], m, p.reference(ymin, ymax));
            const std::string diff = p.differences(significantBytes(model));
            EXPECT_TRUE(diff.empty()) << "model " << model << " row " << y << " band " << ymin << ".." << ymax << " x "
                                      << xa << " .. " << xb << "\n" << diff;
        }
    }
}

// ===========================================================================
// The dispatch: per-corner values and the face loop, through renderRegion and
// the worker strips, against the reference fed with the design's corner values.

class AuditDispatch : public ::testing::Test {
protected:
    // The dispatch works on the program's global state, so this set-up copies whatever the tests
    // change and then fills in known values. Anything a new test alters besides these has to be
    // saved here and put back in TearDown.
    void SetUp() override
    {
        savedMesh = mesh;
        savedLight = lights[0];
        savedSpot = spotPosition;
        savedLightMap.assign(lightMap, lightMap + mapCells);
        savedEnvironment.assign(environmentMap, environmentMap + mapCells);
        savedTexture.assign(textureImage, textureImage + mapCells);
        savedBumps.assign(bumpMap, bumpMap + mapCells);
        savedModel = buttonTable[btnDrawModel].state;
        savedThreads = renderThreadCount();
        savedPlane = ::view.shadowPlane;

        const TestMaps& maps = testMaps();
        std::mt19937 rng(77);
        // The top byte is cleared so that the 0xFF which models 1 and 10 must put there is not
        // supplied by the map itself.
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
        spotPosition = Vec3{-500.0f, -500.0f, -900.0f};
    }
    void TearDown() override
    {
        // The mesh points into this fixture's vectors, which are destroyed with it. Putting the
        // old mesh back keeps the global from holding dangling pointers.
        mesh = savedMesh;
        lights[0] = savedLight;
        spotPosition = savedSpot;
        std::copy(savedLightMap.begin(), savedLightMap.end(), lightMap);
        std::copy(savedEnvironment.begin(), savedEnvironment.end(), environmentMap);
        std::copy(savedTexture.begin(), savedTexture.end(), textureImage);
        std::copy(savedBumps.begin(), savedBumps.end(), bumpMap);
        buttonTable[btnDrawModel].state = savedModel;
        setRenderThreadCount(savedThreads);
        ::view.shadowPlane = savedPlane;
        // The screen is released only if this test created it; the tests that draw into a Pair
        // never do.
        if (ownsScreen)
            releaseScreen();
    }

    // The 64 x 48 render area of the screen buffers.
    void initSmallScreen()
    {
        // The render area comes out 400 columns and 100 rows smaller than the size asked for, as
        // the two checks below confirm. A failed ASSERT leaves only this helper, so callers have
        // to test HasFatalFailure. The flag is set before those checks so that TearDown releases
        // the screen even when they fail.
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
        std::mt19937 rng(seed);
        const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        const int vertices = 30, faces = 40;
        positions.assign(vertices + 1, Vec3{});
        normals.assign(vertices + 1, Vec3{});
        tex.assign(vertices + 1, TexCoord{});
        faceList.assign(faces, Face{});
        for (int i = 0; i < vertices; ++i) {
            // Values in a braced list are evaluated from left to right, so a seed always fills x,
            // y and z in the same order. As plain function arguments the order would be
            // unspecified.
            Vec3 p{uniform(-20, 84), uniform(-20, 68), uniform(-3000, 3000)};
            if (i % 5 == 0) {  // exact halves: ties to even
                p.x = std::floor(p.x) + 0.5f;
                p.y = std::floor(p.y) + 0.5f;
                p.z = std::floor(p.z) + 0.5f;
            }
            if (i == 7)
                p = Vec3{40000.0f, 20.0f, 40000.4f};  // x saturates, depth keeps its low 16 bits
            if (i == 8)
                p = Vec3{-3.0f, -40000.0f, -40000.0f};
            positions[size_t(i)] = p;
            Vec3 n{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            if (i % 6 == 0)
                n = Vec3{0.5f, -0.5f, -0.70710677f};  // 382.5 and 127.5: ties to even
            const float r = 1.0f / std::sqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
            normals[size_t(i)] = Vec3{n.x * r, n.y * r, n.z * r};
            // Set after the normalisation, which would otherwise alter the component and lose the
            // case just above the tie.
            if (i % 6 == 1)  // 255 x -0.7f + 255 is just above 76.5: 77, not 76
                normals[size_t(i)] = Vec3{-0.7f, 0.7f, -0.14f};
            // Three vertices in four are drawn again inside 0 to 511. The rest may reach 529, so
            // model 5 also meets triangles it has to drop.
            tex[size_t(i)] = TexCoord{int16_t(rng() % 530), int16_t(rng() % 530)};
            if (i % 4 != 0)
                tex[size_t(i)] = TexCoord{int16_t(rng() % 512), int16_t(rng() % 512)};
        }
        // Nothing stops a face from naming one vertex twice, so degenerate triangles without area
        // occur as well.
        for (int f = 0; f < faces; ++f)
            faceList[size_t(f)] = Face{uint16_t(rng() % vertices), uint16_t(rng() % vertices), uint16_t(rng() % vertices)};
        mesh = Mesh{};
        mesh.vertexCount = vertices;
        mesh.faceCount = faces;
        // The mesh borrows the fixture's vectors. Tests may change elements afterwards and the
        // renderer sees it, but resizing a vector would leave these pointers dangling.
        mesh.viewVertices = positions.data();
        mesh.rotatedNormals = normals.data();
        mesh.texCoords = tex.data();
        mesh.faces = faceList.data();
    }

    // The reference frame of one model over the given bands (model 10: whole area).
    void drawReference(int model, ref::Target t, const std::vector<std::pair<int, int>>& bands)
    {
        // Plays the dispatch's part with the reference: for each band it goes through the faces in
        // order, computes the corner values afresh and draws into the same buffers. Face order
        // matters, because at equal depth the earlier face stays.
        const ref::Maps m = mapsNow();
        for (const auto& band : bands) {
            t.ymin = band.first;
            t.ymax = band.second;
            for (const Face& f : faceList) {
                const uint16_t idx[3] = {f.a, f.b, f.c};
                TriangleVertex c[3];
                for (int k = 0; k < 3; ++k)
                    c[k] = ref::corner(model, positions[idx[k]], normals[idx[k]], tex[idx[k]], lights[0], spotPosition,
                                       lightMap);
                ref::Maps fm = m;
                fm.faceColour = ref::faceColour(normals[f.a], normals[f.b], normals[f.c], lightMap);
                // The order matters although triangle() sorts: corners on the same row keep their
                // given order, which decides where the long edge begins or ends and so how the
                // values round.
                if (model == 0)
                    ref::triangle(model, c[2], c[1], c[0], fm, t);  // reverse corner order
                else
                    ref::triangle(model, c[0], c[1], c[2], fm, t);
            }
        }
    }

    // Reads the global arrays the renderer uses, not the test maps they were copied from. The face
    // colour is left at 0 for the caller to set per face.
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
    std::vector<Vec3> positions, normals;
    std::vector<TexCoord> tex;
    std::vector<Face> faceList;
};

TEST_F(AuditDispatch, RenderRegionHandsTheDesignCornerValues)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        makeMesh(seed);
        if (seed == 2)
            spotPosition = Vec3{30.0f, 20.0f, -900.0f};
        // Vertex 3 faces the spot squarely (channels clamp at 255), vertex 4 away.
        const Vec3 toSpot = vec3Sub(spotPosition, positions[3]);
        const float r = 1.0f / std::sqrt((toSpot.x * toSpot.x + toSpot.y * toSpot.y) + toSpot.z * toSpot.z);
        normals[3] = Vec3{toSpot.x * r, toSpot.y * r, toSpot.z * r};
        normals[4] = Vec3{-normals[3].x, -normals[3].y, -normals[3].z};
        for (int model : allModels) {
            Pair p(0, depthFill(model));
            std::vector<std::pair<int, int>> bands;
            // Model 10 ignores the band, so one call covers the area. The others are drawn in two
            // halves, and the reference gets the same split because a triangle is skipped in a
            // band that holds none of its corners.
            if (model == 10) {
                renderRegion(model, p.real(0, H));
                bands = {{0, H}};
            } else {
                for (int k = 0; k < 2; ++k) {
                    renderRegion(model, p.real(k * H / 2, k * H / 2 + H / 2));
                    bands.push_back({k * H / 2, k * H / 2 + H / 2});
                }
            }
            drawReference(model, p.reference(0, H), bands);
            const std::string diff = p.differences(significantBytes(model));
            EXPECT_TRUE(diff.empty()) << "model " << model << " seed " << seed << "\n" << diff;
        }
    }
}

TEST_F(AuditDispatch, WorkerStripsOnOneAndManyThreadsDrawTheSameAsTheReference)
{
    initSmallScreen();
    if (HasFatalFailure())
        return;
    makeMesh(9);
    // Both thread counts are held against one reference split at row 24. The corner rule makes a
    // split visible in the picture, so the strips must not vary with the number of threads.
    for (int threads : {1, 4}) {
        setRenderThreadCount(threads);
        for (int model : allModels) {
            buttonTable[btnDrawModel].state = uint8_t(model);
            const std::vector<int32_t> fill = depthFill(model);
            std::fill_n(screen.frameBuffer, W * H, 0u);
            std::copy(fill.begin(), fill.end(), screen.zBuffer);
            runRenderWorkers(currentShadingModel());
            // The screen's result is copied into the Pair's real side so that differences() can be
            // used; the reference side starts from the same zero frame and the same depth fill as
            // the screen did.
            Pair p(0, fill);
            std::copy(screen.frameBuffer, screen.frameBuffer + W * H, p.frame.begin());
            std::copy(screen.zBuffer, screen.zBuffer + W * H, p.depth.begin());
            drawReference(model, p.reference(0, H), model == 10 ? std::vector<std::pair<int, int>>{{0, H}}
                                                                : std::vector<std::pair<int, int>>{{0, H / 2}, {H / 2, H}});
            const std::string diff = p.differences(significantBytes(model));
            EXPECT_TRUE(diff.empty()) << "model " << model << " threads " << threads << "\n" << diff;
        }
    }
}

// ===========================================================================
// Model 0's floor and shadows.

TEST_F(AuditDispatch, FloorAndShadowsMatchTheReference)
{
    initSmallScreen();
    if (HasFatalFailure())
        return;
    for (unsigned seed = 21; seed <= 24; ++seed) {
        makeMesh(seed);
        // Positions before the centre shift, around the middle of the area.
        for (Vec3& v : positions)
            v = Vec3{v.x - 32.0f, v.y - 24.0f, v.z * 0.01f - 10.0f};
        std::mt19937 rng(seed);
        spotPosition = Vec3{float(int(rng() % 2000) - 1000), float(int(rng() % 2000) - 1000), -900.0f};
        // The plane passes through the origin, as its fourth component is 0. Before normalisation
        // z is 1 and x and y are below 1, so the plane tilts but never stands edge on to the view.
        Vec4 plane{float(rng() % 100) / 100.0f, float(rng() % 100) / 100.0f, 1.0f, 0.0f};
        const float r = 1.0f / std::sqrt((plane.x * plane.x + plane.y * plane.y) + plane.z * plane.z);
        plane = Vec4{plane.x * r, plane.y * r, plane.z * r, 0.0f};
        ::view.shadowPlane = plane;

        std::vector<uint32_t> frame(size_t(W) * H);
        for (auto& f : frame)
            f = uint32_t(rng());
        std::vector<int32_t> depth = depthFill(0);
        std::copy(frame.begin(), frame.end(), screen.frameBuffer);
        std::copy(depth.begin(), depth.end(), screen.zBuffer);
        // The mask starts out full, which would suppress every shadow. The comparison can
        // therefore succeed only if drawFloorAndShadows clears it first.
        std::fill_n(screen.shadowMask, W * H, uint8_t(1));
        drawFloorAndShadows();

        // Reference: the floor (two mapped triangles, depth 5500), a cleared mask,
        // then every face's shadow in face order.
        std::vector<uint8_t> mask(size_t(W) * H, 0);
        // From here on the local frame and depth serve as the reference; they were copied to the
        // screen before the real call, so both sides began with the same contents.
        ref::Target t{frame.data(), depth.data(), W, H, 0, H};
        ref::Maps m;
        m.texture = textureImage;
        // Corners at W and H are exclusive ends, so the floor fills columns 1 to 63 and rows 1 to
        // 47. Its depth 5500 * 256 = 1408000 is in front of the fill, and the coordinates 1 and
        // 511 stay within what model 5 accepts.
        const TriangleVertex a = vertex(1, 1, 5500, {0, 0, 0, 1, 1}), b = vertex(W, 1, 5500, {0, 0, 0, 1, 511}),
                             c = vertex(1, H, 5500, {0, 0, 0, 511, 1}), d = vertex(W, H, 5500, {0, 0, 0, 511, 511});
        ref::triangle(5, a, b, c, m, t);
        ref::triangle(5, b, d, c, m, t);
        for (const Face& f : faceList) {
            const uint16_t idx[3] = {f.a, f.b, f.c};
            ref::ShadowCorner s[3];
            for (int k = 0; k < 3; ++k)
                s[k] = ref::shadowPoint(positions[idx[k]], spotPosition, plane, W / 2, H / 2);
            // The shadows come after the floor, because they darken what is already in the frame.
            // They take no depth buffer, so the depth comparison below checks the floor alone.
            ref::shadowTriangle(s[0], s[1], s[2], frame.data(), mask.data(), W, H);
        }
        int frameDiffs = 0, depthDiffs = 0, maskDiffs = 0;
        std::string picture;
        for (int i = 0; i < W * H; ++i) {
            frameDiffs += screen.frameBuffer[i] != frame[size_t(i)];
            depthDiffs += screen.zBuffer[i] != depth[size_t(i)];
            maskDiffs += screen.shadowMask[i] != mask[size_t(i)];
            // The picture marks a frame difference with X, otherwise a shadowed pixel with s.
            // Differences in depth or mask alone appear only in the counts.
            picture += screen.frameBuffer[i] != frame[size_t(i)] ? 'X' : (mask[size_t(i)] ? 's' : '.');
            if (i % W == W - 1)
                picture += '\n';
        }
        EXPECT_EQ(frameDiffs + depthDiffs + maskDiffs, 0)
            << "seed " << seed << " frame " << frameDiffs << " depth " << depthDiffs << " mask " << maskDiffs << "\n"
            << picture;
        // The floor leaves row 0 and column 0 alone; shadows never touch row 0.
        for (int x = 0; x < W; ++x)
            EXPECT_EQ(screen.zBuffer[x], integerFar);
        for (int y = 0; y < H; ++y)
            EXPECT_EQ(screen.zBuffer[y * W], integerFar);
    }
}

TEST(AuditShadow, ShadowTrianglesMatchTheReference)
{
    std::mt19937 rng(555);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> frame(size_t(W) * H), refFrame;
        std::vector<uint8_t> mask(size_t(W) * H), refMask;
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = uint32_t(rng());
            // About one pixel in eight is marked as already shadowed. Those must keep their
            // colour, which shows that the mask is read and not just written.
            mask[i] = uint8_t(uniform(0, 7) == 0);
        }
        refFrame = frame;
        refMask = mask;
        // Every third round spreads the corners up to 2000 beyond the area for long edges and
        // heavy clipping; the others stay close, so that more of the triangle is visible.
        const int spread = round % 3 == 0 ? 2000 : 30;
        ref::ShadowCorner c[3];
        TriangleVertex v[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = ref::ShadowCorner{int16_t(uniform(-spread, W + spread)), int16_t(uniform(-spread, H + spread))};
            if (round % 7 == 0 && k == 1)
                c[k].y = c[0].y;  // flat top or bottom
            v[k].x = c[k].x;
            v[k].y = c[k].y;
        }
        DrawShadowTriangle(v[0], v[1], v[2], ShadowTarget{frame.data(), mask.data(), W, H});
        ref::shadowTriangle(c[0], c[1], c[2], refFrame.data(), refMask.data(), W, H);
        // Frame and mask are compared in full, including the top byte, which the subtraction also
        // changes.
        EXPECT_TRUE(frame == refFrame && mask == refMask)
            << "corners (" << c[0].x << "," << c[0].y << ") (" << c[1].x << "," << c[1].y << ") (" << c[2].x << ","
            << c[2].y << ")";
    }
}

}  // namespace
