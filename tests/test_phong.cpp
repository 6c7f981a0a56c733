// Model 15: pixel colours of the three pixel lights, coverage and depth test,
// quadrant regions (rejection, seams, nothing outside), and the four-lane path
// against the scalar reference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "raster/internal/phong.h"
#include "support/canvas.h"
#include "support/corners.h"
#include "support/pixel_lights.h"
#include "support/pixel_walk.h"

namespace {

constexpr float farDepth = 6000.1f;

using support::bgr;
using support::TableLights;

// A float depth buffer; four guard words after each buffer.
struct Canvas : support::Canvas {
    Canvas(int width, int height, uint32_t fill = 0, float z = farDepth)
        : support::Canvas(width, height, fill, support::floatBits(z), {0, 4, 4})
    {
    }
    float depthAt(int x, int y) const { return floatDepthAt(x, y); }
    std::string picture(uint32_t fill = 0) const { return support::Canvas::picture(fill); }
};

TriangleVertex corner(int x, int y, float depth, Vec3 normal)
{
    TriangleVertex v = support::floatCornerAt(x, y, depth);
    v.normal = normal;
    return v;
}

class PhongTest : public ::testing::Test {
protected:
    TableLights lights;
};

}  // namespace

TEST_F(PhongTest, PixelColoursOfTheLights)
{
    struct Case {
        Vec3 normal;
        uint32_t colour;
    } cases[] = {
        {{0, 0, -1}, bgr(255, 255, 116)},  // facing the viewer: light 0 clamps blue and green
        {{0, 0, -4}, bgr(255, 255, 116)},  // renormalised
        {{0, 0, 1}, bgr(205, 206, 36)},    // facing away: t = -1 still lights through t^8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "normal z " << c.normal.z);
        EXPECT_EQ(phongPixelColour(c.normal.x, c.normal.y, c.normal.z, lights.l), c.colour);
        Canvas canvas(8, 8);
        DrawPhongTriangle(corner(0, 0, 5, c.normal), corner(8, 0, 5, c.normal), corner(0, 8, 5, c.normal), lights.l,
                          canvas.whole());
        EXPECT_EQ(canvas.picture(),
                  "########\n"
                  "#######.\n"
                  "######..\n"
                  "#####...\n"
                  "####....\n"
                  "###.....\n"
                  "##......\n"
                  "#.......\n");
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8 - y; ++x) {
                ASSERT_EQ(canvas.at(x, y), c.colour) << x << "," << y;
                ASSERT_EQ(canvas.depthAt(x, y), 5.0f);
            }
    }
}

TEST_F(PhongTest, OnlyStrictlyNearerPixelsAreWritten)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float stored;
        bool written;
    } cases[] = {{5.0f, false}, {std::nextafter(5.0f, 6.0f), true}, {4.0f, false}, {nan, false}};
    const Vec3 n{0, 0, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        Canvas canvas(4, 4, 0x00123456, c.stored);
        DrawPhongTriangle(corner(0, 0, 5, n), corner(4, 0, 5, n), corner(0, 4, 5, n), lights.l, canvas.whole());
        EXPECT_EQ(canvas.at(0, 0), c.written ? bgr(255, 255, 116) : 0x00123456u);
        const float z = canvas.depthAt(0, 0);
        if (c.written)
            EXPECT_EQ(z, 5.0f);
        else
            EXPECT_TRUE(z == c.stored || (std::isnan(z) && std::isnan(c.stored)));
    }
}

TEST_F(PhongTest, InterpolatedDepthDecidesBetweenCrossingFaces)
{
    // Two faces over the same square, one sloping each way: each wins where it is nearer.
    Canvas canvas(8, 1);
    const Vec3 front{0, 0, -1}, back{0, 0, 1};
    DrawPhongTriangle(corner(0, 0, 0, front), corner(8, 0, 8, front), corner(0, 1, 0, front), lights.l,
                      canvas.whole());
    DrawPhongTriangle(corner(0, 0, 7.5f, back), corner(8, 0, -0.5f, back), corner(0, 1, 7.5f, back), lights.l,
                      canvas.whole());
    std::string row;
    for (int x = 0; x < 8; ++x)
        row += canvas.at(x, 0) == bgr(255, 255, 116) ? 'F' : (canvas.at(x, 0) == bgr(205, 206, 36) ? 'B' : '?');
    EXPECT_EQ(row, "FFFFBBBB");
}

TEST_F(PhongTest, RegionRejectionNeedsACornerCoordinateInside)
{
    // The bottom-right quadrant of a 16 x 16 area: rows and columns 8..15.
    struct Case {
        int x[3], y[3];
        bool drawn;
    } cases[] = {
        {{1, 40, 1}, {1, 1, 40}, false},    // covers the quadrant, no coordinate in 9..16
        {{8, 40, 8}, {8, 8, 40}, false},    // 8 is the region's lower bound: not inside
        {{16, 40, 1}, {1, 1, 40}, true},    // x = 16 = xmax counts
        {{1, 40, 1}, {1, 12, 40}, true},    // one y inside is enough
        {{-30, 60, -30}, {-30, -30, 60}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x[0] << "," << c.y[0] << " " << c.x[1] << "," << c.y[1] << " " << c.x[2]
                                        << "," << c.y[2]);
        Canvas canvas(16, 16);
        const Vec3 n{0, 0, -1};
        DrawPhongTriangle(corner(c.x[0], c.y[0], 1, n), corner(c.x[1], c.y[1], 1, n), corner(c.x[2], c.y[2], 1, n),
                          lights.l, canvas.region(8, 16, 8, 16));
        EXPECT_EQ(canvas.at(14, 14) != 0, c.drawn);
    }
}

TEST_F(PhongTest, QuadrantsTileTheAreaWithoutSeams)
{
    // Faces with varying normals and depths, drawn per quadrant and as one region;
    // the left clip of the right quadrants advances the values from the true left end.
    const TriangleVertex faces[][3] = {
        {corner(1, 1, 10, {0.3f, -0.2f, -1}), corner(19, 4, 30, {-0.5f, 0.4f, -0.6f}),
         corner(6, 17, 20, {0.1f, 0.9f, -0.3f})},
        {corner(18, 15, 5, {0, 0, -1}), corner(2, 9, 40, {0.7f, 0, -0.7f}), corner(13, 0, 15, {-0.2f, -0.9f, -0.4f})},
    };
    Canvas whole(20, 18), quads(20, 18);
    for (const auto& f : faces) {
        DrawPhongTriangle(f[0], f[1], f[2], lights.l, whole.whole());
        for (int k = 0; k < 4; ++k) {
            const int ymin = (k / 2) * 9, xmin = (k % 2) * 10;
            DrawPhongTriangle(f[0], f[1], f[2], lights.l, quads.region(ymin, ymin + 9, xmin, xmin + 10));
        }
    }
    EXPECT_EQ(quads.picture(), whole.picture());
    // A clipped span starts at k steps times the step, a whole one adds k steps:
    // the floats may part in the last bits, never by more.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 20; ++x) {
            EXPECT_NEAR(quads.depthAt(x, y), whole.depthAt(x, y), 1e-4f) << x << "," << y;
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int(quads.at(x, y) >> shift & 0xFF), int(whole.at(x, y) >> shift & 0xFF), 1)
                    << x << "," << y;
        }
    EXPECT_TRUE(quads.guardsIntact());
}

TEST_F(PhongTest, NothingOutsideTheRegionOrTheBufferChanges)
{
    const Vec3 n{0.2f, 0.1f, -1};
    struct Case {
        int ymin, ymax, xmin, xmax;
        const char* picture;
    } cases[] = {
        {2, 5, 3, 6,
         "........\n"
         "........\n"
         "...###..\n"
         "...###..\n"
         "...###..\n"
         "........\n"
         "........\n"
         "........\n"},
        // A region reaching past the buffer is cut to the buffer.
        {-4, 100, 5, 100,
         ".....###\n"
         ".....###\n"
         ".....###\n"
         ".....###\n"
         ".....###\n"
         ".....###\n"
         ".....###\n"
         ".....###\n"},
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8);
        // Covers the whole buffer; x = 4 and y = 70 let both regions accept it.
        DrawPhongTriangle(corner(4, -40, 1, n), corner(60, -20, 1, n), corner(-40, 70, 1, n), lights.l,
                          canvas.region(c.ymin, c.ymax, c.xmin, c.xmax));
        EXPECT_EQ(canvas.picture(), c.picture);
        EXPECT_TRUE(canvas.guardsIntact());
    }
}

TEST_F(PhongTest, SpanEndsInEitherOrderAndRightEndExcluded)
{
    const Vec4 a{0.4f, 0.1f, -1, 0}, b{-0.3f, 0.2f, -0.8f, 0};
    Canvas forward(12, 1), reversed(12, 1);
    DrawPhongSpan(0, 2, 9, a, b, 1, 3, lights.l, forward.whole());
    DrawPhongSpan(0, 9, 2, b, a, 3, 1, lights.l, reversed.whole());
    EXPECT_EQ(forward.picture(), "..#######...\n");
    EXPECT_EQ(reversed.frame, forward.frame);
    EXPECT_EQ(reversed.depth, forward.depth);
    EXPECT_EQ(forward.at(2, 0), phongPixelColour(a.x, a.y, a.z, lights.l));
    EXPECT_EQ(forward.depthAt(2, 0), 1.0f);
}

TEST_F(PhongTest, FourLanePathMatchesScalarReference)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> coordinate(-20, 84);
    std::uniform_real_distribution<float> lane(-1.0f, 1.0f), depth(0.0f, 100.0f);
    const auto randomCorner = [&] {
        return corner(coordinate(random), coordinate(random) * 3 / 4, depth(random),
                      Vec3{lane(random), lane(random), lane(random)});
    };
    Canvas vector(64, 48), scalar(64, 48);
    for (int i = 0; i < 300; ++i) {
        TriangleVertex v[3] = {randomCorner(), randomCorner(), randomCorner()};
        if (i % 50 == 0)
            v[0].normal = v[1].normal = Vec3{0, 0, 0};  // zero normals give NaN lanes
        if (i % 7 == 0)
            v[2].y = v[1].y = int16_t(v[0].y + 1 + i % 3);  // flat-bottomed slivers of one to three rows
        const int k = i % 5;  // the whole area or one of four uneven regions
        const RasterTarget rv = k == 4 ? vector.whole() : vector.region(k * 7, 48 - k * 3, k * 11, 64 - k * 5);
        const RasterTarget rs = k == 4 ? scalar.whole() : scalar.region(k * 7, 48 - k * 3, k * 11, 64 - k * 5);
        DrawPhongTriangle(v[0], v[1], v[2], lights.l, rv);
        DrawPhongTriangleScalar(v[0], v[1], v[2], lights.l, rs);
    }
    EXPECT_NE(vector.picture(), Canvas(64, 48).picture());
    EXPECT_EQ(vector.frame, scalar.frame);
    EXPECT_EQ(vector.depth, scalar.depth);
}

// ---------------------------------------------------------------------------
// Against the slow per-pixel walk of support/pixel_walk.h, bit for bit.

// Per light t = d . N and term = t diffuse + t^8 specular, each channel clamped
// to 255 and the greatest term kept (never below 0), rounded to nearest even.
// Light 0 faces the viewer, light 1 away, light 2 lies along x.
TEST(PhongAgainstReference, WorkedPixelColours)
{
    const support::WorkedLights lights;
    const struct {
        float m[3];
        uint32_t expected;
    } cases[] = {
        // N = (0, 0, -1): light 0 t = 1: (120, 300 -> 255, 10.5 -> 10); light 1
        // t = -1: blue -50 + 180 = 130 beats 120.
        {{0, 0, -2}, bgr(130, 255, 10)},
        // N = (0, 0, 1): light 0 t = -1 gives only negatives; light 1 t = 1: blue 230.
        {{0, 0, 1}, bgr(230, 0, 0)},
        // N = (0.6, 0, -0.8), t^8 of 0.8 = 0.16777: blue 80 + 3.36 = 83.36 (light 1:
        // -40 + 30.2); green 160 + 16.78 = 176.78; red light 2: 0.6 x 200 = 120.
        {{3, 0, -4}, bgr(83, 177, 120)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phongPixelColour(c.m[0], c.m[1], c.m[2], lights.l), c.expected)
            << c.m[0] << " " << c.m[1] << " " << c.m[2];
}

namespace {

using namespace support;

// Many triangles in sequence over quadrants: depth ties from repeated faces, far
// corners, flat tops and bottoms, degenerate rows, both lights sets.
TEST(PhongAgainstReference, TrianglesMatchTheReferenceBitForBit)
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
TEST(PhongAgainstReference, SpansMatchTheReference)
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
                mine.depth[i] = floatBits(p.depth);
                mine.frame[i] = phongPixelColour(p.n[0], p.n[1], p.n[2], start.l);
            }
        });
        DrawPhongSpan(y, x1, x2, Vec4{n1.x, n1.y, n1.z, 0}, Vec4{n2.x, n2.y, n2.z, 0}, d1, d2, start.l, theirs.target(r));
        ASSERT_TRUE(mine.frame == theirs.frame && mine.depth == theirs.depth)
            << "span y " << y << " x " << x1 << ".." << x2 << " region " << r.xmin << ".." << r.xmax << "\n"
            << differences(mine.frame, theirs.frame, w, h);
    }
}

}  // namespace
