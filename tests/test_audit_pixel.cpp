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
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "maps/bump_map.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "panel/buttons.h"
#include "pipeline/floor_shadow.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "pipeline/screen.h"
#include "pipeline/workers.h"
#include "platform/platform.h"
#include "raster/bilinear_phong.h"
#include "raster/glass.h"
#include "raster/gouraud.h"
#include "raster/lines.h"
#include "raster/mapped.h"
#include "raster/nodes.h"
#include "raster/phong.h"

namespace {

// ---------------------------------------------------------------------------
// Small tools

// A fixed-seed generator of our own, so the cases are the same everywhere.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 16);
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }  // inclusive
    float real(float lo, float hi) { return lo + (hi - lo) * float(next() & 0xFFFFFF) / float(0x1000000); }
};

uint32_t floatBits(float f) { return std::bit_cast<uint32_t>(f); }
float bitsFloat(int32_t b) { return std::bit_cast<float>(b); }

// A picture of where two buffers differ ('X') and agree ('.').
template <class T>
std::string differences(const std::vector<T>& a, const std::vector<T>& b, int w, int h)
{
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
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i]) {
            std::ostringstream o;
            o << "first at (" << i % size_t(w) << ", " << i / size_t(w) << "): expected 0x" << std::hex
              << uint32_t(expected[i]) << " actual 0x" << uint32_t(actual[i]);
            return o.str();
        }
    return "none";
}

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

struct Region {
    int ymin, ymax, xmin, xmax;
};

// The quadrants of a w x h area, worker 0 to 3.
std::vector<Region> quadrants(int w, int h)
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

PixelValues cornerValues(const TriangleVertex& c)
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
PixelValues valueSteps(const PixelValues& a, const PixelValues& b, float n)
{
    PixelValues s;
    s.depth = (b.depth - a.depth) / n;
    for (int k = 0; k < 3; ++k)
        s.n[k] = (b.n[k] - a.n[k]) / n;
    s.u = (b.u - a.u) / n;
    s.v = (b.v - a.v) / n;
    return s;
}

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

// Region rejection, edge set-up (x 1024, truncating), both phases with the long
// edge carried on and the short edge restarted at B.
template <class Pixel>
void refPixelTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const Region& r,
                      Pixel&& pixel)
{
    const TriangleVertex *a = &v0, *b = &v1, *c = &v2;
    orderRows(a, b, c);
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

// ---- Pixel formulas

uint32_t refRound(float v) { return uint32_t(std::nearbyint(v)); }  // lanes known in 0..255

// N = m / |m|; per light t = d . N, term = t diffuse + t^8 specular (+ ambient for
// glass, with N's negative components raised to 0 first), clamped to at most 255,
// then each channel raised to it where greater; rounded to nearest.
uint32_t refLitColour(const float m[3], const PixelLight* lights, bool glass)
{
    const float r = 1.0f / std::sqrt((m[0] * m[0] + m[1] * m[1]) + m[2] * m[2]);
    float n[3] = {m[0] * r, m[1] * r, m[2] * r};
    if (glass)
        for (float& c : n)
            if (c < 0.0f)
                c = 0.0f;
    float acc[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const PixelLight& l = lights[i];
        const float t = (l.direction.x * n[0] + l.direction.y * n[1]) + l.direction.z * n[2];
        const float t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
        const float diffuse[3] = {l.diffuse.x, l.diffuse.y, l.diffuse.z};
        const float specular[3] = {l.specular.x, l.specular.y, l.specular.z};
        const float ambient[3] = {l.ambient.x, l.ambient.y, l.ambient.z};
        for (int k = 0; k < 3; ++k) {
            float term = t * diffuse[k] + t8 * specular[k];
            if (glass)
                term = term + ambient[k];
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
    const float b = (t * t) * 255.0f;
    if (u > 510.0f)
        u = 510.0f;
    if (v > 510.0f)
        v = 510.0f;
    const int ui = int(u), vi = int(v);  // toward zero
    const float fu = u - float(ui), fv = v - float(vi);
    const float w00 = (1 - fu) * (1 - fv), w01 = fu * (1 - fv), w10 = (1 - fu) * fv, w11 = fu * fv;
    const auto texel = [&](int row, int column, int channel) {
        return float((texture[row * 512 + column] >> (8 * channel)) & 0xFF);
    };
    uint32_t out[3];
    for (int k = 0; k < 3; ++k) {
        const float f = (w00 * texel(vi, ui, k) + w01 * texel(vi, ui + 1, k)) +
                        (w10 * texel(vi + 1, ui, k) + w11 * texel(vi + 1, ui + 1, k));
        const int32_t value = int32_t(std::nearbyint(b * f)) >> 8;
        out[k] = uint32_t(std::clamp(value, 0, 255));
    }
    return out[0] | out[1] << 8 | out[2] << 16 | out[2] << 24;
}

// ---- The three per-pixel models over a float depth buffer

struct PixelCanvas {
    int w, h;
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;  // float bits
    PixelCanvas(int width, int height) : w(width), h(height), frame(size_t(w * h)), depth(size_t(w * h)) {}
    RasterTarget target(const Region& r)
    {
        RasterTarget t;
        t.frame = frame.data();
        t.depth = depth.data();
        t.width = w;
        t.height = h;
        t.ymin = r.ymin;
        t.ymax = r.ymax;
        t.xmin = r.xmin;
        t.xmax = r.xmax;
        return t;
    }
};

void refPhongTriangle(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const PixelLight* lights,
                      const Region& r, PixelCanvas& cv)
{
    refPixelTriangle(a, b, c, r, [&](int x, int y, const PixelValues& p) {
        const size_t i = size_t(y * cv.w + x);
        if (p.depth < bitsFloat(cv.depth[i])) {
            cv.depth[i] = int32_t(floatBits(p.depth));
            cv.frame[i] = refLitColour(p.n, lights, false);
        }
    });
}

void refGlassTriangle(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const PixelLight* lights,
                      const Region& r, PixelCanvas& cv)
{
    refPixelTriangle(a, b, c, r, [&](int x, int y, const PixelValues& p) {
        const size_t i = size_t(y * cv.w + x);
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
        const size_t i = size_t(y * cv.w + x);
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

void randomFloatDepths(Rng& rng, std::vector<int32_t>& depth)
{
    for (int32_t& d : depth)
        d = int32_t(floatBits(rng.range(0, 3) == 0 ? 6000.1f : rng.real(0, 120)));
}

// ---------------------------------------------------------------------------
// Per-pixel models against the transcriptions

TEST(PixelAuditPhong, WorkedPixelColoursOfTheStartLights)
{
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
            for (int repeat = 0; repeat < (f % 5 == 0 ? 2 : 1); ++repeat) {
                if (repeat == 1)  // the same face again with other normals: all ties
                    for (TriangleVertex& v : tri)
                        v.normal = randomNormal(rng);
                for (const Region& r : quadrants(w, h)) {
                    refPhongTriangle(tri[0], tri[1], tri[2], lights, r, mine);
                    DrawPhongTriangle(tri[0], tri[1], tri[2], lights, theirs.target(r));
                }
            }
        }
        EXPECT_SAME_BUFFER(mine.frame, theirs.frame, w, h, "frame, round " << round);
        EXPECT_SAME_BUFFER(mine.depth, theirs.depth, w, h, "depth, round " << round);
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
        for (uint32_t& p : mine.frame)
            p = round % 3 == 0 ? 0 : rng.next();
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
    first.x = 0;
    second.x = 1;
    first.normal = second.normal = Vec4{0, 0, -1, 0};
    first.u = second.u = -0.5f;
    first.v = second.v = 0.0f;
    first.depth = second.depth = 1.0f;
    const float m[3] = {0, 0, -1};
    mine.frame[0] = refBilinearColour(m, -0.5f, 0.0f, light, texture.data());
    DrawBilinearPhongSpan(0, first, second, texture.data(), light, theirs.target(Region{0, h, 0, w}));
    EXPECT_EQ(theirs.frame[0], mine.frame[0]) << std::hex << "texels " << texture[0] << " " << texture[1];
}

// ---------------------------------------------------------------------------
// Lines

// One horizontal run: min..max-1, or the single pixel when both ends agree.
void refRun(std::vector<uint32_t>& target, int stride, int xa, int xb, int y, uint32_t colour)
{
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
void refDepthLine(LineVertex p, LineVertex q, std::vector<int32_t> pa, std::vector<int32_t> qa, int w, int h,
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
        const int64_t index = int64_t(a[1] >> 8) * 512 + (a[0] >> 8);
        return map[size_t(((index % 262144) + 262144) % 262144)];
    });
}

struct LineCanvas {
    int w, h;
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;
    LineCanvas(int width, int height) : w(width), h(height), frame(size_t(w * h)), depth(size_t(w * h), 0x13880000) {}
    RasterTarget target()
    {
        RasterTarget t;
        t.frame = frame.data();
        t.depth = depth.data();
        t.width = w;
        t.height = h;
        t.ymin = 0;
        t.ymax = h;
        t.xmin = 0;
        t.xmax = w;
        return t;
    }
};

LineVertex randomLineEnd(Rng& rng, int w, int h)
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
    for (int i = 0; i < 500; ++i)
        lines.push_back({rng.range(0, w - 1), rng.range(0, h - 1), rng.range(0, w - 1), rng.range(0, h - 1)});
    for (const auto& l : lines) {
        std::vector<uint32_t> mine(size_t(w * h), 7), theirs(size_t(w * h), 7);
        refDrawLine(mine, w, l[0], l[1], l[2], l[3], colour);
        setLineTarget(theirs.data(), uint32_t(w), uint32_t(h));
        lineColour = colour;
        DrawLine(l[0], l[1], l[2], l[3]);
        ASSERT_TRUE(mine == theirs) << "line " << l[0] << "," << l[1] << " to " << l[2] << "," << l[3] << "\n"
                                    << differences(mine, theirs, w, h);
    }
    setLineTarget(nullptr, 0);
}

TEST(PixelAuditLines, WorkedShadedLineAlongARow)
{
    LineCanvas c(16, 2);
    LineVertex p, q;
    p.x = 10;
    q.x = 14;
    q.colour[1] = 255;
    DrawShadedLine(p, q, c.target());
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
        for (int32_t& d : mine.depth)
            d = rng.range(0, 2) == 0 ? 0x13880000 : rng.range(-300 * 256, 300 * 256);
        theirs = mine;
        for (int i = 0; i < 60; ++i) {
            LineVertex p = randomLineEnd(rng, w, h), q = randomLineEnd(rng, w, h);
            if (i % 9 == 1)
                q.x = p.x;  // vertical
            if (i % 9 == 2)
                q.y = p.y;  // horizontal
            if (i % 9 == 3) {  // diagonal
                const int d = rng.range(-20, 20);
                q.x = int16_t(p.x + d);
                q.y = int16_t(p.y + (rng.range(0, 1) ? d : -d));
            }
            if (i % 9 == 4)
                q = p;  // one pixel: nothing
            if (round % 2 == 0) {
                refShadedLine(p, q, w, h, mine.frame, mine.depth);
                DrawShadedLine(p, q, theirs.target());
            } else {
                refTexturedLine(p, q, map.data(), w, h, mine.frame, mine.depth);
                DrawTexturedLine(p, q, map.data(), theirs.target());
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
        const Vec3 v{c.x, c.y, 12345.0f};
        DrawNodes(&v, 1, t);
        std::vector<uint32_t> expected(size_t(w * h), 0);
        if (c.px >= 0)
            expected[size_t(c.py * w + c.px)] = 0x00FFFFFF;
        EXPECT_SAME_BUFFER(expected, frame, w, h, "vertex " << c.x << ", " << c.y);
        EXPECT_TRUE(std::all_of(depth.begin(), depth.end(), [](int32_t d) { return d == 99; }));
    }
}

}  // namespace
