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
#include "support/pixel_walk.h"

namespace {

// Draws glass triangles and spans into small canvases and checks the resulting frame words, partly
// against worked colours and pictures and partly against slower reference drawing. The fixture
// tests share one light table and build faces through corner, so a face is fully given by pixel
// positions and normals. Random tests feed the same input to two canvases that start out equal,
// then compare the whole frames. Layers accumulate in the frame, so both sides need the same
// starting contents and a pixel drawn twice or left out shows in its sum.
constexpr int32_t depthSentinel = 0x13572468;

using support::bgr;
using support::TableLights;

// Four guard words after the frame; the depth buffer only to show it is never written.
struct Canvas : support::Canvas {
    Canvas(int width, int height, uint32_t fill = 0) : support::Canvas(width, height, fill, depthSentinel, {0, 4, 0}) {}
    std::string picture(uint32_t fill = 0) const { return support::Canvas::picture(fill); }
    // Looks at the depth of the whole canvas, pixels under the drawn faces included, so a single
    // depth write anywhere fails it.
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
    // The faces share the diagonal from (4, 0) to (0, 4). Its pixels must belong to exactly one
    // face, or they would receive the layer twice. Right and bottom edges are exclusive: corners
    // at 4 fill columns and rows 0 to 3.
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
        // A frame fill may be nonzero, so the same value must go to picture, which needs it to
        // tell drawn pixels from the background. In the 0xA0102030 row, plain integer addition is
        // exact because no byte carries: 48 + 30 = 78, 32 + 41 = 73, 16 + 30 = 46.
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
        // Each layer covers the same pixels again and clamps per channel: two back layers give 235
        // + 235 = 470, held at 255, while the last channel gives 37 + 37 = 74.
        for (const Vec3& n : c.layers)
            drawSquare(canvas, n);
        EXPECT_EQ(canvas.picture(c.fill),
                  "####..\n"
                  "####..\n"
                  "####..\n"
                  "####..\n"
                  "......\n"
                  "......\n");
        // The picture shows only coverage; this loop checks the colour of each covered pixel. A
        // mismatch ends the whole test, so later cases do not run.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(canvas.at(x, y), c.expected) << x << "," << y;
        EXPECT_TRUE(canvas.untouchedOutside());
    }
    // The colour function called directly must agree with the drawn single layers on black, which
    // ties the per-pixel formula to the span drawing.
    EXPECT_EQ(glassPixelColour(0, 0, -1, lights.l), bgr(30, 41, 30));
    EXPECT_EQ(glassPixelColour(0, 0, 1, lights.l), bgr(235, 247, 37));
}

// Bytes clamp separately and never carry into a neighbour. In the second row 0x80 + 0x80 = 0x100
// becomes 0xFF, and the byte above it stays 0x01 + 0x00 = 0x01.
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

// Clamped sums of non-negative amounts come to min(255, total) in whatever order they are added:
// 200, 100, 50 and 50, 100, 200 both end at 255. Coordinates from -4 to 28 on a 24 x 24 canvas
// also make faces cross its borders.
TEST_F(GlassTest, FaceOrderDoesNotMatter)
{
    std::mt19937 random(77);
    std::uniform_int_distribution<int> coordinate(-4, 28);
    std::uniform_real_distribution<float> lane(-1.0f, 1.0f);
    std::vector<std::array<TriangleVertex, 3>> faces;
    for (int i = 0; i < 12; ++i) {
        std::array<TriangleVertex, 3> f;
        // Corners are generated once and stored, since both passes must draw identical faces. C++
        // leaves the order of the two coordinate calls open, so a seed need not give the same
        // faces with each compiler.
        for (TriangleVertex& v : f)
            v = corner(coordinate(random), coordinate(random), Vec3{lane(random), lane(random), lane(random)});
        faces.push_back(f);
    }
    Canvas forward(24, 24), backward(24, 24);
    for (const auto& f : faces)
        DrawGlassTriangle(f[0], f[1], f[2], lights.l, forward.whole());
    for (auto f = faces.rbegin(); f != faces.rend(); ++f)
        DrawGlassTriangle((*f)[0], (*f)[1], (*f)[2], lights.l, backward.whole());
    // Two blank frames would also be equal, so first make sure something was drawn.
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
            // Regions are half-open, so neighbours share a bound but no pixel: k = 3 covers rows 9
            // to 17 and columns 10 to 19.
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
    // The face covers all of quadrant 3, as even (15, 15) has x + y = 30, below the long edge's
    // 41. Yet no corner has a row or column within 8 to 15, and the expected picture leaves that
    // quadrant blank. Quadrant 1 holds no corner either, but two corners lie on row 1, within its
    // rows, and it is drawn.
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

// The normals are swapped along with the ends, so both calls describe the same span. The region
// stops before column 6, so a span from 3 to 10 leaves columns 3, 4 and 5.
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
    // The leftmost pixel takes its end's normal with no interpolation step, so its colour can be
    // compared exactly.
    EXPECT_EQ(forward.at(3, 1), glassPixelColour(a.x, a.y, a.z, lights.l));
}

TEST_F(GlassTest, FourLanePathMatchesScalarReference)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> coordinate(-20, 84);
    std::uniform_real_distribution<float> lane(-1.0f, 1.0f);
    const auto randomCorner = [&] {
        // Scaling by 3/4 fits y to the lower canvas: -20 to 84 becomes -15 to 63 against 48 rows,
        // so corners fall outside on all sides.
        return corner(coordinate(random), coordinate(random) * 3 / 4, Vec3{lane(random), lane(random), lane(random)});
    };
    Canvas vector(64, 48, 0x00203040), scalar(64, 48, 0x00203040);
    for (int i = 0; i < 300; ++i) {
        TriangleVertex v[3] = {randomCorner(), randomCorner(), randomCorner()};
        // Multiples of 50 are also multiples of 5, so these faces have k = 0 and the full 64 x 48
        // region, where clipping by a smaller region cannot hide the NaN pixels.
        if (i % 50 == 0)
            v[0].normal = v[1].normal = Vec3{0, 0, 0};  // zero normals give NaN lanes
        const int k = i % 5;
        // k = 1 gives rows 7 to 44 and columns 11 to 58. Left bounds 11, 22 and 33 differ modulo
        // 4, so clipped spans start at different offsets within a group of four.
        const RasterTarget rv = k == 4 ? vector.whole() : vector.region(k * 7, 48 - k * 3, k * 11, 64 - k * 5);
        const RasterTarget rs = k == 4 ? scalar.whole() : scalar.region(k * 7, 48 - k * 3, k * 11, 64 - k * 5);
        DrawGlassTriangle(v[0], v[1], v[2], lights.l, rv);
        DrawGlassTriangleScalar(v[0], v[1], v[2], lights.l, rs);
    }
    EXPECT_NE(vector.picture(0x00203040), Canvas(64, 48).picture());
    EXPECT_EQ(vector.frame, scalar.frame);
}

// ---------------------------------------------------------------------------
// Against the slow per-pixel walk of support/pixel_walk.h, bit for bit.

// As Phong, with the ambient added to each term and N's negative components
// raised to 0 first; the lights of the Phong worked colours, whose ambients are
// (1, 2, 3), (40, 0, 0) and (5, 0, 40).
TEST(GlassAgainstReference, WorkedPixelColours)
{
    const support::WorkedLights lights;
    const struct {
        float m[3];
        uint32_t expected;
    } cases[] = {
        // N = (0, 0, -1) raised to (0, 0, 0): every t is 0, the ambient maxima.
        {{0, 0, -2}, bgr(40, 2, 40)},
        // N = (0, 0, 1): light 1 t = 1: blue 50 + 180 + 40 = 270, clamped.
        {{0, 0, 1}, bgr(255, 0, 40)},
        // N = (0.6, 0, -0.8) raised to (0.6, 0, 0): light 2 t = 0.6: red 120 + 40.
        {{3, 0, -4}, bgr(40, 2, 160)},
        // N = (-0.6, 0, 0.8) raised to (0, 0, 0.8): light 1 blue 40 + 30.2 + 40 =
        // 110.2; light 2 t = 0 keeps red at its ambient 40 (unraised it would be -80).
        {{-3, 0, 4}, bgr(110, 0, 40)},
    };
    // Inputs need not have unit length. Normalising comes before raising: (3, 0, -4) has length 5
    // and gives x = 0.6, whereas raising first would leave (3, 0, 0), hence x = 1 and a brighter
    // red.
    for (const auto& c : cases)
        EXPECT_EQ(glassPixelColour(c.m[0], c.m[1], c.m[2], lights.l), c.expected)
            << c.m[0] << " " << c.m[1] << " " << c.m[2];
}

namespace {

using namespace support;

// mine receives the reference drawing and theirs the function under test. Even rounds use the
// start lights and odd ones random lights; each round has its own seed, so a failing round can be
// repeated alone.
TEST(GlassAgainstReference, TrianglesMatchTheReferenceBitForBit)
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
        // The copy must follow the fill, or the canvases would begin with different frames.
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
        // Stop at the first bad round, so that one defect does not print up to 60 buffer
        // differences.
        if (HasFailure())
            return;
    }
}

TEST(GlassAgainstReference, SpansMatchTheReference)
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
        // Rows can miss the frame and ends can lie far beyond it, in either order, which exercises
        // clipping, swapping and empty spans.
        const int y = rng.range(-2, h + 1), x1 = rng.range(-300, 300), x2 = rng.range(-40, w + 40);
        const Vec3 n1 = randomNormal(rng), n2 = randomNormal(rng);
        PixelValues v1, v2;
        v1.n[0] = n1.x, v1.n[1] = n1.y, v1.n[2] = n1.z;
        v2.n[0] = n2.x, v2.n[1] = n2.y, v2.n[2] = n2.z;
        // The callback indexes the frame without a bounds check, so it relies on the walk passing
        // only pixels inside r. It reads only the normal, which is why no other values are set.
        refPixelSpan(y, x1, x2, v1, v2, r, [&](int x, int yy, const PixelValues& p) {
            const size_t i = size_t(yy * w + x);
            const uint32_t add = glassPixelColour(p.n[0], p.n[1], p.n[2], start.l);
            uint32_t out = 0;
            // The sum is formed byte by byte, without addSaturated, to stay independent of it:
            // 0xF0 + 0x20 = 272 is stored as 255.
            for (int k = 0; k < 4; ++k)
                out |= std::min(((mine.frame[i] >> (8 * k)) & 0xFF) + ((add >> (8 * k)) & 0xFF), 255u) << (8 * k);
            mine.frame[i] = out;
        });
        DrawGlassSpan(y, x1, x2, Vec4{n1.x, n1.y, n1.z, 0}, Vec4{n2.x, n2.y, n2.z, 0}, start.l, theirs.target(r));
        ASSERT_TRUE(mine.frame == theirs.frame) << "span y " << y << " x " << x1 << ".." << x2 << "\n"
                                                << differences(mine.frame, theirs.frame, w, h);
    }
}

}  // namespace
