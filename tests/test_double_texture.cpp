// Double texture mapping (model 7): environment cell times texel, byte by byte,
// fourth byte 0xFF; both lookups wrap. Also the shared channel product, whose
// 16-bit vector form must match the scalar one for every pair of bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "raster/internal/double_texture.h"
#include "raster/internal/modulate.h"
#include "support/corners.h"

namespace {

constexpr int32_t farDepth = 0x13880000;
constexpr uint32_t sentinel = 0xDEADBEEF;

int cell(int row, int column) { return row * mapSize + column; }

TriangleVertex corner(int x, int y, int tu, int tv, int eu, int ev)
{
    TriangleVertex v = support::cornerAt(x, y, 77);
    v.tex = TexCoord{int16_t(tu), int16_t(tv)};
    v.env = TexCoord{int16_t(eu), int16_t(ev)};
    return v;
}

TEST(DoubleTexture, EnvironmentRowEvColumnEuTimesWhiteTexel)
{
    std::vector<uint32_t> environment(mapCells, 0);
    environment[cell(300, 200)] = 0x0080C82Cu;  // blue 44, green 200, red 128
    environment[cell(200, 300)] = 0x00FFFFFFu;  // the transposed cell must not be read
    const std::vector<uint32_t> white(mapCells, 0xFFFFFFFFu);
    std::vector<uint32_t> frame(64, sentinel);
    std::vector<int32_t> depth(64, farDepth);
    const RasterTarget target{frame.data(), depth.data(), 8, 8, 0, 8, 0, 8};
    DrawDoubleTextureTriangle(corner(0, 0, 3, 4, 200, 300), corner(8, 0, 3, 4, 200, 300), corner(0, 8, 3, 4, 200, 300),
                              environment.data(), white.data(), target);
    int drawn = 0;
    for (int i = 0; i < 64; ++i) {
        if (frame[size_t(i)] == sentinel)
            continue;
        ++drawn;
        EXPECT_EQ(frame[size_t(i)], 0xFF7FC72Bu) << i;  // 43, 199, 127, fourth byte 0xFF
        EXPECT_EQ(depth[size_t(i)], 77 * 256) << i;
    }
    EXPECT_EQ(drawn, 36);
}

TEST(DoubleTexture, PixelFormula)
{
    const std::vector<uint32_t> white(mapCells, 0xFFFFFFFFu);
    const std::vector<uint32_t> black(mapCells, 0u);
    const struct {
        uint32_t e, withWhite;
    } cases[] = {
        {0x00000000u, 0xFF000000u},
        {0x00010203u, 0xFF000102u},
        {0x7F80FFFEu, 0xFF7FFEFDu},
        {0x00FFFFFFu, 0xFFFEFEFEu},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> environment(mapCells, c.e);
        EXPECT_EQ(doubleTexturePixel(5 << 8, 6 << 8, 7 << 8, 8 << 8, environment.data(), white.data()), c.withWhite);
        EXPECT_EQ(doubleTexturePixel(5 << 8, 6 << 8, 7 << 8, 8 << 8, environment.data(), black.data()), 0xFF000000u);
        EXPECT_EQ(doubleTexturePixel(5 << 8, 6 << 8, 7 << 8, 8 << 8, black.data(), white.data()), 0xFF000000u);
    }
}

// Both lookups: a coordinate of 512 or just below 0 is the neighbouring cell of
// the linear array.
TEST(DoubleTexture, LookupsWrapThroughTheLinearIndex)
{
    const struct {
        int32_t u, v;
        int index;
    } cases[] = {
        {512 << 8, 3 << 8, cell(4, 0)},
        {-1, 5 << 8, cell(4, 511)},
        {0, -1, cell(511, 0)},
        {512 << 8, 511 << 8, 0},
    };
    const std::vector<uint32_t> white(mapCells, 0xFFFFFFFFu);
    for (const auto& c : cases) {
        std::vector<uint32_t> map(mapCells, 0);
        map[size_t(c.index)] = 0x00FFFFFFu;
        // Texture at (u, v), environment elsewhere white.
        EXPECT_EQ(doubleTexturePixel(c.u, c.v, 0, 0, white.data(), map.data()), 0xFFFEFEFEu) << c.index;
        // Environment at (u, v), texture white.
        EXPECT_EQ(doubleTexturePixel(0, 0, c.u, c.v, map.data(), white.data()), 0xFFFEFEFEu) << c.index;
    }
}

// Every pair of byte values in every byte position: vector and scalar agree, and
// the product is never brighter than either factor.
TEST(ChannelProduct, VectorFormMatchesScalarForAllBytePairs)
{
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t x = a | (b << 8) | (a << 16) | ((255 - a) << 24);
            const uint32_t y = b | (a << 8) | ((255 - b) << 16) | (b << 24);
            const uint32_t p = modulateBytes(x, y);
            ASSERT_EQ(p, modulateBytesScalar(x, y)) << a << " " << b;
            ASSERT_LE(p & 0xFF, std::min(a, b));
        }
    const struct {
        uint32_t a, b, p;
    } fixed[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFEFEFEFEu},
        {0x01FF8000u, 0xFF01807Fu, 0x00004000u},
    };
    for (const auto& f : fixed) {
        EXPECT_EQ(modulateBytes(f.a, f.b), f.p);
        EXPECT_EQ(modulateBytesScalar(f.a, f.b), f.p);
    }
}

}  // namespace
