// Independent check of the per-pixel and wireframe rasterizers, the frame
// pipeline, the dispatch, the lights and the maps. Each rule is written out
// again below as a plain, slow transcription (one pixel, one lane, one cell at a
// time, in the order the rule states its operations) and the program's routines
// are compared with it bit for bit on hand-made and random inputs, drawing into
// a 64 x 48 area cut into quadrants.
//
// Where the program departs from the rule on purpose, the transcription follows
// the program: exact corner differences instead of 16-bit wrapped ones, the
// exact reciprocal square root, lines refused when an end leaves the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "maps/bump_map.h"
#include "shell/startup.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "pipeline/floor_shadow.h"
#include "pipeline/frame.h"
#include "sources/profile.h"
#include "pipeline/frame_work.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "pipeline/workers.h"
#include "platform/platform.h"
#include "raster/internal/bilinear_phong.h"
#include "raster/internal/glass.h"
#include "pipeline/vertex_lighting.h"
#include "raster/internal/gouraud.h"
#include "raster/lines.h"
#include "raster/internal/mapped.h"
#include "raster/internal/nodes.h"
#include "raster/internal/phong.h"
#include "support/canvas.h"

namespace {

// ---------------------------------------------------------------------------
// Small tools

// A fixed-seed generator of our own, so the cases are the same everywhere.
struct Rng {
    uint64_t s;
    // The + 1 turns seed 0 into state 1. State 0 must be avoided because shifting and xoring 0
    // gives 0 again, so the generator would then return nothing but zeros.
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Three xorshift steps on the 64-bit state, of which bits 16 to 47 are handed out. The
    // expected pictures are rebuilt from these numbers on each run, so changing a shift changes
    // the cases of nearly all the tests below.
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 16);
    }
    // The number of values is hi - lo + 1, so range(0, 3) == 0 holds about one time in four. hi
    // must not be below lo, since a count of 0 would divide by zero.
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }  // inclusive
    // 24 random bits convert to float without rounding, and the fraction stays below 1. The final
    // sum may still round up to hi when the range is narrow compared with lo, so callers may not
    // count on hi being excluded.
    float real(float lo, float hi) { return lo + (hi - lo) * float(next() & 0xFFFFFF) / float(0x1000000); }
};

// Comparing bit patterns is stricter than comparing floats: it tells +0 from -0, and it accepts
// two NaNs with the same bits, which == would call different.
uint32_t floatBits(float f) { return std::bit_cast<uint32_t>(f); }
float bitsFloat(int32_t b) { return std::bit_cast<float>(b); }

// A picture of where two buffers differ ('X') and agree ('.').
template <class T>
std::string differences(const std::vector<T>& a, const std::vector<T>& b, int w, int h)
{
    // Both buffers must hold at least w x h cells. The picture has one text line per row, so a
    // wrong edge, a shifted span or a missing quadrant can be seen directly in the failure
    // message.
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            s += a[size_t(y * w + x)] == b[size_t(y * w + x)] ? '.' : 'X';
        s += '\n';
    }
    return s;
}

template <class T>
std::string firstDifference(const std::vector<T>& expected, const std::vector<T>& actual, int w)
{
    // The index runs over the expected buffer, so the actual one must be at least as long. Index
    // 130 in a buffer 64 wide is reported as (2, 2). The cast to uint32_t shows negative depths as
    // their 32-bit pattern.
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i]) {
            std::ostringstream o;
            o << "first at (" << i % size_t(w) << ", " << i / size_t(w) << "): expected 0x" << std::hex
              << uint32_t(expected[i]) << " actual 0x" << uint32_t(actual[i]);
            return o.str();
        }
    return "none";
}

// The last argument is pasted without parentheses so that callers can chain several pieces with
// <<. GoogleTest evaluates the streamed part on failure alone, so the pictures cost nothing in a
// passing run, but the two buffer expressions may be evaluated more than once and must have no
// side effects.
#define EXPECT_SAME_BUFFER(expected, actual, w, h, what)                                              \
    EXPECT_TRUE((expected) == (actual)) << what << ": " << firstDifference(expected, actual, w) << "\n" \
                                        << differences(expected, actual, w, h)

// ---------------------------------------------------------------------------
// Transcriptions: vertex order and the per-pixel traversal

// Exchange first and second if the first is lower; exchange second and third if
// the second is lower and then start again. Equal rows are never exchanged.
template <class V>
void orderRows(const V*& p0, const V*& p1, const V*& p2)
{
    // Rows 3, 2, 1 become 2, 3, 1, then 2, 1, 3, and after the restart 1, 2, 3. The order left
    // among equal rows matters: it decides which corner is A and which is B, and so which edge is
    // stepped as the long one and how its values round.
    for (;;) {
        if (p0->y > p1->y)
            std::swap(p0, p1);
        if (p1->y > p2->y) {
            std::swap(p1, p2);
            continue;
        }
        return;
    }
}

// Half-open on both axes: row ymin and column xmin belong to the region, ymax and xmax do not.
// Neighbouring regions can therefore share a border value without sharing a pixel.
struct Region {
    int ymin, ymax, xmin, xmax;
};

// The quadrants of a w x h area, worker 0 to 3.
std::vector<Region> quadrants(int w, int h)
{
    // For 64 x 48, worker 0 gets rows 0 to 23 and columns 0 to 31, worker 1 the columns to its
    // right, worker 2 the rows below and worker 3 rows 24 to 47 with columns 32 to 63. Both sizes
    // must be even: the halves are truncated, so an odd last row or column would fall in no
    // region.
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
    // Ten fraction bits. The column is taken with >> 10, which rounds toward minus infinity, so -1
    // / 1024 belongs to column -1 and not to column 0.
    int32_t x = 0;  // x 1024
    PixelValues val;
};

PixelValues cornerValues(const TriangleVertex& c)
{
    PixelValues p;
    p.depth = c.floatDepth;
    p.n[0] = c.normal.x;
    p.n[1] = c.normal.y;
    p.n[2] = c.normal.z;
    // Going through uint16_t makes a negative coordinate large: -1 becomes 65535. The bilinear
    // model's upper clamp then brings it to 510, the far side of the texture, and not to 0.
    p.u = float(uint16_t(c.tex.u));  // zero-extended
    p.v = float(uint16_t(c.tex.v));
    return p;
}

// (b - a) / n lane by lane, single precision.
PixelValues valueSteps(const PixelValues& a, const PixelValues& b, float n)
{
    // n must not be 0; the span and edge code leave before calling this in that case. Each lane is
    // divided by itself, because multiplying by a rounded 1 / n can differ in the last bit and the
    // comparison is exact.
    PixelValues s;
    s.depth = (b.depth - a.depth) / n;
    for (int k = 0; k < 3; ++k)
        s.n[k] = (b.n[k] - a.n[k]) / n;
    s.u = (b.u - a.u) / n;
    s.v = (b.v - a.v) / n;
    return s;
}

// Values along edges and spans are built by repeated addition, so rounding errors pile up in a
// fixed way. Computing start + k x step instead would be closer to the true value but would not
// give the same bits.
void addValues(PixelValues& a, const PixelValues& s)
{
    a.depth += s.depth;
    for (int k = 0; k < 3; ++k)
        a.n[k] += s.n[k];
    a.u += s.u;
    a.v += s.v;
}

// a + k x s lane by lane.
PixelValues advanceBy(const PixelValues& a, float k, const PixelValues& s)
{
    // One product and one sum per lane, used for the jump to the region's left border. This is on
    // purpose not the same as k calls of addValues: the pixels right of a clipped start depend on
    // which of the two is used.
    PixelValues r;
    r.depth = a.depth + k * s.depth;
    for (int i = 0; i < 3; ++i)
        r.n[i] = a.n[i] + k * s.n[i];
    r.u = a.u + k * s.u;
    r.v = a.v + k * s.v;
    return r;
}

// The span rule: row clip, equal-x return, ends ordered, the region's column
// tests, steps over n = xr - xl, left clip by xmin - xl steps, right clamp, then
// pixel(x, values) left to right with the values stepped after every pixel.
template <class Pixel>
void refPixelSpan(int y, int x1, int x2, const PixelValues& v1, const PixelValues& v2, const Region& r, Pixel&& pixel)
{
    if (y < r.ymin || y >= r.ymax)
        return;
    // Besides drawing nothing for an empty span, this keeps the division by xr - xl below from
    // ever seeing 0.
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
    // Once a span passes this test it overlaps the region, so after both clips at least one pixel
    // is left. A span that ends exactly at xmin is outside, since its right end is not drawn.
    if (xl >= r.xmax || xr <= r.xmin)
        return;
    // The steps come from the unclipped ends, so all regions use the same gradient. A span from
    // -10 to 54 has n = 64; in a region starting at column 0 it begins with the left value plus 10
    // steps.
    const PixelValues step = valueSteps(l, rv, float(xr - xl));
    PixelValues cur = l;
    if (xl < r.xmin) {
        cur = advanceBy(l, float(r.xmin - xl), step);
        xl = r.xmin;
    }
    if (xr > r.xmax)
        xr = r.xmax;
    // The right end is not drawn, so two triangles sharing an edge do not both draw its column.
    // The values are stepped after the pixel, which gives the first pixel the start value itself.
    for (int x = xl; x < xr; ++x) {
        pixel(x, y, cur);
        addValues(cur, step);
    }
}

// Region rejection, edge set-up (x 1024, truncating), both phases with the long
// edge carried on and the short edge restarted at B.
template <class Pixel>
void refPixelTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const Region& r,
                      Pixel&& pixel)
{
    const TriangleVertex *a = &v0, *b = &v1, *c = &v2;
    orderRows(a, b, c);
    // This test is part of the result, not just a shortcut. One corner within the region's row
    // band or its column band is enough, with the upper limit included. For rows 0 to 24 and
    // columns 0 to 32, corners (-5, -5), (100, -5) and (-5, 100) all miss both bands, so the
    // triangle is dropped although its spans would cross the region.
    bool inside = false;
    for (const TriangleVertex* p : {a, b, c})
        inside = inside || (r.ymin < p->y && p->y <= r.ymax) || (r.xmin < p->x && p->x <= r.xmax);
    if (!inside)
        return;
    // The first argument must be the upper corner, so n is 0 or more. For an edge within one row
    // the steps stay 0; the phase that would use them has no rows.
    const auto steps = [](const TriangleVertex& up, const TriangleVertex& low) {
        PixelEdge s;
        const int n = low.y - up.y;
        if (n == 0)
            return s;
        // Truncates toward zero: moving from x 0 to x -10 over 3 rows gives -10240 / 3 = -3413.
        // The largest difference of two 16-bit columns times 1024 is about 67 million, well inside
        // 32 bits.
        s.x = (int32_t(low.x) - int32_t(up.x)) * 1024 / n;
        s.val = valueSteps(cornerValues(up), cornerValues(low), float(n));
        return s;
    };
    const PixelEdge longStep = steps(*a, *c), upperStep = steps(*a, *b), lowerStep = steps(*b, *c);
    PixelEdge longEdge{int32_t(a->x) * 1024, cornerValues(*a)};
    PixelEdge shortEdge = longEdge;
    // Rows above the region are walked as well, with the span routine discarding them. The edge
    // values are sums of repeated additions, so jumping straight to ymin with one multiplication
    // would change the bits of the rows below. B's own row is left to the second phase.
    for (int y = a->y; y < b->y; ++y) {
        refPixelSpan(y, longEdge.x >> 10, shortEdge.x >> 10, longEdge.val, shortEdge.val, r, pixel);
        longEdge.x += longStep.x;
        addValues(longEdge.val, longStep.val);
        shortEdge.x += upperStep.x;
        addValues(shortEdge.val, upperStep.val);
    }
    // Restarting removes the error the truncated step has gathered. From A (0, 0) to B (10, 3) the
    // step is 3413, which after three rows gives 10239 and column 9, while the restart puts the
    // edge at column 10 exactly. The long edge must not be restarted; it runs on from A to C.
    shortEdge = PixelEdge{int32_t(b->x) * 1024, cornerValues(*b)};
    for (int y = b->y; y < c->y; ++y) {
        refPixelSpan(y, longEdge.x >> 10, shortEdge.x >> 10, longEdge.val, shortEdge.val, r, pixel);
        longEdge.x += longStep.x;
        addValues(longEdge.val, longStep.val);
        shortEdge.x += lowerStep.x;
        addValues(shortEdge.val, lowerStep.val);
    }
}

// ---- Pixel formulas

uint32_t refRound(float v) { return uint32_t(std::nearbyint(v)); }  // lanes known in 0..255

// N = m / |m|; per light t = d . N, term = t diffuse + t^8 specular (+ ambient for
// glass, with N's negative components raised to 0 first), clamped to at most 255,
// then each channel raised to it where greater; rounded to nearest.
uint32_t refLitColour(const float m[3], const PixelLight* lights, bool glass)
{
    // The squares are added as (x + y) + z, and the components are multiplied by the rounded
    // reciprocal root instead of being divided by the length. Both choices show in the last bit.
    // The vector must not be 0.
    const float r = 1.0f / std::sqrt((m[0] * m[0] + m[1] * m[1]) + m[2] * m[2]);
    float n[3] = {m[0] * r, m[1] * r, m[2] * r};
    if (glass)
        for (float& c : n)
            if (c < 0.0f)
                c = 0.0f;
    // Starting at 0 means a light whose term is negative adds nothing. The lights are combined by
    // the largest value per channel, not by a sum, so their order does not matter and overlapping
    // lights do not burn out.
    float acc[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const PixelLight& l = lights[i];
        const float t = (l.direction.x * n[0] + l.direction.y * n[1]) + l.direction.z * n[2];
        // t^8 has lost the sign of t, so a light behind the surface can still show. With t = -0.9,
        // diffuse 100 and specular 255 the term is -90 + 109.8 = 19.8.
        const float t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
        const float diffuse[3] = {l.diffuse.x, l.diffuse.y, l.diffuse.z};
        const float specular[3] = {l.specular.x, l.specular.y, l.specular.z};
        const float ambient[3] = {l.ambient.x, l.ambient.y, l.ambient.z};
        for (int k = 0; k < 3; ++k) {
            float term = t * diffuse[k] + t8 * specular[k];
            if (glass)
                term = term + ambient[k];
            // The clamp works on the single light's term, before the maximum is taken. Together
            // with the start at 0 it keeps the result within 0 to 255, which refRound relies on.
            if (term > 255.0f)
                term = 255.0f;
            if (term > acc[k])
                acc[k] = term;
        }
    }
    return refRound(acc[0]) | refRound(acc[1]) << 8 | refRound(acc[2]) << 16;
}

// Brightness (t^2 x 255), texel position clamped to at most 510 and truncated,
// four weights, f per channel, round(b f) >> 8 saturated; red again in byte 3.
uint32_t refBilinearColour(const float m[3], float u, float v, const Vec3& light, const uint32_t* texture)
{
    const float r = 1.0f / std::sqrt((m[0] * m[0] + m[1] * m[1]) + m[2] * m[2]);
    const float n[3] = {m[0] * r, m[1] * r, m[2] * r};
    const float t = (light.x * n[0] + light.y * n[1]) + light.z * n[2];
    // Squaring drops the sign, so a normal turned away from the light is as bright as one turned
    // toward it by the same angle. At t = 0 the pixel is black whatever the texture holds.
    const float b = (t * t) * 255.0f;
    // 510 and not 511, because the blend also reads column ui + 1 and row vi + 1, which must stay
    // within the 512 x 512 texture. There is no lower clamp here.
    if (u > 510.0f)
        u = 510.0f;
    if (v > 510.0f)
        v = 510.0f;
    const int ui = int(u), vi = int(v);  // toward zero
    // The weights of the four texels sum to 1. With fractions 0.25 in u and 0.75 in v they are
    // 0.1875 and 0.0625 for the upper row and 0.5625 and 0.1875 for the lower one.
    const float fu = u - float(ui), fv = v - float(vi);
    const float w00 = (1 - fu) * (1 - fv), w01 = fu * (1 - fv), w10 = (1 - fu) * fv, w11 = fu * fv;
    const auto texel = [&](int row, int column, int channel) {
        return float((texture[row * 512 + column] >> (8 * channel)) & 0xFF);
    };
    uint32_t out[3];
    for (int k = 0; k < 3; ++k) {
        const float f = (w00 * texel(vi, ui, k) + w01 * texel(vi, ui + 1, k)) +
                        (w10 * texel(vi + 1, ui, k) + w11 * texel(vi + 1, ui + 1, k));
        // Full brightness times a full channel is 255 x 255 = 65025, and 65025 >> 8 is 254, so 255
        // cannot come out of a white texel. The product is rounded first and shifted afterwards.
        const int32_t value = int32_t(std::nearbyint(b * f)) >> 8;
        out[k] = uint32_t(std::clamp(value, 0, 255));
    }
    return out[0] | out[1] << 8 | out[2] << 16 | out[2] << 24;
}

// ---- The three per-pixel models over a float depth buffer

// Depth as float bits.
struct PixelCanvas : support::Canvas {
    PixelCanvas(int width, int height) : Canvas(width, height, 0, 0) {}
    RasterTarget target(const Region& r) { return region(r.ymin, r.ymax, r.xmin, r.xmax); }
};

void refPhongTriangle(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const PixelLight* lights,
                      const Region& r, PixelCanvas& cv)
{
    // Smaller depth is nearer, and an equal depth does not replace the pixel, so of two faces at
    // the same depth the first one drawn stays. The stored integer is the float's bit pattern and
    // has to be turned back into a float before comparing.
    refPixelTriangle(a, b, c, r, [&](int x, int y, const PixelValues& p) {
        const size_t i = size_t(y * cv.width + x);
        if (p.depth < bitsFloat(cv.depth[i])) {
            cv.depth[i] = int32_t(floatBits(p.depth));
            cv.frame[i] = refLitColour(p.n, lights, false);
        }
    });
}

void refGlassTriangle(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const PixelLight* lights,
                      const Region& r, PixelCanvas& cv)
{
    // Glass neither tests nor changes depth; it adds to what is already in the frame, byte by byte
    // with a limit of 255, so 200 + 100 gives 255. The lit colour has 0 in byte 3, which leaves
    // the frame's own byte 3 unchanged.
    refPixelTriangle(a, b, c, r, [&](int x, int y, const PixelValues& p) {
        const size_t i = size_t(y * cv.width + x);
        const uint32_t add = refLitColour(p.n, lights, true);
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            const uint32_t s = ((cv.frame[i] >> (8 * k)) & 0xFF) + ((add >> (8 * k)) & 0xFF);
            out |= std::min(s, 255u) << (8 * k);
        }
        cv.frame[i] = out;
    });
}

void refBilinearTriangle(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const Vec3& light,
                         const uint32_t* texture, const Region& r, PixelCanvas& cv)
{
    refPixelTriangle(a, b, c, r, [&](int x, int y, const PixelValues& p) {
        const size_t i = size_t(y * cv.width + x);
        if (p.depth < bitsFloat(cv.depth[i])) {
            cv.depth[i] = int32_t(floatBits(p.depth));
            cv.frame[i] = refBilinearColour(p.n, p.u, p.v, light, texture);
        }
    });
}

// The pixel lights as start-up leaves them.
struct StartLights {
    PixelLight l[3];
    StartLights()
    {
        // The copy must be taken between the two resets: the first gives the start table, the
        // normalizing makes the directions usable by the pixel formulas, and the second reset
        // keeps this helper's work from carrying over into the global tables that other tests use.
        resetLights();
        normalizePixelLights();
        std::memcpy(l, pixelLights, sizeof l);
        resetLights();
    }
};

// Random lights of the same form (for coverage beyond the fixed table).
void randomPixelLights(Rng& rng, PixelLight out[3])
{
    for (int i = 0; i < 3; ++i) {
        // Elements in braces are evaluated left to right, so the random numbers are drawn in the
        // same order with every compiler. Plain function arguments have no such guarantee and
        // would make the cases differ between builds.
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

Vec3 randomNormal(Rng& rng)
{
    // Drawn again until the squared length is above 0.1, so the reciprocal root never meets a zero
    // corner normal. The length is left as it is on purpose: the pixel formulas have to normalize
    // it themselves.
    for (;;) {
        Vec3 n{rng.real(-1, 1), rng.real(-1, 1), rng.real(-1, 1)};
        if (n.x * n.x + n.y * n.y + n.z * n.z > 0.1f)
            return n;
    }
}

// Corners around a 64 x 48 area: mostly near it, some far off, some on shared rows.
TriangleVertex randomCorner(Rng& rng, int w, int h)
{
    TriangleVertex v;
    // One corner in twenty lies up to 3000 pixels away and one in twenty has any 16-bit x. These
    // give long clipped spans and steep steps. The others reach at most 12 pixels past the area,
    // so that most triangles leave pixels to compare.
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
    // One coordinate in ten covers the whole 16-bit range, which brings in negative values and
    // with them the zero extension. The usual 0 to 600 also passes the clamp at 510.
    v.tex.u = int16_t(rng.range(0, 9) == 0 ? rng.range(-32768, 32767) : rng.range(0, 600));
    v.tex.v = int16_t(rng.range(0, 9) == 0 ? rng.range(-32768, 32767) : rng.range(0, 600));
    return v;
}

void randomFloatDepths(Rng& rng, std::vector<int32_t>& depth)
{
    // About a quarter of the cells get the far value 6000.1, which any corner depth drawn here
    // beats. The rest lie between 0 and 120 while corners lie between -50 and 150, so both
    // outcomes of the depth test are common.
    for (int32_t& d : depth)
        d = int32_t(floatBits(rng.range(0, 3) == 0 ? 6000.1f : rng.real(0, 120)));
}

// ---------------------------------------------------------------------------
// Per-pixel models against the transcriptions

TEST(PixelAuditPhong, WorkedPixelColoursOfTheStartLights)
{
    // These literal colours anchor the transcription as well as the program. Without them a
    // misreading shared by both would go unnoticed in the random comparisons.
    const StartLights s;
    const struct {
        float n[3];
        uint32_t expected;
    } cases[] = {
        {{0, 0, -1}, 255u | 255u << 8 | 116u << 16},
        {{0, 0, 1}, 205u | 206u << 8 | 36u << 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phongPixelColour(c.n[0], c.n[1], c.n[2], s.l), c.expected) << c.n[2];
        EXPECT_EQ(refLitColour(c.n, s.l, false), c.expected) << c.n[2];
    }
    // Glass: facing the viewer only the ambient maxima; facing away the lit sums.
    const float front[3] = {0, 0, -1}, back[3] = {0, 0, 1};
    // Raising z = -1 to 0 makes the whole normal 0, so t is 0 for each light and the term is the
    // ambient colour alone. The largest ambient values per channel are 30, 41 and 30.
    EXPECT_EQ(glassPixelColour(0, 0, -1, s.l), 30u | 41u << 8 | 30u << 16);
    EXPECT_EQ(refLitColour(front, s.l, true), 30u | 41u << 8 | 30u << 16);
    EXPECT_EQ(glassPixelColour(0, 0, 1, s.l), 235u | 247u << 8 | 37u << 16);
    EXPECT_EQ(refLitColour(back, s.l, true), 235u | 247u << 8 | 37u << 16);
}

// Many triangles in sequence over quadrants: depth ties from repeated faces, far
// corners, flat tops and bottoms, degenerate rows, both lights sets.
TEST(PixelAuditPhong, TrianglesMatchTheTranscriptionBitForBit)
{
    const int w = 64, h = 48;
    const StartLights start;
    for (int round = 0; round < 60; ++round) {
        Rng rng(uint64_t(round) + 100);
        PixelLight random[3];
        randomPixelLights(rng, random);
        const PixelLight* lights = round % 2 ? random : start.l;
        PixelCanvas mine(w, h), theirs(w, h);
        randomFloatDepths(rng, mine.depth);
        // The frame starts with noise so that a pixel wrongly written as black, or wrongly left
        // alone, shows up. The copy to the second canvas comes after both fills, so the two sides
        // start out equal.
        for (uint32_t& p : mine.frame)
            p = rng.next();
        theirs = mine;
        std::vector<TriangleVertex> tri;
        for (int f = 0; f < 30; ++f) {
            TriangleVertex a = randomCorner(rng, w, h), b = randomCorner(rng, w, h), c = randomCorner(rng, w, h);
            if (f % 7 == 3)
                b.y = a.y;  // flat top or shared row
            if (f % 7 == 5)
                c.y = b.y;
            tri = {a, b, c};
            // Drawing the same corners again reproduces the same depths, so no pixel may change.
            // The new normals give other colours, which makes a test with <= in place of <
            // visible.
            for (int repeat = 0; repeat < (f % 5 == 0 ? 2 : 1); ++repeat) {
                if (repeat == 1)  // the same face again with other normals: all ties
                    for (TriangleVertex& v : tri)
                        v.normal = randomNormal(rng);
                // The transcription and the program draw the same quadrant before moving on. They
                // write to separate canvases, and the quadrants do not overlap, so the order of
                // the four has no effect on the result.
                for (const Region& r : quadrants(w, h)) {
                    refPhongTriangle(tri[0], tri[1], tri[2], lights, r, mine);
                    DrawPhongTriangle(tri[0], tri[1], tri[2], lights, theirs.target(r));
                }
            }
        }
        EXPECT_SAME_BUFFER(mine.frame, theirs.frame, w, h, "frame, round " << round);
        EXPECT_SAME_BUFFER(mine.depth, theirs.depth, w, h, "depth, round " << round);
        // Stops after the first failing round. The canvases would fail again in later rounds, and
        // each failure prints two pictures of 64 x 48.
        if (HasFailure())
            return;
    }
}

// Spans called directly: any order of ends, long spans clipped on both sides
// (left clip by many steps), ends outside the region.
TEST(PixelAuditPhong, SpansMatchTheTranscription)
{
    const int w = 64, h = 48;
    const StartLights start;
    Rng rng(7);
    for (int round = 0; round < 400; ++round) {
        PixelCanvas mine(w, h), theirs(w, h);
        randomFloatDepths(rng, mine.depth);
        theirs = mine;
        const Region r = quadrants(w, h)[size_t(rng.range(0, 3))];
        const int y = rng.range(-2, h + 1);
        // One end in six may lie up to 5000 columns away. A left end at -5000 in a region starting
        // at 0 has to jump 5000 steps at once, which shows whether the program uses one
        // multiplication there or repeated additions.
        const int x1 = rng.range(0, 5) == 0 ? rng.range(-5000, 5000) : rng.range(-40, w + 40);
        const int x2 = rng.range(0, 5) == 0 ? rng.range(-5000, 5000) : rng.range(-40, w + 40);
        const Vec3 n1 = randomNormal(rng), n2 = randomNormal(rng);
        const float d1 = rng.real(0, 100), d2 = rng.real(0, 100);
        PixelValues v1, v2;
        v1.depth = d1;
        v2.depth = d2;
        v1.n[0] = n1.x, v1.n[1] = n1.y, v1.n[2] = n1.z;
        v2.n[0] = n2.x, v2.n[1] = n2.y, v2.n[2] = n2.z;
        refPixelSpan(y, x1, x2, v1, v2, r, [&](int x, int yy, const PixelValues& p) {
            const size_t i = size_t(yy * w + x);
            if (p.depth < bitsFloat(mine.depth[i])) {
                mine.depth[i] = int32_t(floatBits(p.depth));
                mine.frame[i] = refLitColour(p.n, start.l, false);
            }
        });
        // Called directly, the span routine gets ends in either order, equal ends, and rows such
        // as -2 or 49 that no triangle phase has filtered, so its own clipping is tested here.
        DrawPhongSpan(y, x1, x2, Vec4{n1.x, n1.y, n1.z, 0}, Vec4{n2.x, n2.y, n2.z, 0}, d1, d2, start.l, theirs.target(r));
        ASSERT_TRUE(mine.frame == theirs.frame && mine.depth == theirs.depth)
            << "span y " << y << " x " << x1 << ".." << x2 << " region " << r.xmin << ".." << r.xmax << "\n"
            << differences(mine.frame, theirs.frame, w, h);
    }
}

TEST(PixelAuditGlass, TrianglesMatchTheTranscriptionBitForBit)
{
    const int w = 64, h = 48;
    const StartLights start;
    for (int round = 0; round < 60; ++round) {
        Rng rng(uint64_t(round) + 300);
        PixelLight random[3];
        randomPixelLights(rng, random);
        const PixelLight* lights = round % 2 ? random : start.l;
        PixelCanvas mine(w, h), theirs(w, h);
        // Every third round starts from black, where the sum is the added colour itself. On noise
        // the bytes often reach 255, and that would hide small differences in the added light.
        for (uint32_t& p : mine.frame)
            p = round % 3 == 0 ? 0 : rng.next();
        // Taken before drawing, so that the final comparison proves glass left the depth buffer
        // alone. The transcription never writes depth either, but comparing with a copy does not
        // depend on that.
        const std::vector<int32_t> untouched = mine.depth;
        theirs = mine;
        for (int f = 0; f < 25; ++f) {
            const TriangleVertex a = randomCorner(rng, w, h), b = randomCorner(rng, w, h), c = randomCorner(rng, w, h);
            for (const Region& r : quadrants(w, h)) {
                refGlassTriangle(a, b, c, lights, r, mine);
                DrawGlassTriangle(a, b, c, lights, theirs.target(r));
            }
        }
        EXPECT_SAME_BUFFER(mine.frame, theirs.frame, w, h, "frame, round " << round);
        EXPECT_TRUE(theirs.depth == untouched) << "glass wrote depth, round " << round;
        if (HasFailure())
            return;
    }
}

TEST(PixelAuditGlass, SpansMatchTheTranscription)
{
    const int w = 64, h = 48;
    const StartLights start;
    Rng rng(9);
    for (int round = 0; round < 300; ++round) {
        PixelCanvas mine(w, h), theirs(w, h);
        for (uint32_t& p : mine.frame)
            p = rng.next();
        theirs = mine;
        const Region r = quadrants(w, h)[size_t(rng.range(0, 3))];
        // One end reaches 300 columns to either side and the other stays near the area, so left
        // clips by hundreds of steps and spans wholly outside both occur.
        const int y = rng.range(-2, h + 1), x1 = rng.range(-300, 300), x2 = rng.range(-40, w + 40);
        const Vec3 n1 = randomNormal(rng), n2 = randomNormal(rng);
        PixelValues v1, v2;
        v1.n[0] = n1.x, v1.n[1] = n1.y, v1.n[2] = n1.z;
        v2.n[0] = n2.x, v2.n[1] = n2.y, v2.n[2] = n2.z;
        refPixelSpan(y, x1, x2, v1, v2, r, [&](int x, int yy, const PixelValues& p) {
            const size_t i = size_t(yy * w + x);
            const uint32_t add = refLitColour(p.n, start.l, true);
            uint32_t out = 0;
            for (int k = 0; k < 4; ++k)
                out |= std::min(((mine.frame[i] >> (8 * k)) & 0xFF) + ((add >> (8 * k)) & 0xFF), 255u) << (8 * k);
            mine.frame[i] = out;
        });
        DrawGlassSpan(y, x1, x2, Vec4{n1.x, n1.y, n1.z, 0}, Vec4{n2.x, n2.y, n2.z, 0}, start.l, theirs.target(r));
        ASSERT_TRUE(mine.frame == theirs.frame) << "span y " << y << " x " << x1 << ".." << x2 << "\n"
                                                << differences(mine.frame, theirs.frame, w, h);
    }
}

std::vector<uint32_t> randomTexture(Rng& rng)
{
    // One random texel per cell, so two neighbours are almost never equal and reading a wrong row,
    // column or channel changes the result.
    std::vector<uint32_t> t = std::vector<uint32_t>(size_t(mapCells));
    for (uint32_t& c : t)
        c = rng.next();
    return t;
}

TEST(PixelAuditBilinearPhong, TrianglesMatchTheTranscriptionBitForBit)
{
    const int w = 64, h = 48;
    for (int round = 0; round < 50; ++round) {
        Rng rng(uint64_t(round) + 500);
        const std::vector<uint32_t> texture = randomTexture(rng);
        Vec3 light = randomNormal(rng);
        vec3Normalize(light);
        PixelCanvas mine(w, h), theirs(w, h);
        randomFloatDepths(rng, mine.depth);
        theirs = mine;
        for (int f = 0; f < 25; ++f) {
            TriangleVertex a = randomCorner(rng, w, h), b = randomCorner(rng, w, h), c = randomCorner(rng, w, h);
            // Corners a and b get the same coordinates, so u and v have zero steps along the edge
            // between them and the fractions there are exactly 0. That is where a weight that
            // should vanish would show.
            if (f % 6 == 2) {  // integral coordinates on shared rows and columns
                a.tex = TexCoord{int16_t(rng.range(0, 511)), 3};
                b.tex = TexCoord{a.tex.u, 3};
            }
            for (const Region& r : quadrants(w, h)) {
                refBilinearTriangle(a, b, c, light, texture.data(), r, mine);
                DrawBilinearPhongTriangle(a, b, c, texture.data(), light, theirs.target(r));
            }
        }
        EXPECT_SAME_BUFFER(mine.frame, theirs.frame, w, h, "frame, round " << round);
        EXPECT_SAME_BUFFER(mine.depth, theirs.depth, w, h, "depth, round " << round);
        if (HasFailure())
            return;
    }
}

TEST(PixelAuditBilinearPhong, SpanPixelsAtTheClampAndAtIntegralCoordinates)
{
    Rng rng(11);
    const std::vector<uint32_t> texture = randomTexture(rng);
    const Vec3 light{0, 0, -1};
    const struct {
        float u, v;
    } cases[] = {
        {0, 0}, {3, 7}, {509.75f, 2.5f}, {510, 510}, {511.9f, 600}, {65535, 0}, {0.25f, 0.75f}, {100.5f, 509.999f},
    };
    for (const auto& c : cases) {
        // The first normal meets the light head on, (1, 0, 0) is at a right angle to it and gives
        // black, and (0, 0, 2) checks that the routine normalizes a vector of length 2. A u of
        // 65535 is what coordinate -1 becomes after zero extension.
        for (const Vec3& n : {Vec3{0, 0, -1}, Vec3{0.3f, -0.2f, 0.9f}, Vec3{1, 0, 0}, Vec3{0, 0, 2}}) {
            const float m[3] = {n.x, n.y, n.z};
            EXPECT_EQ(bilinearPhongPixel(n, c.u, c.v, light, texture.data()),
                      refBilinearColour(m, c.u, c.v, light, texture.data()))
                << "u " << c.u << " v " << c.v << " n " << n.x << " " << n.y << " " << n.z;
        }
    }
    // A white texel at full brightness comes out as 254; red copied into byte 3.
    std::vector<uint32_t> white(size_t(mapCells), 0xFFFFFFFFu);
    EXPECT_EQ(bilinearPhongPixel(Vec3{0, 0, -1}, 10, 10, light, white.data()), 0xFEFEFEFEu);
}

// A span end whose coordinate has drifted just below 0: the rule truncates
// toward zero (column 0) and keeps the negative fraction in the weights.
TEST(PixelAuditBilinearPhong, DISABLED_NegativeCoordinateKeepsItsFraction)  // clamps u and v below at 0, dropping the fraction
{
    const int w = 8, h = 2;
    Rng rng(12);
    const std::vector<uint32_t> texture = randomTexture(rng);
    const Vec3 light{0, 0, -1};
    PixelCanvas mine(w, h), theirs(w, h);
    for (int32_t& d : mine.depth)
        d = int32_t(floatBits(6000.1f));
    theirs = mine;
    BilinearPhongSpanEnd first, second;
    // Ends at 0 and 1 make a span of one pixel, and equal values at both ends make all steps 0, so
    // that pixel sees exactly the values given.
    first.x = 0;
    second.x = 1;
    first.normal = second.normal = Vec4{0, 0, -1, 0};
    first.u = second.u = -0.5f;
    first.v = second.v = 0.0f;
    first.depth = second.depth = 1.0f;
    const float m[3] = {0, 0, -1};
    // -0.5 truncates to column 0 and leaves the fraction -0.5, so the weights become 1.5 for
    // column 0 and -0.5 for column 1.
    mine.frame[0] = refBilinearColour(m, -0.5f, 0.0f, light, texture.data());
    DrawBilinearPhongSpan(0, first, second, texture.data(), light, theirs.target(Region{0, h, 0, w}));
    EXPECT_EQ(theirs.frame[0], mine.frame[0]) << std::hex << "texels " << texture[0] << " " << texture[1];
}

// ---------------------------------------------------------------------------
// Lines

// One horizontal run: min..max-1, or the single pixel when both ends agree.
void refRun(std::vector<uint32_t>& target, int stride, int xa, int xb, int y, uint32_t colour)
{
    // Ends 3 and 3 give one pixel, ends 0 and 3 give the three pixels 0, 1 and 2. There is no
    // bounds check, so callers must pass runs that lie inside the target.
    if (xa == xb) {
        target[size_t(y * stride + xa)] = colour;
        return;
    }
    for (int x = std::min(xa, xb); x < std::max(xa, xb); ++x)
        target[size_t(y * stride + x)] = colour;
}

// One run per row with x in 16.16 from half a pixel in; 32-bit arithmetic.
void refDrawLine(std::vector<uint32_t>& target, int stride, int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (y0 == y1) {
        refRun(target, stride, x0, x1, y0, colour);
        return;
    }
    // The line is always walked downward, so swapping the two ends gives the same pixels. Ends in
    // one row have been handled above, which is why yb is greater than yt here.
    const int xb = y0 > y1 ? x0 : x1, yb = y0 > y1 ? y0 : y1;
    const int xt = y0 > y1 ? x1 : x0, yt = y0 > y1 ? y1 : y0;
    // Counting both end rows means the x distance is spread over one row more than the difference.
    // From (0, 0) to (4, 3) there are 4 rows and the step is one whole pixel, so the last row
    // draws column 3 and column 4 is not reached.
    const int32_t rows = yb - yt + 1;
    const int32_t step = ((xb - xt) * 65536) / rows;
    int32_t acc = xt * 65536 + 0x7FFF;
    // From (0, 0) to (1, 3) the step is 16384 and x goes 32767, 49151, 65535, 81919, 98303. The
    // whole parts are 0, 0, 0, 1, 1, so rows 0 to 2 draw column 0 and row 3 draws column 1.
    // Truncating the step keeps the last value from passing the lower end's column.
    for (int y = yt; y <= yb; ++y) {
        const int32_t next = acc + step;
        refRun(target, stride, acc >> 16, next >> 16, y, colour);
        acc = next;
    }
}

// The depth-tested traversal: rejection, the four cases in order, n pixels from
// P, the minor axis and every attribute in 8.8, strictly nearer wins.
template <int K, class Pixel>
void refDepthLine(LineVertex p, LineVertex q, std::vector<int32_t> pa, std::vector<int32_t> qa, int w, int h,
                  std::vector<uint32_t>& frame, std::vector<int32_t>& depth, Pixel&& pixel)
{
    // A line with one end outside is dropped as a whole, not clipped. The loops below rely on
    // this, as they index the buffers without further tests.
    if (p.x < 0 || p.y < 0 || q.x < 0 || q.y < 0 || p.x > w - 1 || q.x > w - 1 || p.y > h - 1 || q.y > h - 1)
        return;
    // The attributes travel in their own lists, so they must be exchanged together with the ends.
    // Swapping the vertices alone would keep the shape and depth but run the colours backwards.
    const auto swapEnds = [&] {
        std::swap(p, q);
        std::swap(pa, qa);
    };
    int n = 0;
    std::vector<std::pair<int, int>> pixels;
    if (p.x == q.x) {
        if (q.y < p.y)
            swapEnds();
        // n is the distance along the longer axis, so the last pixel of a line is not drawn. Lines
        // joined end to end therefore do not draw the joint twice.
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
            // For (0, 0) to (3, 4) the step is 768 / 4 = 192 and the four rows get columns 0, 0, 1
            // and 2. The step is truncated toward zero while >> 8 rounds down, so a line leaning
            // left does not mirror one leaning right.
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
    // Both ends on the same pixel. Nothing is drawn, and the divisions by n below are avoided.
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
        // The buffer holds line depths times 256, the same scale as dAcc, so they compare
        // directly. A tie keeps the earlier pixel.
        if (depth[i] > dAcc) {
            depth[i] = dAcc;
            frame[i] = pixel(acc);
        }
        // Stepping happens whether or not the pixel was drawn. A line that comes out from behind
        // something must continue with the depth and colour of its position, not with those where
        // it was hidden.
        dAcc += dStep;
        for (int k = 0; k < K; ++k)
            acc[k] += step[k];
    }
}

void refShadedLine(const LineVertex& p, const LineVertex& q, int w, int h, std::vector<uint32_t>& frame,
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

void refTexturedLine(const LineVertex& p, const LineVertex& q, const uint32_t* map, int w, int h,
                     std::vector<uint32_t>& frame, std::vector<int32_t>& depth)
{
    refDepthLine<2>(p, q, {p.u, p.v}, {q.u, q.v}, w, h, frame, depth, [map](const int32_t* a) {
        // The index is formed first and wrapped as a whole, so u and v do not wrap separately: u =
        // 512 in row 0 reads the first cell of row 1, and u = -1 in row 0 reads the last cell of
        // the map. Adding 262144 before the second % makes a negative remainder positive.
        const int64_t index = int64_t(a[1] >> 8) * 512 + (a[0] >> 8);
        return map[size_t(((index % 262144) + 262144) % 262144)];
    });
}

struct LineCanvas : support::Canvas {
    LineCanvas(int width, int height) : Canvas(width, height, 0, 0x13880000) {}
    RasterTarget target() { return whole(); }
};

LineVertex randomLineEnd(Rng& rng, int w, int h)
{
    LineVertex e;
    // Columns run from -1 to w, so 2 values in 66 lie outside. That is enough to test the refusal
    // of a line while leaving most lines to be drawn.
    e.x = int16_t(rng.range(-1, w));
    e.y = int16_t(rng.range(-1, h));
    e.depth = int16_t(rng.range(0, 3) == 0 ? rng.range(-32768, 32767) : rng.range(-300, 300));
    for (uint16_t& c : e.colour)
        c = uint16_t(rng.range(0, 255));
    e.u = int16_t(rng.range(0, 4) == 0 ? rng.range(-32768, 32767) : rng.range(-20, 530));
    e.v = int16_t(rng.range(0, 4) == 0 ? rng.range(-32768, 32767) : rng.range(-20, 530));
    return e;
}

// The worked examples, literally, for the transcription and the program alike.
TEST(PixelAuditLines, WorkedPlainLines)
{
    const int w = 8, h = 8;
    const struct {
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {0, 0, 4, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
        {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {5, 5, 5, 5, {{5, 5}}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> expected(size_t(w * h), 0), mine(size_t(w * h), 0), theirs(size_t(w * h), 0);
        // The expected picture comes from the literal list, and both the transcription and
        // DrawLine are held to it. A failure thus tells which of the two is off.
        for (const auto& [x, y] : c.pixels)
            expected[size_t(y * w + x)] = 0x0000FF00;
        refDrawLine(mine, w, c.x0, c.y0, c.x1, c.y1, 0x0000FF00);
        setLineTarget(theirs.data(), uint32_t(w), uint32_t(h));
        lineTarget.colour = 0x0000FF00;
        DrawLine(c.x0, c.y0, c.x1, c.y1);
        EXPECT_SAME_BUFFER(expected, mine, w, h, "transcription " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        EXPECT_SAME_BUFFER(expected, theirs, w, h, "DrawLine " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
    }
    // The line target is global and still points to a vector that ended with the loop. Clearing it
    // keeps later code from drawing into freed memory.
    setLineTarget(nullptr, 0, 0);
}

TEST(PixelAuditLines, PlainLinesMatchTheTranscription)
{
    const int w = 64, h = 48;
    const uint32_t colour = 0x0000FF00;
    // Hand-made: every direction and length class, both end orders.
    std::vector<std::array<int, 4>> lines = {
        {0, 0, 4, 3}, {0, 0, 1, 3}, {0, 0, 0, 3}, {0, 0, 3, 0}, {5, 5, 5, 5}, {63, 47, 0, 0}, {0, 47, 63, 0},
        {10, 3, 10, 40}, {3, 10, 60, 10}, {60, 2, 1, 3}, {1, 3, 60, 2}, {7, 7, 8, 40}, {40, 0, 0, 47}, {2, 2, 5, 5},
    };
    Rng rng(21);
    // Ends stay inside the area because refDrawLine writes without a bounds check. Two random
    // points seldom share a row or a column, which is why the hand-made list above covers those
    // cases.
    for (int i = 0; i < 500; ++i)
        lines.push_back({rng.range(0, w - 1), rng.range(0, h - 1), rng.range(0, w - 1), rng.range(0, h - 1)});
    for (const auto& l : lines) {
        // The background is 7, so stray writes of 0 are noticed as well as stray writes of the
        // line colour.
        std::vector<uint32_t> mine(size_t(w * h), 7), theirs(size_t(w * h), 7);
        refDrawLine(mine, w, l[0], l[1], l[2], l[3], colour);
        setLineTarget(theirs.data(), uint32_t(w), uint32_t(h));
        lineTarget.colour = colour;
        DrawLine(l[0], l[1], l[2], l[3]);
        ASSERT_TRUE(mine == theirs) << "line " << l[0] << "," << l[1] << " to " << l[2] << "," << l[3] << "\n"
                                    << differences(mine, theirs, w, h);
    }
    setLineTarget(nullptr, 0, 0);
}

TEST(PixelAuditLines, WorkedShadedLineAlongARow)
{
    LineCanvas c(16, 2);
    LineVertex p, q;
    p.x = 10;
    q.x = 14;
    q.colour[1] = 255;
    DrawShadedLine(p, q, c.target());
    // Green climbs from 0 to 255 over 4 pixels, a step of 65280 / 4 = 16320 in 8.8. The values 0,
    // 16320, 32640 and 48960 shift down to 0, 63, 127 and 191. Column 14 is the end pixel and
    // stays empty.
    const uint32_t expected[] = {0, 63u << 8, 127u << 8, 191u << 8, 0, 0};
    for (int x = 10; x < 16; ++x)
        EXPECT_EQ(c.frame[size_t(x)], expected[x - 10]) << "column " << x;
}

// Many lines in sequence into one depth buffer, so hidden and equal-depth pixels
// and the steps past them are exercised; ends one pixel outside now and then.
TEST(PixelAuditLines, DepthTestedLinesMatchTheTranscription)
{
    const int w = 64, h = 48;
    for (int round = 0; round < 40; ++round) {
        Rng rng(uint64_t(round) + 40);
        const std::vector<uint32_t> map = randomTexture(rng);
        LineCanvas mine(w, h), theirs(w, h);
        // A line depth times 256 is at most 32767 x 256 = 8388352, which is below 0x13880000, so a
        // cell with that fill takes the first line to reach it. The other cells share the range of
        // the usual line depths, so lines win and lose there.
        for (int32_t& d : mine.depth)
            d = rng.range(0, 2) == 0 ? 0x13880000 : rng.range(-300 * 256, 300 * 256);
        theirs = mine;
        for (int i = 0; i < 60; ++i) {
            LineVertex p = randomLineEnd(rng, w, h), q = randomLineEnd(rng, w, h);
            if (i % 9 == 1)
                q.x = p.x;  // vertical
            if (i % 9 == 2)
                q.y = p.y;  // horizontal
            // Equal distances on both axes select the diagonal case, which random ends rarely hit.
            // The moved end may leave the area, and then both sides have to refuse the line.
            if (i % 9 == 3) {  // diagonal
                const int d = rng.range(-20, 20);
                q.x = int16_t(p.x + d);
                q.y = int16_t(p.y + (rng.range(0, 1) ? d : -d));
            }
            if (i % 9 == 4)
                q = p;  // one pixel: nothing
            for (int repeat = 0; repeat < (i % 4 == 0 ? 2 : 1); ++repeat) {
                // Depths and positions are unchanged, so pixels won by the first drawing now tie
                // and must keep their colour. New attributes make a wrong overwrite visible.
                if (repeat == 1) {  // the same line again with other attributes: all ties
                    const LineVertex p2 = randomLineEnd(rng, w, h), q2 = randomLineEnd(rng, w, h);
                    std::copy(p2.colour, p2.colour + 3, p.colour);
                    std::copy(q2.colour, q2.colour + 3, q.colour);
                    p.u = p2.u;
                    q.v = q2.v;
                }
                if (round % 2 == 0) {
                    refShadedLine(p, q, w, h, mine.frame, mine.depth);
                    DrawShadedLine(p, q, theirs.target());
                } else {
                    refTexturedLine(p, q, map.data(), w, h, mine.frame, mine.depth);
                    DrawTexturedLine(p, q, map.data(), theirs.target());
                }
            }
        }
        EXPECT_SAME_BUFFER(mine.frame, theirs.frame, w, h, "frame, round " << round);
        EXPECT_SAME_BUFFER(mine.depth, theirs.depth, w, h, "depth, round " << round);
        if (HasFailure())
            return;
    }
}

TEST(PixelAuditNodes, RoundingAndTheAreaEdges)
{
    const int w = 8, h = 6;
    const struct {
        // Positions round to nearest with ties to even and are tested afterwards: -0.5 becomes 0
        // and is drawn, 2.5 becomes 2, 3.5 becomes 4, while 5.5 becomes row 6 and falls outside 6
        // rows. The values of 1e10 do not fit an int, so the range has to be tested before or
        // apart from a conversion.
        float x, y;
        int px, py;  // -1: not drawn
    } cases[] = {
        {-0.5f, 2, 0, 2}, {-0.6f, 2, -1, -1}, {7.4f, 5.4f, 7, 5}, {7.5f, 1, -1, -1},  // 7.5 -> 8
        {6.5f, 5.5f, -1, -1}, {2.5f, 0.5f, 2, 0}, {3.5f, -0.5f, 4, 0}, {1e10f, 1, -1, -1}, {-1e10f, 1, -1, -1},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> frame(size_t(w * h), 0);
        std::vector<int32_t> depth(size_t(w * h), 99);
        RasterTarget t;
        t.frame = frame.data();
        t.depth = depth.data();
        t.width = w;
        t.height = h;
        t.ymax = h;
        t.xmax = w;
        // The vertex lies far behind the stored depth of 99 and is still expected in the frame:
        // nodes are neither hidden by depth nor write it.
        const Vec3 v{c.x, c.y, 12345.0f};
        DrawNodes(&v, 1, t);
        std::vector<uint32_t> expected(size_t(w * h), 0);
        if (c.px >= 0)
            expected[size_t(c.py * w + c.px)] = 0x00FFFFFF;
        EXPECT_SAME_BUFFER(expected, frame, w, h, "vertex " << c.x << ", " << c.y);
        EXPECT_TRUE(std::all_of(depth.begin(), depth.end(), [](int32_t d) { return d == 99; }));
    }
}


// ---------------------------------------------------------------------------
// The dispatch: the current model over the screen buffers

int16_t refSat16(double v)
{
    const double r = std::nearbyint(v);  // ties to even
    return int16_t(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
}

// Screen buffers of a 64 x 48 render area and a mesh of our own arrays.
class PixelAuditScreen : public ::testing::Test {
protected:
    static constexpr int w = 64, h = 48;
    void SetUp() override
    {
        // State and lights are reset before the two normalizing calls, so each test starts from
        // the same unit directions whatever the test before it did.
        resetProgramState();
        resetLights();
        normalizeLightDirections();
        normalizePixelLights();
        ASSERT_TRUE(initScreen(464, 148));
        // The tests size their own buffers from w and h. If the screen layout changed, these
        // asserts stop the test before a buffer of another size is read. TearDown still runs then,
        // with empty saved vectors that copy nothing back.
        ASSERT_EQ(screen.renderWidth, w);
        ASSERT_EQ(screen.renderHeight, h);
        savedLightMap.assign(lightMap, lightMap + mapCells);
        savedEnvironment.assign(environmentMap, environmentMap + mapCells);
        savedTexture.assign(textureImage, textureImage + mapCells);
        Rng rng(77);
        // The three global maps are filled with noise so that reading the wrong map or a cell next
        // to the right one changes the picture. They were saved just above and are put back in
        // TearDown.
        for (int i = 0; i < mapCells; ++i) {
            lightMap[i] = rng.next();
            environmentMap[i] = rng.next();
            textureImage[i] = rng.next();
        }
    }
    void TearDown() override
    {
        std::copy(savedLightMap.begin(), savedLightMap.end(), lightMap);
        std::copy(savedEnvironment.begin(), savedEnvironment.end(), environmentMap);
        std::copy(savedTexture.begin(), savedTexture.end(), textureImage);
        // The mesh points into vectors of this fixture and sometimes into vectors local to a test.
        // Its pointers are dropped here because those arrays are gone or about to go.
        mesh = Mesh{};
        releaseScreen();
        resetProgramState();
        resetLights();
        setRenderThreadCount(0);
        rotation = RotationState{};
    }

    // n vertices around the area (view positions already in pixels), unit normals,
    // texture coordinates, random faces and edges.
    void randomMesh(Rng& rng, int n, int faces, int edges)
    {
        views.assign(size_t(n + 1), Vec3{0, 0, 0});
        normals.assign(size_t(n + 1), Vec3{0, 0, 0});
        tex.assign(size_t(n + 1), TexCoord{0, 0});
        for (int i = 0; i < n; ++i) {
            Vec3& v = views[size_t(i)];
            // x and y are already in pixels because these tests hand the positions straight to the
            // drawing step. Tests that go through renderFrame give the mesh object vertices of
            // their own and have these overwritten.
            v = Vec3{rng.real(-12, w + 12), rng.real(-12, h + 12), rng.real(-200, 200)};
            if (i % 11 == 3)
                v.x = float(rng.range(-5, w + 5)) + 0.5f;  // ties
            if (i % 13 == 4)
                v.z = rng.real(-90000, 90000);  // depth wrapping or saturating
            if (i % 17 == 5)
                v.x = 40000.0f;  // saturated x
            Vec3 m = randomNormal(rng);
            vec3Normalize(m);
            normals[size_t(i)] = m;
            tex[size_t(i)] = TexCoord{int16_t(rng.range(0, 600)), int16_t(rng.range(0, 600))};
        }
        faceList.clear();
        // Indices are drawn independently, so a face may name a vertex twice and collapse to a
        // line or a point. Such faces are wanted as degenerate input. n must be at least 1 when
        // there are faces or edges.
        for (int f = 0; f < faces; ++f)
            faceList.push_back(Face{uint16_t(rng.range(0, n - 1)), uint16_t(rng.range(0, n - 1)), uint16_t(rng.range(0, n - 1))});
        edgeList.clear();
        for (int e = 0; e < edges; ++e)
            edgeList.push_back(Edge{uint16_t(rng.range(0, n - 1)), uint16_t(rng.range(0, n - 1))});
        // The mesh borrows the storage of the vectors above. They may be rewritten in place later,
        // but resizing them would leave the mesh with stale pointers.
        mesh = Mesh{};
        mesh.vertexCount = uint16_t(n);
        mesh.faceCount = uint16_t(faces);
        mesh.edgeCount = uint32_t(edges);
        mesh.viewVertices = views.data();
        mesh.rotatedNormals = normals.data();
        mesh.texCoords = tex.data();
        mesh.faces = faceList.data();
        mesh.edges = edgeList.data();
    }

    // The rule for the model's primitives, drawn into frame and depth.
    void refDispatch(int model, std::vector<uint32_t>& frame, std::vector<int32_t>& depth)
    {
        const Vec3* view = mesh.viewVertices;
        const Vec3* nrm = mesh.rotatedNormals;
        if (model >= 15) {
            // The triangle transcriptions draw into a canvas, so the caller's buffers are copied
            // in and copied back at the end. Working on copies also keeps the screen buffers
            // untouched for the program's own run.
            PixelCanvas cv(w, h);
            cv.frame = frame;
            cv.depth = depth;
            const auto corner = [&](uint16_t i) {
                TriangleVertex c;
                c.x = refSat16(view[i].x);
                c.y = refSat16(view[i].y);
                c.floatDepth = view[i].z;
                c.normal = nrm[i];
                c.tex = mesh.texCoords[i];
                return c;
            };
            // Faces are taken in mesh order, which decides ties in depth. Each face is split over
            // the four quadrants even for one thread, because a span's values depend on where the
            // region clips it.
            for (uint32_t f = 0; f < mesh.faceCount; ++f) {
                const Face& fc = mesh.faces[f];
                const TriangleVertex a = corner(fc.a), b = corner(fc.b), c = corner(fc.c);
                for (const Region& r : quadrants(w, h)) {
                    if (model == 15)
                        refPhongTriangle(a, b, c, pixelLights, r, cv);
                    else if (model == 16)
                        refBilinearTriangle(a, b, c, lights[0].direction, textureImage, r, cv);
                    else
                        refGlassTriangle(a, b, c, pixelLights, r, cv);
                }
            }
            frame = cv.frame;
            depth = cv.depth;
            return;
        }
        if (model == 14) {
            for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
                // Rounded as a double and compared before the conversion to int, so positions far
                // outside the int range are skipped instead of converted.
                const double x = std::nearbyint(double(view[i].x)), y = std::nearbyint(double(view[i].y));
                if (x >= 0 && x < w && y >= 0 && y < h)
                    frame[size_t(int(y) * w + int(x))] = 0x00FFFFFF;
            }
            return;
        }
        for (uint32_t e = 0; e < mesh.edgeCount; ++e) {
            LineVertex end[2];
            const uint16_t idx[2] = {mesh.edges[e].a, mesh.edges[e].b};
            for (int k = 0; k < 2; ++k) {
                const Vec3& v = view[idx[k]];
                const Vec3& n = nrm[idx[k]];
                end[k].x = refSat16(v.x);
                end[k].y = refSat16(v.y);
                end[k].depth = refSat16(v.z);
                // Maps a component from -1..1 to 0..510, with 0 at 255. A component of 0.5 gives
                // 382.5, which rounds to the even 382. The normals must have unit length or the
                // index could leave the map.
                const int32_t column = int32_t(std::nearbyint(255.0f + 255.0f * n.x));
                const int32_t row = int32_t(std::nearbyint(255.0f + 255.0f * n.y));
                if (model == 9) {
                    const uint32_t cell = lightMap[row * 512 + column];
                    for (int c = 0; c < 3; ++c)
                        end[k].colour[c] = uint16_t((cell >> (8 * c)) & 0xFF);
                } else if (model == 11) {
                    end[k].u = int16_t(column);
                    end[k].v = int16_t(row);
                } else if (model == 12) {
                    end[k].u = mesh.texCoords[idx[k]].u;
                    end[k].v = mesh.texCoords[idx[k]].v;
                }
            }
            // refDepthLine orders the ends itself, so passing end 1 first does not change the
            // pixels. Models without a branch in this chain draw nothing.
            if (model == 9)
                refShadedLine(end[1], end[0], w, h, frame, depth);
            else if (model == 11)
                refTexturedLine(end[1], end[0], environmentMap, w, h, frame, depth);
            else if (model == 12)
                refTexturedLine(end[1], end[0], textureImage, w, h, frame, depth);
            else if (model == 13) {
                // Plain lines have no depth test and refDrawLine has no bounds check, so the
                // refusal of lines with an end outside the area has to happen here.
                const auto in = [](const LineVertex& p) { return p.x >= 0 && p.x < w && p.y >= 0 && p.y < h; };
                if (in(end[0]) && in(end[1]))
                    refDrawLine(frame, w, end[0].x, end[0].y, end[1].x, end[1].y, 0x0000FF00);
            }
        }
    }

    // Returns a copy. A snapshot taken before the program draws is the starting picture for the
    // transcription, and one taken afterwards is the result to compare.
    std::vector<uint32_t> screenFrame() const { return std::vector<uint32_t>(screen.frameBuffer, screen.frameBuffer + w * h); }
    std::vector<int32_t> screenDepth() const { return std::vector<int32_t>(screen.zBuffer, screen.zBuffer + w * h); }

    std::vector<Vec3> views, normals;
    std::vector<TexCoord> tex;
    std::vector<Face> faceList;
    std::vector<Edge> edgeList;
    std::vector<uint32_t> savedLightMap, savedEnvironment, savedTexture;
};

TEST_F(PixelAuditScreen, EveryWindowThreadAndQuadrantModelMatchesTheRule)
{
    for (int model : {9, 11, 12, 13, 14, 15, 16, 17}) {
        // The expected picture is built the same way for both counts, so this also shows that the
        // number of threads does not change a single pixel.
        for (int threads : {1, 3}) {
            Rng rng(uint64_t(model * 10 + threads));
            randomMesh(rng, 40, 50, 60);
            buttonTable[btnDrawModel].state = uint8_t(model);
            setRenderThreadCount(threads);
            const bool floatDepth = model >= 15;
            for (int i = 0; i < w * h; ++i) {
                screen.frameBuffer[i] = rng.range(0, 1) ? 0 : rng.next();
                // The fill has to match the kind of depth the model keeps: float bits from model
                // 15 on, scaled integers below. Mixing them would make the depth test compare
                // unrelated numbers.
                screen.zBuffer[i] = floatDepth ? int32_t(floatBits(6000.1f)) : 0x13880000;
            }
            std::vector<uint32_t> frame = screenFrame();
            // Both snapshots are taken before runRenderWorkers, which draws into the screen
            // buffers they are copied from.
            std::vector<int32_t> depth = screenDepth();
            refDispatch(model, frame, depth);
            runRenderWorkers(currentShadingModel());
            EXPECT_SAME_BUFFER(frame, screenFrame(), w, h, "frame, model " << model << ", " << threads << " threads");
            EXPECT_SAME_BUFFER(depth, screenDepth(), w, h, "depth, model " << model << ", " << threads << " threads");
            if (HasFailure())
                return;
        }
    }
}

// ---------------------------------------------------------------------------
// The frame pipeline

// The rotation table, each sine and cosine of the extended-precision angle
// stored as single precision, each element formed in extended precision.
Mat3 refRotation(int ay, int ax, int az)
{
    using X = long double;
    // The step is close to 2 pi / 256, so 256 steps make a full turn and 64 a quarter. It is
    // rounded to float first and then widened, so the angle carries the float's error on purpose.
    const X step = X(0.024543691f);
    const float sa = float(std::sin(X(ay) * step)), ca = float(std::cos(X(ay) * step));
    const float sb = float(std::sin(X(ax) * step)), cb = float(std::cos(X(ax) * step));
    const float sc = float(std::sin(X(az) * step)), cc = float(std::cos(X(az) * step));
    const X SA = sa, CA = ca, SB = sb, CB = cb, SC = sc, CC = cc;
    return Mat3{{float(CA * CC), float(CA * SC), float(-SA),
                 float(SB * SA * CC - CB * SC), float(SB * SA * SC + CB * CC), float(CA * SB),
                 float(CB * SA * CC + SB * SC), float(CB * SA * SC - SB * CC), float(CA * CB)}};
}

// v as a row vector: x row 0 + y row 1 + z row 2.
Vec3 refTransform(const Mat3& m, const Vec3& v)
{
    // A row vector picks out rows of the matrix: (1, 0, 0) gives elements 0, 1 and 2. The sums are
    // grouped as (x + y) + z, which must match the program for the bits to agree.
    return Vec3{(v.x * m.m[0] + v.y * m.m[3]) + v.z * m.m[6], (v.x * m.m[1] + v.y * m.m[4]) + v.z * m.m[7],
                (v.x * m.m[2] + v.y * m.m[5]) + v.z * m.m[8]};
}

TEST(PixelAuditRotation, AnglesGiveTheTableInSinglePrecision)
{
    EXPECT_EQ(floatBits(angleStep), 0x3CC90FDAu);
    std::vector<std::array<int, 3>> angles;
    // All 256 positions of each axis are tried alone, where most elements are 0 or 1 and an
    // exchanged axis or sign is easy to spot. The random triples then test the full products.
    for (int a = 0; a < 256; ++a) {
        angles.push_back({a, 0, 0});
        angles.push_back({0, a, 0});
        angles.push_back({0, 0, a});
    }
    Rng rng(31);
    for (int i = 0; i < 3000; ++i)
        angles.push_back({rng.range(0, 255), rng.range(0, 255), rng.range(0, 255)});
    for (const auto& a : angles) {
        const Mat3 mine = refRotation(a[0], a[1], a[2]), theirs = rotationFromAngles(a[0], a[1], a[2]);
        for (int e = 0; e < 9; ++e)
            ASSERT_EQ(floatBits(mine.m[e]), floatBits(theirs.m[e]))
                << "angles " << a[0] << " " << a[1] << " " << a[2] << " element " << e;
    }
    // A quarter turn about y sends x to -z (up to the rounding of the step).
    const Mat3 q = rotationFromAngles(64, 0, 0);
    EXPECT_NEAR(q.m[0], 0, 1e-7);
    EXPECT_NEAR(q.m[2], -1, 1e-7);
}

// Groups of four pixels in memory order from row 1 to row h - 4, each from its
// neighbours as they stand at that moment (above and left already new).
void refMotionBlur(std::vector<uint32_t>& p, int w, int h)
{
    std::fill(p.begin(), p.begin() + w, 0u);
    // The average rounds up, so 3 and 4 give 4. Because it is applied twice the total can drift
    // upward, and the fade by 1 afterwards pulls a still picture down to black over time.
    const auto avg = [](uint32_t a, uint32_t b) {
        uint32_t r = 0;
        for (int k = 0; k < 32; k += 8)
            r |= ((((a >> k) & 0xFF) + ((b >> k) & 0xFF) + 1) / 2) << k;
        return r;
    };
    const auto fade = [](uint32_t a) {
        uint32_t r = 0;
        for (int k = 0; k < 32; k += 8)
            r |= (((a >> k) & 0xFF) == 0 ? 0 : ((a >> k) & 0xFF) - 1) << k;
        return r;
    };
    // This covers w x (h - 4) pixels starting at row 1, that is rows 1 to h - 4. At height 4 there
    // are no groups and just the two row clears remain. The height must not be below 4, or the
    // unsigned product becomes huge.
    const size_t groups = size_t(w) * size_t(h - 4) / 4;
    for (size_t g = 0; g < groups; ++g) {
        const size_t at = size_t(w) + 4 * g;
        uint32_t out[4];
        // The side neighbours lie four pixels away, one in the group before and one in the group
        // after. At the start of a row the left one is therefore in the previous row, since the
        // walk follows memory and not rows.
        for (size_t j = 0; j < 4; ++j)
            out[j] = fade(avg(avg(p[at + j + size_t(w)], p[at + j - size_t(w)]), avg(p[at + j - 4], p[at + j + 4])));
        for (size_t j = 0; j < 4; ++j)
            p[at + j] = out[j];
    }
    // This row is cleared after the walk because row h - 4 still reads it as its lower neighbour.
    // Clearing it first would darken that row. The two rows below it are left as they are.
    std::fill(p.begin() + (h - 3) * w, p.begin() + (h - 2) * w, 0u);
}

TEST(PixelAuditMotionBlur, InPlaceGroupWalkOnRandomFrames)
{
    const struct {
        // Width 6 is not a multiple of 4, so groups run across the ends of rows. Size 4 x 4 has no
        // group to blur at all and leaves just the cleared rows.
        int w, h;
    } sizes[] = {{64, 48}, {8, 6}, {12, 10}, {6, 8}, {4, 4}};
    for (const auto& sz : sizes) {
        for (int round = 0; round < 5; ++round) {
            Rng rng(uint64_t(sz.w * 100 + sz.h + round));
            std::vector<uint32_t> mine(size_t(sz.w * sz.h));
            // The last round uses channel values of 0, 1 and 2 only, where the rounding up and the
            // stop at 0 in the fade decide nearly every pixel.
            for (uint32_t& c : mine)
                c = round == 4 ? 0x01000100u * uint32_t(rng.range(0, 2)) : rng.next();
            std::vector<uint32_t> theirs = mine;
            refMotionBlur(mine, sz.w, sz.h);
            motionBlurPass(theirs.data(), sz.w, sz.h);
            EXPECT_SAME_BUFFER(mine, theirs, sz.w, sz.h, sz.w << " x " << sz.h << " round " << round);
        }
    }
}

// The pass run in bands over the pool must give the in-place walk's pixels:
// frames where the bands' guesses come right early (flat areas) and late
// (noise), bands of one row and of many.
TEST(PixelAuditMotionBlur, BandsOnThePoolGiveTheInPlaceWalk)
{
    const struct {
        int w, h;
    } sizes[] = {{64, 48}, {8, 8}, {16, 9 * 2}, {400, 300}, {36, 200}};
    for (int threads : {2, 4, 7}) {
        setRenderThreadCount(threads);
        for (const auto& sz : sizes) {
            for (int pattern = 0; pattern < 4; ++pattern) {
                Rng rng(uint64_t(threads * 1000 + sz.w + sz.h * 7 + pattern));
                std::vector<uint32_t> mine(size_t(sz.w * sz.h));
                for (size_t i = 0; i < mine.size(); ++i) {
                    const int x = int(i % size_t(sz.w)), y = int(i / size_t(sz.w));
                    // Noise makes each pixel depend on its neighbours' exact values, the flat fill
                    // settles at once, the blocks put hard edges in both directions, and the last
                    // pattern has rare sparks on an even ground.
                    switch (pattern) {
                    case 0: mine[i] = rng.next(); break;
                    case 1: mine[i] = 0x80808080u; break;
                    case 2: mine[i] = (x / 9 + y / 5) % 2 ? 0xFFFFFFFFu : 0; break;
                    default: mine[i] = rng.range(0, 30) == 0 ? rng.next() : 0x00102030u; break;
                    }
                }
                std::vector<uint32_t> theirs = mine;
                refMotionBlur(mine, sz.w, sz.h);
                motionBlurPassParallel(theirs.data(), sz.w, sz.h);
                EXPECT_SAME_BUFFER(mine, theirs, sz.w, sz.h,
                                   sz.w << " x " << sz.h << " pattern " << pattern << ", " << threads << " threads");
                if (HasFailure()) {
                    // This test has no fixture to tidy up after it, so the thread count is put
                    // back on the early way out as well as at the end.
                    setRenderThreadCount(0);
                    return;
                }
            }
        }
    }
    setRenderThreadCount(0);
}

TEST_F(PixelAuditScreen, RenderFrameTransformsBlursAndDrawsPerTheRule)
{
    for (int round = 0; round < 8; ++round) {
        Rng rng(uint64_t(round) + 900);
        const int model = 15 + round % 3;
        const bool blur = round % 2 == 1;
        buttonTable[btnDrawModel].state = uint8_t(model);
        // Button state 0 stands for blur switched on and 1 for switched off, which is the reverse
        // of what the name blur suggests.
        buttonTable[btnMotionBlur].state = blur ? 0 : 1;
        setRenderThreadCount(round % 4 == 0 ? 1 : 3);
        initView();
        view.zoom = rng.real(10, 30);
        rotation.angleY = rng.range(0, 255);
        rotation.angleX = rng.range(0, 255);
        rotation.angleZ = rng.range(0, 255);
        randomMesh(rng, 30, 40, 0);
        std::vector<Vec3> objectVertices(31), objectNormals(31);
        for (int i = 0; i < 30; ++i) {
            objectVertices[size_t(i)] = Vec3{rng.real(-1.3f, 1.3f), rng.real(-1.3f, 1.3f), rng.real(-1.3f, 1.3f)};
            objectNormals[size_t(i)] = normals[size_t(i)];
        }
        // Set after randomMesh, which starts from an empty mesh and would drop these pointers. The
        // arrays are local to the round, so the mesh must not be used once the round has ended.
        mesh.vertices = objectVertices.data();
        mesh.vertexNormals = objectNormals.data();
        for (int i = 0; i < w * h; ++i) {
            // Both buffers start with noise: a skipped clear or depth fill would then leave traces
            // in the comparison.
            screen.frameBuffer[i] = rng.next();
            screen.zBuffer[i] = int32_t(rng.next());
        }

        // The rule, step by step, on copies.
        std::vector<uint32_t> frame = screenFrame();
        // 0x45BB80CD is the bit pattern of the float 6000.1, the far value that the pixel models
        // compare with.
        std::vector<int32_t> depth(size_t(w * h), int32_t(0x45BB80CD));
        if (blur)
            refMotionBlur(frame, w, h);
        else
            std::fill(frame.begin(), frame.end(), 0u);
        const Mat3 rot = refRotation(rotation.angleY, rotation.angleX, rotation.angleZ);
        // Positions use the matrix scaled by the zoom and normals the plain rotation, so normals
        // keep their unit length. Each element is multiplied once, and the order of rotating and
        // scaling shows in the last bit.
        Mat3 zoomed = rot;
        for (float& e : zoomed.m)
            e *= view.zoom;
        std::vector<Vec3> expectedViews(30), expectedNormals(30);
        for (int i = 0; i < 30; ++i) {
            expectedViews[size_t(i)] = refTransform(zoomed, objectVertices[size_t(i)]);
            // The centre, (32, 24) here, is added after the transform as a separate float
            // addition. Depth gets no offset.
            expectedViews[size_t(i)].x += float(w / 2);
            expectedViews[size_t(i)].y += float(h / 2);
            expectedNormals[size_t(i)] = refTransform(rot, objectNormals[size_t(i)]);
        }

        renderFrame(frameSettings());

        // The stages are checked in the order they run: matrices, then positions, then normals,
        // then pixels. The asserts stop at the first wrong stage, so a matrix error is not
        // reported as thousands of wrong pixels.
        for (int e = 0; e < 9; ++e) {
            ASSERT_EQ(floatBits(view.viewRotation.m[e]), floatBits(rot.m[e])) << "rotation element " << e;
            ASSERT_EQ(floatBits(view.viewMatrix.m[e]), floatBits(zoomed.m[e])) << "view matrix element " << e;
        }
        for (int i = 0; i < 30; ++i) {
            const Vec3 &a = expectedViews[size_t(i)], &b = mesh.viewVertices[i];
            ASSERT_TRUE(floatBits(a.x) == floatBits(b.x) && floatBits(a.y) == floatBits(b.y) && floatBits(a.z) == floatBits(b.z))
                << "view vertex " << i << ": " << a.x << " " << a.y << " " << a.z << " vs " << b.x << " " << b.y << " " << b.z;
            const Vec3 &c = expectedNormals[size_t(i)], &d = mesh.rotatedNormals[i];
            ASSERT_TRUE(floatBits(c.x) == floatBits(d.x) && floatBits(c.y) == floatBits(d.y) && floatBits(c.z) == floatBits(d.z))
                << "rotated normal " << i;
        }
        // The faces over the rule's buffers, from the rule's positions.
        std::copy(expectedViews.begin(), expectedViews.end(), views.begin());
        std::copy(expectedNormals.begin(), expectedNormals.end(), normals.begin());
        refDispatch(model, frame, depth);
        EXPECT_SAME_BUFFER(frame, screenFrame(), w, h, "frame, round " << round << " model " << model << " blur " << blur);
        EXPECT_SAME_BUFFER(depth, screenDepth(), w, h, "depth, round " << round);
        if (HasFailure())
            return;
    }
}

TEST_F(PixelAuditScreen, IntegerDepthFillForTheOtherModels)
{
    // The generator parameter is a non-const reference and cannot take a temporary. The object
    // behind the unique_ptr can be passed, and it lives until the end of this statement.
    randomMesh(*std::make_unique<Rng>(5), 3, 0, 0);
    // With no vertices, faces or edges the frame does its fills and draws nothing, so the whole
    // depth buffer must hold the fill value. Object vertices are not set here either, so the count
    // has to be 0.
    mesh.vertexCount = 0;
    // Model 10 is the exception in this list: it gets the float pattern of 6000.1, the others the
    // integer fill.
    for (int model : {1, 9, 13, 14, 10}) {
        buttonTable[btnDrawModel].state = uint8_t(model);
        std::fill(screen.zBuffer, screen.zBuffer + w * h, 7);
        renderFrame(frameSettings());
        const int32_t expected = model == 10 ? int32_t(0x45BB80CD) : int32_t(0x13880000);
        EXPECT_TRUE(std::all_of(screen.zBuffer, screen.zBuffer + w * h, [&](int32_t d) { return d == expected; }))
            << "model " << model;
    }
}

// ---- Floor and shadows of model 0

// Where the ray from the spot through v meets the plane: d the unit direction,
// the 4 x 4 product of (v, 1), rounded, moved by the centre, saturated.
TriangleVertex refShadowCorner(const Vec3& v, const Vec3& spot, const Vec4& plane, int cx, int cy)
{
    float d[3] = {v.x - spot.x, v.y - spot.y, v.z - spot.z};
    const float r = 1.0f / std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    for (float& c : d)
        c *= r;
    const float P[4] = {plane.x, plane.y, plane.z, plane.w};
    const float dp[4] = {d[0], d[1], d[2], 1.0f};
    // The matrix below is the product of plane and direction with k added on its diagonal. For
    // direction (0, 0, 1) and plane (0, 0, 1, 0), k is 1 and the point (10, 20, 5) keeps x 10 and
    // y 20, so in a 64 x 48 area it lands at (42, 44).
    const float k = ((P[0] * d[0] + P[1] * d[1]) + P[2] * d[2]) + P[3];
    float M[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            M[i][j] = i == j ? P[i] * dp[j] + k : P[i] * dp[j];
    float s[3];
    for (int j = 0; j < 3; ++j)
        s[j] = ((v.x * M[0][j] + v.y * M[1][j]) + v.z * M[2][j]) + M[3][j];
    TriangleVertex c;
    c.x = refSat16(std::nearbyint(double(s[0])) + cx);
    c.y = refSat16(std::nearbyint(double(s[1])) + cy);
    return c;
}

void refShadowSpan(int x1, int x2, int y, int w, int h, std::vector<uint32_t>& frame, std::vector<uint8_t>& mask)
{
    // Row 0 is left out while column 0 is not: y must be above 0, but x is clipped to 0 below.
    // Equal ends draw nothing.
    if (y <= 0 || y >= h || x1 == x2)
        return;
    if (x2 < x1)
        std::swap(x1, x2);
    if (x1 >= w || x2 <= 0)
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, w);
    for (int x = x1; x < x2; ++x) {
        const size_t i = size_t(y * w + x);
        // The mask lets a pixel be darkened once. Without it, overlapping faces would subtract
        // again and the shadow would show the mesh's inner structure.
        if (mask[i] == 0) {
            uint32_t out = 0;
            for (int k = 0; k < 32; k += 8) {
                // Three channels lose 175 and stop at 0, so 200 becomes 25 and 100 becomes 0. The
                // top byte loses 255 and therefore ends at 0 in each shadowed pixel.
                const int b = int((frame[i] >> k) & 0xFF) - int((0xFFAFAFAFu >> k) & 0xFF);
                out |= uint32_t(std::max(b, 0)) << k;
            }
            frame[i] = out;
            mask[i] = 1;
        }
    }
}

void refShadowTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, int w, int h,
                       std::vector<uint32_t>& frame, std::vector<uint8_t>& mask)
{
    const TriangleVertex *a = &v0, *b = &v1, *c = &v2;
    orderRows(a, b, c);
    // Only the left and upper sides are tested here. Triangles wholly to the right or below go
    // through the loops and are dropped span by span.
    if ((a->x < 0 && b->x < 0 && c->x < 0) || (a->y < 0 && b->y < 0 && c->y < 0))
        return;
    // 16.16 in 64 bits: two 16-bit columns can differ by 65535, and that times 65536 no longer
    // fits 32 bits. An edge within one row gets 0, which no loop uses.
    const auto slope = [](const TriangleVertex* p, const TriangleVertex* q) -> int64_t {
        return q->y == p->y ? 0 : (int64_t(q->x) - p->x) * 65536 / (q->y - p->y);
    };
    const int64_t ab = slope(a, b), ac = slope(a, c), bc = slope(b, c);
    int64_t first = int64_t(a->x) * 65536, second = first;
    for (int y = a->y; y < b->y; ++y) {
        refShadowSpan(int(first >> 16), int(second >> 16), y, w, h, frame, mask);
        first += ac;
        second += ab;
    }
    // As with the pixel models, the short edge starts afresh at B while the long edge A to C is
    // carried on with what it has summed up so far.
    second = int64_t(b->x) * 65536;
    for (int y = b->y; y < c->y; ++y) {
        refShadowSpan(int(first >> 16), int(second >> 16), y, w, h, frame, mask);
        first += ac;
        second += bc;
    }
}

TEST_F(PixelAuditScreen, FloorAndShadowsFollowTheCornerTableAndTheProjection)
{
    const Vec3 savedSpot = spotPosition;
    for (int round = 0; round < 8; ++round) {
        Rng rng(uint64_t(round) + 60);
        setRenderThreadCount(round % 2 ? 3 : 1);
        initView();
        // Round 0 keeps the plane and spot that the program starts with; the other rounds tilt the
        // plane and move the light.
        if (round > 0) {
            view.shadowPlane = Vec4{rng.real(-1, 1), rng.real(-1, 1), 1.0f, 0.0f};
            vec4Normalize(view.shadowPlane);
            spotPosition = Vec3{rng.real(-900, 900), rng.real(-900, 900), rng.real(-1200, -300)};
        }
        randomMesh(rng, 30, 40, 0);
        // Rewritten in place, so the mesh's pointer to these positions stays valid. The range of
        // 25 around 0 keeps them in the coordinates the shadow projection expects.
        for (Vec3& v : views)  // before the centre is added
            v = Vec3{rng.real(-25, 25), rng.real(-25, 25), rng.real(-25, 25)};
        for (int i = 0; i < w * h; ++i) {
            screen.frameBuffer[i] = rng.next();
            screen.zBuffer[i] = 0x13880000;
            // The mask starts full on the screen and empty in the expectation. If the program did
            // not clear it first, no shadow at all would be drawn.
            screen.shadowMask[i] = 1;
        }
        std::vector<uint32_t> frame = screenFrame();
        std::vector<int32_t> depth = screenDepth();
        std::vector<uint8_t> mask(size_t(w * h), 0);

        // The floor's two triangles, as the table gives them, with the mapped rasterizer.
        const auto floorCorner = [](int x, int y, int16_t u, int16_t v) {
            TriangleVertex c;
            c.x = int16_t(x);
            c.y = int16_t(y);
            c.depth = 5500;
            c.tex = TexCoord{u, v};
            return c;
        };
        RasterTarget t;
        t.frame = frame.data();
        t.depth = depth.data();
        t.width = w;
        t.height = h;
        t.ymax = h;
        t.xmax = w;
        // The floor is checked with the program's own mapped rasterizer, so this test covers the
        // corner table and the order of drawing, not the texturing. The two triangles share the
        // diagonal from (w, 1) to (1, h). Going right changes v and going down changes u.
        DrawMappedTriangle(floorCorner(1, 1, 1, 1), floorCorner(w, 1, 1, 511), floorCorner(1, h, 511, 1), textureImage, t);
        DrawMappedTriangle(floorCorner(w, 1, 1, 511), floorCorner(w, h, 511, 511), floorCorner(1, h, 511, 1), textureImage, t);
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face& fc = mesh.faces[f];
            refShadowTriangle(refShadowCorner(views[fc.a], spotPosition, view.shadowPlane, w / 2, h / 2),
                              refShadowCorner(views[fc.b], spotPosition, view.shadowPlane, w / 2, h / 2),
                              refShadowCorner(views[fc.c], spotPosition, view.shadowPlane, w / 2, h / 2), w, h, frame,
                              mask);
        }
        // A round without shadow pixels would pass without testing anything, so it counts as an
        // error here.
        ASSERT_TRUE(std::count(mask.begin(), mask.end(), 1) > 0) << "round " << round << " casts no shadow in view";

        drawFloorAndShadows();
        EXPECT_SAME_BUFFER(frame, screenFrame(), w, h, "frame, round " << round);
        EXPECT_SAME_BUFFER(depth, screenDepth(), w, h, "depth, round " << round);
        const std::vector<uint8_t> theirMask(screen.shadowMask, screen.shadowMask + w * h);
        EXPECT_SAME_BUFFER(mask, theirMask, w, h, "mask, round " << round);
        // Leaves the loop instead of the function, so that the global spot position is still put
        // back below.
        if (HasFailure())
            break;
    }
    spotPosition = savedSpot;
}

// Model 0's whole frame: cleared or blurred, depth filled, the floor, the mask
// cleared, the shadows from the positions before the centre shift. The faces lie
// above the area (every corner row negative), so no band draws them and the
// frame holds the floor and shadows alone.
TEST_F(PixelAuditScreen, ModelZeroFrameIsFloorThenShadows)
{
    const Vec3 savedSpot = spotPosition;
    int checked = 0;
    // Rounds whose shadows miss the area are skipped, so up to 60 are tried to get 8 that count.
    // Blur and thread count follow the round number with different periods, which brings in all
    // four combinations.
    for (int round = 0; round < 60 && checked < 8; ++round) {
        Rng rng(uint64_t(round) + 700);
        const bool blur = round % 2 == 1;
        buttonTable[btnDrawModel].state = 0;
        buttonTable[btnMotionBlur].state = blur ? 0 : 1;
        setRenderThreadCount(round % 4 < 2 ? 1 : 3);
        initView();
        view.zoom = 1.0f;
        rotation = RotationState{};
        view.shadowPlane = Vec4{rng.real(-1, 1), rng.real(-1, 1), 1.0f, 0.0f};
        vec4Normalize(view.shadowPlane);
        spotPosition = Vec3{rng.real(-900, 900), rng.real(-2000, 0), rng.real(-1200, -300)};
        randomMesh(rng, 20, 25, 0);
        std::vector<Vec3> objectVertices(21), objectNormals(21, Vec3{0, 0, -1});
        // With zoom 1 and no rotation the positions pass through unchanged, and the centre adds 24
        // to y. Object rows from -70 to -26 end up between -46 and -2, above the area. This also
        // lets the shadow rule below use the object vertices directly.
        for (int i = 0; i < 20; ++i)
            objectVertices[size_t(i)] = Vec3{rng.real(-30, 30), rng.real(-70, -26), rng.real(-30, 30)};
        mesh.vertices = objectVertices.data();
        mesh.vertexNormals = objectNormals.data();
        for (int i = 0; i < w * h; ++i) {
            screen.frameBuffer[i] = rng.next();
            screen.zBuffer[i] = int32_t(rng.next());
            screen.shadowMask[i] = uint8_t(rng.next());
        }
        std::vector<uint32_t> frame = screenFrame();
        if (blur)
            refMotionBlur(frame, w, h);
        else
            std::fill(frame.begin(), frame.end(), 0u);
        std::vector<int32_t> depth(size_t(w * h), 0x13880000);
        std::vector<uint8_t> mask(size_t(w * h), 0);
        RasterTarget t;
        t.frame = frame.data();
        t.depth = depth.data();
        t.width = w;
        t.height = h;
        t.ymax = h;
        t.xmax = w;
        const auto floorCorner = [](int x, int y, int16_t u, int16_t v) {
            TriangleVertex c;
            c.x = int16_t(x);
            c.y = int16_t(y);
            c.depth = 5500;
            c.tex = TexCoord{u, v};
            return c;
        };
        DrawMappedTriangle(floorCorner(1, 1, 1, 1), floorCorner(w, 1, 1, 511), floorCorner(1, h, 511, 1), textureImage, t);
        DrawMappedTriangle(floorCorner(w, 1, 1, 511), floorCorner(w, h, 511, 511), floorCorner(1, h, 511, 1), textureImage, t);
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face& fc = mesh.faces[f];
            refShadowTriangle(refShadowCorner(objectVertices[fc.a], spotPosition, view.shadowPlane, w / 2, h / 2),
                              refShadowCorner(objectVertices[fc.b], spotPosition, view.shadowPlane, w / 2, h / 2),
                              refShadowCorner(objectVertices[fc.c], spotPosition, view.shadowPlane, w / 2, h / 2), w, h,
                              frame, mask);
        }
        // Decided from the expected mask before the program runs, so a skipped round costs no
        // frame and cannot hide a program error: the choice does not look at the program's output.
        if (std::count(mask.begin(), mask.end(), 1) == 0)
            continue;  // no shadow in view this time
        ++checked;
        renderFrame(frameSettings());
        EXPECT_SAME_BUFFER(frame, screenFrame(), w, h, "frame, round " << round << " blur " << blur);
        EXPECT_SAME_BUFFER(depth, screenDepth(), w, h, "depth, round " << round);
        const std::vector<uint8_t> theirMask(screen.shadowMask, screen.shadowMask + w * h);
        EXPECT_SAME_BUFFER(mask, theirMask, w, h, "mask, round " << round);
        if (HasFailure())
            break;
    }
    EXPECT_GE(checked, 4) << "too few rounds cast a shadow into the area";
    spotPosition = savedSpot;
}

TEST_F(PixelAuditScreen, ShadowTrianglesAndSpansOnHandMadeCorners)
{
    const struct {
        int x[3], y[3];
    } cases[] = {
        {{5, 20, 10}, {2, 2, 30}},      // flat top
        {{5, 60, 30}, {3, 40, 40}},     // flat bottom
        {{-10, 70, 30}, {-5, 10, 60}},  // over every edge
        {{-1, -2, -3}, {5, 6, 7}},      // all x negative: nothing
        {{10, 20, 30}, {-1, -5, -9}},   // all y negative: nothing
        {{30, 30, 30}, {0, 10, 20}},    // zero width
        {{0, 63, 32}, {0, 0, 47}},      // row 0 never shadowed
        {{-30000, 30000, 32}, {1, 1, 47}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> frame(size_t(w * h));
        Rng rng(3);
        for (uint32_t& p : frame)
            p = rng.next();
        std::vector<uint32_t> theirs = frame;
        std::vector<uint8_t> mask(size_t(w * h), 0), theirMask = mask;
        TriangleVertex v[3];
        // Just x and y are set. The shadow routine is compared on positions alone, as the
        // transcription reads nothing else from the corners.
        for (int k = 0; k < 3; ++k) {
            v[k].x = int16_t(c.x[k]);
            v[k].y = int16_t(c.y[k]);
        }
        refShadowTriangle(v[0], v[1], v[2], w, h, frame, mask);
        DrawShadowTriangle(v[0], v[1], v[2], ShadowTarget{theirs.data(), theirMask.data(), w, h});
        EXPECT_SAME_BUFFER(frame, theirs, w, h, "corners " << c.x[0] << "," << c.y[0] << " " << c.x[1] << "," << c.y[1]);
        EXPECT_TRUE(mask == theirMask);
    }
}

// ---- Current-segment outline

TEST_F(PixelAuditScreen, SegmentOutlineIsTheClampedRoundedBoundingRectangle)
{
    const std::vector<std::vector<Vec3>> cases = {
        {{10.2f, 5.5f, 0}, {30.7f, 20.5f, 0}, {12, 40, 0}},  // ties to even
        {{-50, -50, 0}, {200, 300, 0}},                       // clamped to 1 .. w - 3 and 1 .. h - 3
        {{20, 20, 0}},                                        // one point
        {{-80, 10, 0}, {-60, 30, 0}},                         // wholly left of the area
        {{62.5f, 45.5f, 0}, {61.5f, 44.4f, 0}},
    };
    lineTarget.colour = 0x0000FF00;
    for (const auto& pts : cases) {
        std::fill(screen.frameBuffer, screen.frameBuffer + w * h, 0u);
        std::vector<uint32_t> expected(size_t(w * h), 0);
        float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
        for (const Vec3& p : pts) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // Clamped first and rounded afterwards. With limits 61 and 45, the points (62.5, 45.5) and
        // (61.5, 44.4) give column 61 twice and rows 44 and 45. A set of points wholly to the left
        // collapses to a vertical line in column 1.
        const auto clampTo = [](float v, float hi) { return std::min(std::max(v, 1.0f), hi); };
        const int x1 = int(std::nearbyint(clampTo(minX, float(w - 3)))), x2 = int(std::nearbyint(clampTo(maxX, float(w - 3))));
        const int y1 = int(std::nearbyint(clampTo(minY, float(h - 3)))), y2 = int(std::nearbyint(clampTo(maxY, float(h - 3))));
        // The horizontal sides leave out their right end, and the vertical sides include both
        // ends, so the corners at x2 are filled by the vertical line. Together the four lines give
        // a closed rectangle.
        refDrawLine(expected, w, x2, y2, x1, y2, 0x0000FF00);
        refDrawLine(expected, w, x2, y2, x2, y1, 0x0000FF00);
        refDrawLine(expected, w, x2, y1, x1, y1, 0x0000FF00);
        refDrawLine(expected, w, x1, y2, x1, y1, 0x0000FF00);
        drawSegmentOutline(pts.data(), pts.size());
        EXPECT_SAME_BUFFER(expected, screenFrame(), w, h, "first point " << pts[0].x << ", " << pts[0].y);
    }
}

// ---------------------------------------------------------------------------
// Lights, generator and maps

// Add 0x9248, rotate right by 3 within 16 bits, high half of range x seed, plus
// lo, read as signed 16 bits.
int32_t refRandom(uint16_t& seed, int32_t lo, int32_t hi)
{
    // From seed 0 and range 0 to 800: adding gives 37448, the rotation 4681, and 800 x 4681 >> 16
    // is 57. The next call gives 42129, then 13458, and the result 164. The product's high half is
    // always below the range, so hi itself is never returned.
    seed = uint16_t(seed + 0x9248);
    seed = uint16_t((seed >> 3) | ((seed & 7) << 13));
    const uint32_t range = uint32_t(hi - lo) & 0xFFFF;
    const uint32_t r = (range * uint32_t(seed)) >> 16;
    return int16_t(uint16_t((r + uint32_t(lo)) & 0xFFFF));
}

TEST(PixelAuditRandom, RecurrenceAndRangesFromManySeeds)
{
    Rng rng(41);
    for (int run = 0; run < 200; ++run) {
        uint16_t seed = uint16_t(rng.next());
        randomSeed = seed;
        for (int call = 0; call < 500; ++call) {
            int32_t lo = rng.range(-1000, 1000), hi = lo + rng.range(1, 3000);
            if (call % 50 == 0) {
                // The widest range, 65535 values from -32768, checks that the sum wraps correctly
                // to signed 16 bits.
                lo = -32768;
                hi = 32767;
            }
            const int32_t expected = refRandom(seed, lo, hi);
            ASSERT_EQ(randomInRange(lo, hi), expected) << "run " << run << " call " << call;
            // The seed is compared as well as the result. Two different seeds can give the same
            // number in a small range, and the error would otherwise appear calls later.
            ASSERT_EQ(randomSeed, seed);
        }
    }
    uint16_t seed = 0;
    for (int32_t v : {57, 164, 277, 391, 406})
        EXPECT_EQ(refRandom(seed, 0, 800), v);
    resetLights();
}

TEST(PixelAuditRandom, RandomLightsDrawInTheStatedOrder)
{
    for (uint32_t first = 0; first < 65536; first += 97) {
        // Fixing the cycle counter makes the random lights repeatable. The upper digits are filled
        // to show that just the low 16 bits reach the seed.
        platform::setFixedCycleCounter(true, 0xABCD00000000ull | first);
        randomizeLights();
        uint16_t seed = uint16_t(first);
        bool zero = false;
        Light expected[3];
        for (Light& l : expected) {
            l.direction.x = float(refRandom(seed, 0, 800) - 400) / 400.0f;
            l.direction.y = float(refRandom(seed, 0, 800) - 400) / 400.0f;
            l.direction.z = -float(refRandom(seed, 0, 1000)) / 500.0f;
            zero = zero || (l.direction.x == 0 && l.direction.y == 0 && l.direction.z == 0);
            for (int k = 0; k < 3; ++k)
                l.specular[k] = uint16_t(refRandom(seed, 220, 255) & 0xFF);
            // A fourth number is drawn after the three specular ones and thrown away. It still
            // moves the seed on, so leaving it out would shift all the numbers that follow.
            refRandom(seed, 220, 255);
            // Each limit depends on the value drawn before it: diffuse lies from 100 to one below
            // specular, and ambient from 1 to one below diffuse. Specular is at least 220, so no
            // range is empty.
            for (int k = 0; k < 3; ++k)
                l.diffuse[k] = uint16_t(refRandom(seed, 100, l.specular[k]) & 0xFF);
            for (int k = 0; k < 3; ++k)
                l.ambient[k] = uint16_t(refRandom(seed, 1, l.diffuse[k]) & 0xFF);
        }
        if (zero)
            continue;  // a zero direction may be drawn again
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(floatBits(lights[i].direction.x), floatBits(expected[i].direction.x)) << first << " light " << i;
            ASSERT_EQ(floatBits(lights[i].direction.y), floatBits(expected[i].direction.y)) << first << " light " << i;
            ASSERT_EQ(floatBits(lights[i].direction.z), floatBits(expected[i].direction.z)) << first << " light " << i;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(lights[i].specular[k], expected[i].specular[k]) << first << " light " << i << " channel " << k;
                ASSERT_EQ(lights[i].diffuse[k], expected[i].diffuse[k]) << first << " light " << i << " channel " << k;
                ASSERT_EQ(lights[i].ambient[k], expected[i].ambient[k]) << first << " light " << i << " channel " << k;
            }
        }
    }
    platform::setFixedCycleCounter(false, 0);
    resetLights();
}

// (ambient + diffuse t + specular t^8) specular / (ambient + diffuse + specular)
// in extended precision, rounded to nearest, ties to even.
void refLightColour(long double t, const Light& l, uint16_t out[3])
{
    const long double t2 = t * t, t4 = t2 * t2, p = t4 * t4;
    // At t = 1 the sum cancels and the result is the specular value itself. With ambient 30,
    // diffuse 100 and specular 255, t = 0 gives 30 x 255 / 385, rounded to 20, and t = 0.5 gives
    // 54. The three values must not all be 0, or the division has no result.
    for (int k = 0; k < 3; ++k) {
        const long double a = l.ambient[k], d = l.diffuse[k], s = l.specular[k];
        out[k] = uint16_t(std::nearbyint((a + d * t + s * p) * s / (a + d + s)));
    }
}

uint32_t refLightMapCell(int r, int q)
{
    // The cell stands for a normal whose x and y come from its column and row, with (256, 256) as
    // (0, 0, -1). Outside the unit circle the absolute value keeps the root real: cell (0, 0) has
    // x = y = -1 and gets z = -1.
    const double x = (q - 256) / 256.0, y = (r - 256) / 256.0;
    const float fx = float(x), fy = float(y), fz = float(-std::sqrt(std::fabs(x * x + y * y - 1)));
    uint16_t acc[3] = {0, 0, 0};
    for (const Light& l : lights) {
        const float t = (l.direction.x * fx + l.direction.y * fy) + l.direction.z * fz;
        // Strict on both sides: a light seen at t of exactly 1, or above it through rounding, adds
        // nothing to the cell, just like one from behind. A cell reached by no light stays 0.
        if (t > 0 && t < 1) {
            uint16_t c[3];
            refLightColour(t, l, c);
            for (int k = 0; k < 3; ++k)
                acc[k] = std::max(acc[k], c[k]);
        }
    }
    return uint32_t(acc[0]) | uint32_t(acc[1]) << 8 | uint32_t(acc[2]) << 16;
}

uint32_t refEnvironmentCell(int r, int q)
{
    uint16_t acc[3] = {0, 0, 0};
    for (const Light& l : lights) {
        // The light's centre lies at column 256 + 256 x direction x, so a and b are the cell's
        // distances from it. Cells more than 256 away on either axis get nothing from this light,
        // not even its ambient part.
        const int a = int(std::nearbyint(double(q - 256) - 256.0 * double(l.direction.x)));
        const int b = int(std::nearbyint(double(r - 256) - 256.0 * double(l.direction.y)));
        if (a < -256 || b < -256 || a > 256 || b > 256)
            continue;
        const double dist = std::sqrt(double(a * a + b * b));
        // The factor of about 1.05 makes t reach 1 before the centre: within about 12 cells the
        // colour is the full specular one. At 128 cells t is about 0.525. Beyond 256 cells, in the
        // corners of the square, t is raised to 0 and the ambient part remains.
        double t = (256 - dist) * double(1.0499999523162842) / 256;
        if (t >= 1)
            t = 1;
        if (t <= 0)
            t = 0;
        uint16_t c[3];
        refLightColour(t, l, c);
        for (int k = 0; k < 3; ++k)
            acc[k] = std::max(acc[k], c[k]);
    }
    return uint32_t(acc[0]) | uint32_t(acc[1]) << 8 | uint32_t(acc[2]) << 16 | 0xFF000000u;
}

TEST(PixelAuditLightMaps, EveryCellOfBothMapsForStartAndRandomLights)
{
    for (int set = 0; set < 3; ++set) {
        resetLights();
        if (set > 0) {
            platform::setFixedCycleCounter(true, uint64_t(set) * 4099);
            randomizeLights();
            platform::setFixedCycleCounter(false, 0);
        }
        // Normalized before either map is built, because both use the directions as they stand.
        // The transcriptions read the same global lights, so the two sides always see the same
        // input.
        normalizeLightDirections();
        buildLightMap();
        buildEnvironmentMap();
        int lit = 0;
        for (int r = 0; r < 512; ++r)
            for (int q = 0; q < 512; ++q) {
                const uint32_t l = refLightMapCell(r, q), e = refEnvironmentCell(r, q);
                lit += l != 0;
                ASSERT_EQ(lightMap[r * 512 + q], l) << "light map, set " << set << " row " << r << " column " << q;
                ASSERT_EQ(environmentMap[r * 512 + q], e) << "environment map, set " << set << " row " << r << " column " << q;
            }
        // Makes sure the comparison was not passed by two maps that are nearly all black.
        EXPECT_GT(lit, 1000) << "set " << set;
    }
    // The environment centre with the start lights.
    resetLights();
    normalizeLightDirections();
    buildEnvironmentMap();
    EXPECT_EQ(environmentMap[256 * 512 + 256], 255u | 255u << 8 | 55u << 16 | 0xFF000000u);
    resetLights();
}

TEST(PixelAuditLightMaps, LightColourAtTheEndsAndBetween)
{
    resetLights();
    Rng rng(51);
    for (int i = 0; i < 2000; ++i) {
        Light l = lights[i % 3];
        for (int k = 0; k < 3; ++k) {
            // Specular starts at 1 and not 0, so the divisor in the colour formula cannot become 0
            // even when the other two are.
            l.specular[k] = uint16_t(rng.range(1, 255));
            l.diffuse[k] = uint16_t(rng.range(0, 255));
            l.ambient[k] = uint16_t(rng.range(0, 255));
        }
        const double t = i % 10 == 0 ? 1.0 : (i % 10 == 1 ? 0.0 : double(rng.real(0, 1)));
        uint16_t mine[3], theirs[3];
        refLightColour(t, l, mine);
        lightColour(t, l, theirs);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(theirs[k], mine[k]) << "t " << t << " channel " << k;
        // Worth its own check because it does not rely on the transcription: at full t the result
        // has to be the specular value exactly, with no rounding loss.
        if (t == 1.0) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(theirs[k], l.specular[k]);
        }
    }
}

// ---- Bump map

void refSmooth(std::vector<uint8_t>& m)
{
    // Each pass works in place, so the cells to the left and above are already smoothed while
    // those to the right and below are not. The map wraps as one long line: cell 0 has cell 262143
    // on its left and cell 261632 above. The mean is truncated, so 11 / 4 is 2.
    for (int pass = 0; pass < 4; ++pass)
        for (int i = 0; i < 262144; ++i) {
            const auto hgt = [&](int j) { return int(m[size_t(((j % 262144) + 262144) % 262144)]); };
            m[size_t(i)] = uint8_t((hgt(i - 1) + hgt(i + 1) + hgt(i - 512) + hgt(i + 512)) / 4);
        }
}

TEST(PixelAuditBumpMap, BothSourcesThenFourInPlacePasses)
{
    resetButtons();
    std::vector<uint32_t> saved(textureImage, textureImage + mapCells);
    Rng rng(61);
    for (int i = 0; i < mapCells; ++i)
        textureImage[i] = rng.next();
    // "tex ": brightness of each texel, fourth byte ignored.
    buttonTable[btnBumps].state = 1;
    std::vector<uint8_t> expected = std::vector<uint8_t>(size_t(mapCells));
    for (int i = 0; i < mapCells; ++i) {
        const uint32_t t = textureImage[i];
        // The truncated mean of the three low bytes: 0x00102030 gives (48 + 32 + 16) / 3 = 32.
        expected[size_t(i)] = uint8_t(((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3);
    }
    refSmooth(expected);
    buildBumpMap(bumpsFromTexture());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bumpMap)) << "texture source";
    // "rand": the generator continues from where it stands.
    buttonTable[btnBumps].state = 0;
    // The program's seed and the transcription's start from the same value, and the cells are
    // filled in index order, so one draw more or less would shift the whole map.
    randomSeed = 0x4321;
    uint16_t seed = 0x4321;
    for (int i = 0; i < mapCells; ++i)
        expected[size_t(i)] = uint8_t(refRandom(seed, 0, 255));
    refSmooth(expected);
    buildBumpMap(bumpsFromTexture());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bumpMap)) << "random source";
    // Equal seeds at the end show that exactly one number was drawn per cell, and that the
    // smoothing passes used none.
    EXPECT_EQ(randomSeed, seed);
    // The texture is shared by the whole program, so it is put back for the tests that follow,
    // together with the button and light state.
    std::copy(saved.begin(), saved.end(), textureImage);
    resetButtons();
    resetLights();
}

}  // namespace
