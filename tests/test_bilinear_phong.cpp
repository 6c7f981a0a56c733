// Bilinear texture with Phong (model 16): the filtered texel scaled by t^2 x 255,
// rounded and shifted by 8, red repeated in the fourth byte; the clamp at 510;
// the quadrant clip; and the four-lane path against the scalar reference.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "raster/internal/bilinear_phong.h"
#include "support/canvas.h"
#include "support/corners.h"
#include "support/pixel_walk.h"

namespace {

constexpr uint32_t sentinel = 0xDEADBEEF;
const int32_t farDepth = std::bit_cast<int32_t>(6000.1f);
const Vec3 towardsViewer = {0.0f, 0.0f, -1.0f};

using support::bgr;
uint32_t pixel(uint32_t blue, uint32_t green, uint32_t red) { return bgr(blue, green, red) | red << 24; }
int cell(int row, int column) { return row * mapSize + column; }

class BilinearPhong : public ::testing::Test {
protected:
    std::vector<uint32_t> texture = std::vector<uint32_t>(mapCells, bgr(9, 9, 9));
};

TEST_F(BilinearPhong, IntegralCoordinatesGiveTheSingleTexelScaled)
{
    texture[cell(40, 30)] = bgr(200, 100, 255);
    // The rest of the 2 x 2 block must not contribute.
    texture[cell(40, 31)] = texture[cell(41, 30)] = texture[cell(41, 31)] = bgr(255, 255, 255);
    const struct {
        Vec3 normal;
        uint32_t expected;
    } cases[] = {
        {{0, 0, -1}, pixel(199, 99, 254)},  // t = 1: a texel value of 255 comes out as 254
        {{0, 0, -2}, pixel(199, 99, 254)},  // renormalised
        {{3, 0, -4}, pixel(127, 63, 162)},  // t = 0.8: b = 163.2
        {{0, 0, 5}, pixel(199, 99, 254)},   // facing away: as bright as facing
        {{1, 0, 0}, 0u},                    // perpendicular: black
        {{0, -7, 0}, 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bilinearPhongPixel(c.normal, 30.0f, 40.0f, towardsViewer, texture.data()), c.expected)
            << c.normal.x << " " << c.normal.y << " " << c.normal.z;
}

TEST_F(BilinearPhong, WeightsBlendTheFourTexels)
{
    texture[cell(0, 0)] = bgr(0, 100, 0);
    texture[cell(0, 1)] = bgr(64, 201, 0);
    texture[cell(1, 0)] = bgr(128, 0, 0);
    texture[cell(1, 1)] = bgr(255, 0, 0);
    // u = 0.25, v = 0.5: weights 3/8, 1/8, 3/8, 1/8; blue f = 87.875, x 255 = 22408.125;
    // green f = 62.625, x 255 = 15969.375.
    EXPECT_EQ(bilinearPhongPixel(towardsViewer, 0.25f, 0.5f, towardsViewer, texture.data()), pixel(87, 62, 0));
    // u = 0.5, v = 0: green f = 150.5, x 255 = 38377.5, rounded to even 38378.
    EXPECT_EQ(bilinearPhongPixel(towardsViewer, 0.5f, 0.0f, towardsViewer, texture.data()) & 0xFF00u, 149u << 8);
}

// Coordinates of 510 or more read the block at 510 with fraction 0, so column and
// row 511 never contribute; negative ones (no corner has one, but float steps
// can reach them) read column or row 0.
TEST_F(BilinearPhong, CoordinatesClampTo510)
{
    for (int i = 0; i < mapSize; ++i) {
        texture[cell(i, 511)] = bgr(255, 255, 255);
        texture[cell(511, i)] = bgr(255, 255, 255);
    }
    texture[cell(510, 510)] = bgr(40, 80, 120);
    texture[cell(510, 0)] = bgr(4, 8, 12);
    texture[cell(0, 510)] = bgr(44, 88, 132);
    const struct {
        float u, v;
        uint32_t expected;
    } cases[] = {
        {510.0f, 510.0f, pixel(39, 79, 119)},
        {510.9f, 511.5f, pixel(39, 79, 119)},
        {65535.0f, 600.0f, pixel(39, 79, 119)},
        {-0.75f, 510.0f, pixel(3, 7, 11)},
        {510.0f, -3.0f, pixel(43, 87, 131)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bilinearPhongPixel(towardsViewer, c.u, c.v, towardsViewer, texture.data()), c.expected)
            << c.u << ", " << c.v;
}

struct Buffers : support::Canvas {
    Buffers(int w, int h) : Canvas(w, h, sentinel, farDepth) {}
    std::string picture() const { return Canvas::picture(sentinel); }
};

TriangleVertex corner(int x, int y, float depth, int u, int v, Vec3 normal = towardsViewer)
{
    TriangleVertex c = support::floatCornerAt(x, y, depth);
    c.tex = TexCoord{int16_t(u), int16_t(v)};
    c.normal = normal;
    return c;
}

TEST_F(BilinearPhong, TriangleWithOneTexelAndDepthTies)
{
    texture[cell(7, 5)] = bgr(100, 150, 200);
    Buffers b(8, 8);
    b.depth[1] = std::bit_cast<int32_t>(2.5f);  // equal depth: kept
    DrawBilinearPhongTriangle(corner(0, 0, 2.5f, 5, 7), corner(8, 0, 2.5f, 5, 7), corner(0, 8, 2.5f, 5, 7),
                              texture.data(), towardsViewer, b.whole());
    EXPECT_EQ(b.picture(), "#.######\n#######.\n######..\n#####...\n####....\n###.....\n##......\n#.......\n");
    EXPECT_EQ(b.frame[0], pixel(99, 149, 199));
    EXPECT_EQ(b.frame[7 * 8], pixel(99, 149, 199));
    EXPECT_EQ(b.depth[0], std::bit_cast<int32_t>(2.5f));
}

// Two quadrants side by side draw a triangle that straddles them without gap or
// overlap; rows and columns outside each quadrant are left alone.
TEST_F(BilinearPhong, QuadrantsMeetWithoutGapOrOverlap)
{
    const TriangleVertex a = corner(1, 1, 1.0f, 0, 0), b = corner(7, 2, 1.0f, 0, 0), c = corner(3, 6, 1.0f, 0, 0);
    Buffers whole(8, 8), left(8, 8), right(8, 8);
    DrawBilinearPhongTriangle(a, b, c, texture.data(), towardsViewer, whole.whole());
    DrawBilinearPhongTriangle(a, b, c, texture.data(), towardsViewer, left.region(0, 8, 0, 4));
    DrawBilinearPhongTriangle(a, b, c, texture.data(), towardsViewer, right.region(0, 8, 4, 8));
    std::string merged;
    for (int i = 0; i < 64; ++i) {
        const bool l = left.frame[size_t(i)] != sentinel, r = right.frame[size_t(i)] != sentinel;
        EXPECT_FALSE(l && r) << i;
        EXPECT_FALSE(l && i % 8 >= 4) << i;
        EXPECT_FALSE(r && i % 8 < 4) << i;
        merged += l || r ? '#' : '.';
        if (i % 8 == 7)
            merged += '\n';
    }
    EXPECT_EQ(merged, whole.picture());
    EXPECT_EQ(whole.picture(), "........\n........\n.######.\n.#####..\n..###...\n..##....\n........\n........\n");
}

// The four-lane pixel against the scalar one over many random inputs, edge
// values included: a different order of operations would show in some of them.
TEST_F(BilinearPhong, FourLanePixelMatchesScalarPixel)
{
    uint32_t state = 77;
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (uint32_t& t : texture)
        t = next();
    const float edges[] = {0.0f, -0.0f, -1.0f, 0.5f, 509.99997f, 510.0f, 511.0f, 65535.0f, 1e30f, -1e30f};
    const Vec3 light = {0.48f, -0.6f, -0.64f};
    const auto coordinate = [&](uint32_t r) {
        return r % 16 == 0 ? edges[(r >> 4) % 10] : float(r % (520 << 12)) / 4096.0f - 4.0f;
    };
    for (int i = 0; i < (1 << 18); ++i) {
        Vec3 m[4];
        float u[4], v[4];
        uint32_t lanes[4];
        for (int k = 0; k < 4; ++k) {
            const auto component = [&]() { return float(int32_t(next() % 4001) - 2000) / 1999.0f; };
            m[k] = next() % 64 == 0 ? Vec3{0, 0, 0} : Vec3{component(), component(), component()};
            u[k] = coordinate(next());
            v[k] = coordinate(next());
        }
        bilinearPhongPixels(m, u, v, light, texture.data(), lanes);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(lanes[k], bilinearPhongPixel(m[k], u[k], v[k], light, texture.data()))
                << m[k].x << " " << m[k].y << " " << m[k].z << " at " << u[k] << ", " << v[k];
    }
}

// The four-lane path against the scalar reference: random triangles over
// quadrants, normals (zero ones included), texture coordinates over the whole
// unsigned range and depths that overlap, drawn into the same buffers.
TEST_F(BilinearPhong, FourLanePathMatchesScalarReference)
{
    uint32_t state = 2024;
    const auto next = [&state](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    for (uint32_t& t : texture)
        t = next(1u << 24) | next(256) << 24;
    const auto randomCorner = [&](int coordinateRange) {
        const auto component = [&]() { return (float(next(2001)) - 1000.0f) / 997.0f; };
        Vec3 n = next(10) == 0 ? Vec3{0, 0, 0} : Vec3{component(), component(), component()};
        return corner(int(next(90)) - 13, int(next(70)) - 11, float(next(4000)) / 7.0f, int(next(uint32_t(coordinateRange))),
                      int(next(uint32_t(coordinateRange))), n);
    };
    Buffers vector(64, 48), scalar(64, 48);
    const Vec3 lights[] = {{0, 0, -1}, {0.48f, -0.6f, -0.64f}, {0.3f, 0.2f, 0.1f}};
    for (int i = 0; i < 400; ++i) {
        const int range = i % 3 == 0 ? 65536 : 600;
        const TriangleVertex v0 = randomCorner(range), v1 = randomCorner(range), v2 = randomCorner(range);
        const Vec3& light = lights[i % 3];
        for (int q = 0; q < 4; ++q) {
            const int xmin = (q % 2) * 32, ymin = (q / 2) * 24;
            DrawBilinearPhongTriangle(v0, v1, v2, texture.data(), light, vector.region(ymin, ymin + 24, xmin, xmin + 32));
            DrawBilinearPhongTriangleScalar(v0, v1, v2, texture.data(), light,
                                            scalar.region(ymin, ymin + 24, xmin, xmin + 32));
        }
    }
    ASSERT_EQ(vector.frame, scalar.frame);
    ASSERT_EQ(vector.depth, scalar.depth);
    int drawn = 0;
    for (uint32_t p : vector.frame)
        drawn += p != sentinel;
    EXPECT_GT(drawn, 64 * 48 / 2);  // the comparison covered most of the buffer
}

}  // namespace

// ---------------------------------------------------------------------------
// Against the slow per-pixel walk of support/pixel_walk.h, bit for bit.

namespace {

using namespace support;

TEST(BilinearPhongAgainstReference, TrianglesMatchTheReferenceBitForBit)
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

// u = 509.75, v = 2.5 reads the block at column 509, row 2 (column 511 never):
// weights 1/8, 3/8, 1/8, 3/8; blue f = 12.5 + 75 + 0 + 15 = 102.5, times 255 =
// 26137.5, rounded to even 26138, >> 8 = 102. v = 509.999 stays below the clamp:
// row 509 weighs 0.001, row 510 0.999; blue f = 0.1 + 199.8 = 199.9, times 255 =
// 50974.5 (near enough: 50974 or 50975), >> 8 = 199.
TEST_F(BilinearPhong, FractionsJustBelowTheClamp)
{
    texture[cell(2, 509)] = bgr(100, 0, 0);
    texture[cell(2, 510)] = bgr(200, 0, 0);
    texture[cell(3, 509)] = bgr(0, 0, 0);
    texture[cell(3, 510)] = bgr(40, 0, 0);
    EXPECT_EQ(bilinearPhongPixel(towardsViewer, 509.75f, 2.5f, towardsViewer, texture.data()), pixel(102, 0, 0));
    texture[cell(509, 100)] = texture[cell(509, 101)] = bgr(100, 0, 0);
    texture[cell(510, 100)] = texture[cell(510, 101)] = bgr(200, 0, 0);
    EXPECT_EQ(bilinearPhongPixel(towardsViewer, 100.5f, 509.999f, towardsViewer, texture.data()), pixel(199, 0, 0));
    // A white texel at full brightness: 255 x 255 = 65025, >> 8 = 254.
    std::vector<uint32_t> white(size_t(mapCells), 0xFFFFFFFFu);
    EXPECT_EQ(bilinearPhongPixel(towardsViewer, 10, 10, towardsViewer, white.data()), 0xFEFEFEFEu);
}

// A span end whose coordinate has drifted just below 0 (float steps can get
// there) reads column 0 with no fraction: u is clamped to 0 before the weights,
// so the texel at column 1 and the negative fraction play no part. t = 1, b =
// 255: blue 255 x 200 = 51000 >> 8 = 199, green 25500 >> 8 = 99, red 10200 >> 8
// = 39. Keeping the fraction -0.5 would give blue 1.5 x 200 - 0.5 x 255.
TEST_F(BilinearPhong, SpanCoordinateBelowZeroClampsToColumnZero)
{
    texture[cell(0, 0)] = bgr(200, 100, 40);
    texture[cell(0, 1)] = texture[cell(1, 0)] = texture[cell(1, 1)] = bgr(255, 255, 255);
    support::Canvas c(8, 2, sentinel, farDepth);
    BilinearPhongSpanEnd first, second;
    first.x = 0;
    second.x = 1;
    first.normal = second.normal = Vec4{0, 0, -1, 0};
    first.u = second.u = -0.5f;
    first.v = second.v = 0.0f;
    first.depth = second.depth = 1.0f;
    DrawBilinearPhongSpan(0, first, second, texture.data(), towardsViewer, c.whole());
    EXPECT_EQ(c.frame[0], pixel(199, 99, 39));
    EXPECT_EQ(c.frame[1], sentinel);
}

}  // namespace
