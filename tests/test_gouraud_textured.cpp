// Gouraud shading with texture (model 6): the texel scaled by the interpolated
// corner colour, depth x 128, every step truncating, lookups wrapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/internal/gouraud_textured.h"
#include "support/canvas.h"
#include "support/corners.h"

namespace {

constexpr int32_t farDepth = 0x13880000;
constexpr uint32_t sentinel = 0xDEADBEEF;

struct Buffers : support::Canvas {
    Buffers() : Canvas(8, 8, sentinel, farDepth) {}
};

TriangleVertex corner(int x, int y, int depth, uint16_t blue, uint16_t green, uint16_t red, int tu = 7, int tv = 9)
{
    TriangleVertex v = support::colourCorner(x, y, depth, blue, green, red);
    v.tex = TexCoord{int16_t(tu), int16_t(tv)};
    return v;
}

TEST(GouraudTextured, LitWhiteTextureAndDepthTimes128)
{
    const std::vector<uint32_t> white(mapCells, 0xFFFFFFFFu);
    Buffers b;
    DrawGouraudTexturedTriangle(corner(0, 0, 50, 255, 64, 128), corner(8, 0, 50, 255, 64, 128),
                                corner(0, 8, 50, 255, 64, 128), white.data(), b.whole());
    std::string drawn;
    for (int i = 0; i < 64; ++i) {
        if (b.frame[size_t(i)] == sentinel) {
            drawn += '.';
            EXPECT_EQ(b.depth[size_t(i)], farDepth);
            continue;
        }
        drawn += '#';
        EXPECT_EQ(b.frame[size_t(i)] & 0x00FFFFFFu, 0x007F3FFEu) << i;  // red 127, green 63, blue 254
        EXPECT_EQ(b.depth[size_t(i)], 6400) << i;
    }
    EXPECT_EQ(drawn, "########"
                     "#######."
                     "######.."
                     "#####..."
                     "####...."
                     "###....."
                     "##......"
                     "#.......");
}

TEST(GouraudTextured, DepthTiesKeepTheOldPixelAtScale128)
{
    const std::vector<uint32_t> white(mapCells, 0xFFFFFFFFu);
    Buffers b;
    b.depth[0] = 6400;  // the triangle's own depth: kept
    b.depth[1] = 6401;  // one unit farther: overwritten
    DrawGouraudTexturedTriangle(corner(0, 0, 50, 255, 255, 255), corner(8, 0, 50, 255, 255, 255),
                                corner(0, 8, 50, 255, 255, 255), white.data(), b.whole());
    EXPECT_EQ(b.frame[0], sentinel);
    EXPECT_EQ(b.depth[0], 6400);
    EXPECT_EQ(b.frame[1] & 0x00FFFFFFu, 0x00FEFEFEu);
    EXPECT_EQ(b.depth[1], 6400);
}

// Light factor 255 takes one unit off every texel value but 0; factor 0 gives black.
TEST(GouraudTextured, PixelFormulaWhiteAndBlackLight)
{
    std::vector<uint32_t> texture(mapCells, 0);
    const int32_t white[3] = {255 << 8, 255 << 8, 255 << 8};
    const int32_t black[3] = {0, 0, 0};
    const struct {
        uint32_t texel, lit;
    } cases[] = {
        {0x00000000u, 0x000000u},
        {0x00010203u, 0x000102u},
        {0x00FF807Fu, 0xFE7F7Eu},
        {0x00FFFFFFu, 0xFEFEFEu},
    };
    for (const auto& c : cases) {
        texture[10] = c.texel;
        EXPECT_EQ(gouraudTexturedPixel(10 << 8, 0, white, texture.data()) & 0x00FFFFFFu, c.lit) << std::hex << c.texel;
        EXPECT_EQ(gouraudTexturedPixel(10 << 8, 0, black, texture.data()) & 0x00FFFFFFu, 0u) << std::hex << c.texel;
    }
}

// Coordinates of 512, or just below 0, wrap to the neighbouring cell of the
// linear texture array; nothing is rejected.
TEST(GouraudTextured, CoordinatesWrapThroughTheLinearIndex)
{
    std::vector<uint32_t> texture(mapCells);
    for (int i = 0; i < mapCells; ++i)
        texture[size_t(i)] = uint32_t(i) & 0x00FFFFFFu;
    const int32_t white[3] = {255 << 8, 255 << 8, 255 << 8};
    const struct {
        int32_t tu, tv;
        int index;
    } cases[] = {
        {512 << 8, 3 << 8, 4 * 512},
        {-1, 5 << 8, 5 * 512 - 1},
        {511 << 8, 511 << 8, mapCells - 1},
        {512 << 8, 511 << 8, 0},
        {0, -1, mapCells - 512},
    };
    for (const auto& c : cases) {
        std::fill(texture.begin(), texture.end(), 0u);
        texture[size_t(c.index)] = 0x00FFFFFFu;
        EXPECT_EQ(gouraudTexturedPixel(c.tu, c.tv, white, texture.data()) & 0x00FFFFFFu, 0x00FEFEFEu) << c.index;
    }

    Buffers b;
    std::fill(texture.begin(), texture.end(), 0u);
    texture[4 * 512] = 0x00FFFFFFu;
    DrawGouraudTexturedTriangle(corner(0, 0, 5, 255, 255, 255, 512, 3), corner(8, 0, 5, 255, 255, 255, 512, 3),
                                corner(0, 8, 5, 255, 255, 255, 512, 3), texture.data(), b.whole());
    EXPECT_EQ(b.frame[0] & 0x00FFFFFFu, 0x00FEFEFEu);
    EXPECT_EQ(b.frame[7 * 8] & 0x00FFFFFFu, 0x00FEFEFEu);
}

// Every span value steps by truncation: a coordinate step of 255.5 is 255, so the
// second pixel still reads column 0; a depth step of -1.5 (x 128) is -1.
TEST(GouraudTextured, SpanStepsTruncate)
{
    std::vector<uint32_t> texture(mapCells, 0x00FFFFFFu);
    texture[1] = 0;  // column 1 of row 0 is black
    GouraudTexturedSpanEnd left;
    left.x = 0;
    left.depth = 0;
    left.colour[0] = left.colour[1] = left.colour[2] = 255 << 8;
    left.tu = 0;
    left.tv = 0;
    GouraudTexturedSpanEnd right = left;
    right.x = 2;
    right.depth = -3;
    right.tu = 511;
    Buffers b;
    DrawGouraudTexturedSpan(2, right, left, texture.data(), b.whole());
    EXPECT_EQ(b.frame[16] & 0x00FFFFFFu, 0x00FEFEFEu);
    EXPECT_EQ(b.frame[17] & 0x00FFFFFFu, 0x00FEFEFEu);
    EXPECT_EQ(b.frame[18], sentinel);
    EXPECT_EQ(b.depth[16], 0);
    EXPECT_EQ(b.depth[17], -1);

    // Blue falls from 255 to 0 over 4 pixels: factors 255, 191, 127, 63 on texel 255.
    right = left;
    right.x = 4;
    right.colour[0] = 0;
    Buffers c;
    DrawGouraudTexturedSpan(5, left, right, texture.data(), c.whole());
    const uint8_t expectedBlue[4] = {254, 190, 126, 62};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.frame[size_t(40 + i)] & 0xFFu, expectedBlue[i]) << i;
}

}  // namespace
