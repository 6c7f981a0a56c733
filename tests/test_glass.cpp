// Model 17: layer colours, saturating additive layers in any order, no depth
// traffic, quadrant seams, and the four-lane path against the scalar reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "raster/internal/glass.h"
#include "support/canvas.h"
#include "support/corners.h"
#include "support/pixel_lights.h"

namespace {

constexpr int32_t depthSentinel = 0x13572468;

using support::bgr;
using support::TableLights;

// Four guard words after the frame; the depth buffer only to show it is never written.
struct Canvas : support::Canvas {
    Canvas(int width, int height, uint32_t fill = 0) : support::Canvas(width, height, fill, depthSentinel, {0, 4, 0}) {}
    std::string picture(uint32_t fill = 0) const { return support::Canvas::picture(fill); }
    bool untouchedOutside() const
    {
        return guardsIntact() && std::all_of(depth.begin(), depth.end(), [](int32_t v) { return v == depthSentinel; });
    }
};

TriangleVertex corner(int x, int y, Vec3 normal)
{
    TriangleVertex v = support::floatCornerAt(x, y, 1);
    v.normal = normal;
    return v;
}

class GlassTest : public ::testing::Test {
protected:
    TableLights lights;
    void drawSquare(Canvas& c, Vec3 n)  // the 4 x 4 square at the origin, as two faces
    {
        DrawGlassTriangle(corner(0, 0, n), corner(4, 0, n), corner(0, 4, n), lights.l, c.whole());
        DrawGlassTriangle(corner(4, 0, n), corner(4, 4, n), corner(0, 4, n), lights.l, c.whole());
    }
};

}  // namespace

TEST_F(GlassTest, LayersAddAndSaturate)
{
    const Vec3 front{0, 0, -1}, back{0, 0, 1};
    struct Case {
        const char* what;
        uint32_t fill;
        std::vector<Vec3> layers;
        uint32_t expected;
    } cases[] = {
        // Clamped to N+ = 0: each light gives its ambient colour alone.
        {"facing the viewer", 0, {front}, bgr(30, 41, 30)},
        {"facing away", 0, {back}, bgr(235, 247, 37)},
        {"two layers", 0, {back, back}, bgr(255, 255, 74)},
        {"both normals", 0, {front, back}, bgr(255, 255, 67)},
        // What the frame held stays underneath; the fourth byte is never touched.
        {"onto a blurred frame", 0xA0102030, {front}, 0xA0102030 + bgr(30, 41, 30)},
        {"onto a bright frame", 0x7FF0F0F0, {front}, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(6, 6, c.fill);
        for (const Vec3& n : c.layers)
            drawSquare(canvas, n);
        EXPECT_EQ(canvas.picture(c.fill),
                  "####..\n"
                  "####..\n"
                  "####..\n"
                  "####..\n"
                  "......\n"
                  "......\n");
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(canvas.at(x, y), c.expected) << x << "," << y;
        EXPECT_TRUE(canvas.untouchedOutside());
    }
    EXPECT_EQ(glassPixelColour(0, 0, -1, lights.l), bgr(30, 41, 30));
    EXPECT_EQ(glassPixelColour(0, 0, 1, lights.l), bgr(235, 247, 37));
}

TEST_F(GlassTest, SaturatingAddPerByte)
{
    struct Case {
        uint32_t a, b, sum;
    } cases[] = {
        {0x00000000, 0x00FFFFFF, 0x00FFFFFF},
        {0x01800102, 0x00800201, 0x01FF0303},
        {0xFF01FF01, 0x00FF01FF, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(addSaturated(c.a, c.b), c.sum) << std::hex << c.a << " + " << c.b;
}

TEST_F(GlassTest, FaceOrderDoesNotMatter)
{
    std::mt19937 random(77);
    std::uniform_int_distribution<int> coordinate(-4, 28);
    std::uniform_real_distribution<float> lane(-1.0f, 1.0f);
    std::vector<std::array<TriangleVertex, 3>> faces;
    for (int i = 0; i < 12; ++i) {
        std::array<TriangleVertex, 3> f;
        for (TriangleVertex& v : f)
            v = corner(coordinate(random), coordinate(random), Vec3{lane(random), lane(random), lane(random)});
        faces.push_back(f);
    }
    Canvas forward(24, 24), backward(24, 24);
    for (const auto& f : faces)
        DrawGlassTriangle(f[0], f[1], f[2], lights.l, forward.whole());
    for (auto f = faces.rbegin(); f != faces.rend(); ++f)
        DrawGlassTriangle((*f)[0], (*f)[1], (*f)[2], lights.l, backward.whole());
    EXPECT_NE(forward.picture(), Canvas(24, 24).picture());
    EXPECT_EQ(forward.frame, backward.frame);
    EXPECT_TRUE(forward.untouchedOutside());
}

TEST_F(GlassTest, QuadrantsTileTheAreaWithoutGapOrOverlap)
{
    // A pixel drawn twice would add twice, a gap would stay black. One normal per
    // face keeps the clipped spans' values exact.
    const Vec3 n1{0.3f, 0.2f, 1}, n2{0, 0, 1};
    const TriangleVertex faces[][3] = {
        {corner(1, 1, n1), corner(19, 4, n1), corner(6, 17, n1)},
        {corner(18, 15, n2), corner(2, 9, n2), corner(13, 0, n2)},
    };
    Canvas whole(20, 18), quads(20, 18);
    for (const auto& f : faces) {
        DrawGlassTriangle(f[0], f[1], f[2], lights.l, whole.whole());
        for (int k = 0; k < 4; ++k) {
            const int ymin = (k / 2) * 9, xmin = (k % 2) * 10;
            DrawGlassTriangle(f[0], f[1], f[2], lights.l, quads.region(ymin, ymin + 9, xmin, xmin + 10));
        }
    }
    EXPECT_EQ(quads.picture(), whole.picture());
    EXPECT_EQ(quads.frame, whole.frame);
    EXPECT_TRUE(quads.untouchedOutside());
}

TEST_F(GlassTest, ALargeFaceWithNoCornerInAQuadrantIsMissingThere)
{
    Canvas canvas(16, 16);
    const Vec3 n{0, 0, 1};
    for (int k = 0; k < 4; ++k) {
        const int ymin = (k / 2) * 8, xmin = (k % 2) * 8;
        DrawGlassTriangle(corner(1, 1, n), corner(40, 1, n), corner(1, 40, n), lights.l,
                          canvas.region(ymin, ymin + 8, xmin, xmin + 8));
    }
    // Row 0 and column 0 lie outside the face.
    EXPECT_EQ(canvas.picture(),
              "................\n"
              ".###############\n"
              ".###############\n"
              ".###############\n"
              ".###############\n"
              ".###############\n"
              ".###############\n"
              ".###############\n"
              ".#######........\n"
              ".#######........\n"
              ".#######........\n"
              ".#######........\n"
              ".#######........\n"
              ".#######........\n"
              ".#######........\n"
              ".#######........\n");
}

TEST_F(GlassTest, SpanEndsInEitherOrder)
{
    const Vec4 a{0.4f, 0.1f, 1, 0}, b{-0.3f, 0.2f, 0.8f, 0};
    Canvas forward(12, 2), reversed(12, 2);
    DrawGlassSpan(1, 3, 10, a, b, lights.l, forward.region(0, 2, 0, 6));
    DrawGlassSpan(1, 10, 3, b, a, lights.l, reversed.region(0, 2, 0, 6));
    EXPECT_EQ(forward.picture(),
              "............\n"
              "...###......\n");
    EXPECT_EQ(reversed.frame, forward.frame);
    EXPECT_EQ(forward.at(3, 1), glassPixelColour(a.x, a.y, a.z, lights.l));
}

TEST_F(GlassTest, FourLanePathMatchesScalarReference)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> coordinate(-20, 84);
    std::uniform_real_distribution<float> lane(-1.0f, 1.0f);
    const auto randomCorner = [&] {
        return corner(coordinate(random), coordinate(random) * 3 / 4, Vec3{lane(random), lane(random), lane(random)});
    };
    Canvas vector(64, 48, 0x00203040), scalar(64, 48, 0x00203040);
    for (int i = 0; i < 300; ++i) {
        TriangleVertex v[3] = {randomCorner(), randomCorner(), randomCorner()};
        if (i % 50 == 0)
            v[0].normal = v[1].normal = Vec3{0, 0, 0};  // zero normals give NaN lanes
        const int k = i % 5;
        const RasterTarget rv = k == 4 ? vector.whole() : vector.region(k * 7, 48 - k * 3, k * 11, 64 - k * 5);
        const RasterTarget rs = k == 4 ? scalar.whole() : scalar.region(k * 7, 48 - k * 3, k * 11, 64 - k * 5);
        DrawGlassTriangle(v[0], v[1], v[2], lights.l, rv);
        DrawGlassTriangleScalar(v[0], v[1], v[2], lights.l, rs);
    }
    EXPECT_NE(vector.picture(0x00203040), Canvas(64, 48).picture());
    EXPECT_EQ(vector.frame, scalar.frame);
}
