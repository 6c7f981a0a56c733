// The three procedural texture fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "maps/texture.h"
#include "mesh/tex_coords.h"
#include "support/mesh_reference.h"

namespace {

// Checks the stripe, xor and white fills of the global textureImage, and scrollTexture() against a
// slow reference. The stripe and xor tests first flood the image with a marker colour, so that a
// texel the fill missed can be found afterwards. The scroll test keeps its own copy of the image
// and moves both in step.
constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t red = 0x00FF0000u;
// Must differ from every colour the fills produce: it is neither white nor red, nor a grey with a
// zero top byte.
constexpr uint32_t leftover = 0x5EC7E57Eu;  // what was there before a fill

uint32_t texel(int row, int column) { return textureImage[row * mapSize + column]; }

void fillWithLeftover() { std::fill(std::begin(textureImage), std::end(textureImage), leftover); }

bool anyLeftover() { return std::find(std::begin(textureImage), std::end(textureImage), leftover) != std::end(textureImage); }

}  // namespace

TEST(TextureFill, StripesAreSixteenWhiteThenSixteenRedInEveryRow)
{
    fillWithLeftover();
    makeStripeTexture();
    struct Case { int column; uint32_t expected; };
    // Column 511 is the last of a red band, as 512 is a multiple of the 32-texel period.
    const Case cases[] = {{0, white}, {15, white}, {16, red}, {31, red}, {32, white}, {47, white}, {48, red}, {511, red}};
    for (const Case& c : cases)
        EXPECT_EQ(texel(0, c.column), c.expected) << "column " << c.column;
    // Only row 0 is checked by colour; the other rows need just equal it byte for byte.
    for (int row = 1; row < mapSize; ++row)
        ASSERT_EQ(std::memcmp(&textureImage[row * mapSize], &textureImage[0], mapSize * sizeof(uint32_t)), 0) << "row " << row;
    EXPECT_FALSE(anyLeftover());
}

TEST(TextureFill, XorIsGreyRepeatingEvery256Texels)
{
    fillWithLeftover();
    makeXorTexture();
    struct Case { int row, column; uint32_t expected; };
    // The grey level is the low byte of row ^ column, repeated in three bytes: 300 ^ 7 = 0x12B
    // gives 0x2B.
    const Case cases[] = {
        {0, 0, 0x00000000u},     {1, 2, 0x00030303u},   {0, 256, 0x00000000u}, {256, 0, 0x00000000u},
        {255, 0, 0x00FFFFFFu},   {3, 5, 0x00060606u},   {511, 511, 0x00000000u}, {300, 7, 0x002B2B2Bu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texel(c.row, c.column), c.expected) << "row " << c.row << " column " << c.column;
    EXPECT_FALSE(anyLeftover());
}

TEST(TextureFill, NoneIsWhiteWithTheFourthByteSet)
{
    makeStripeTexture();  // red texels carry a fourth byte of 0 that must go
    makeWhiteTexture();
    EXPECT_TRUE(std::all_of(std::begin(textureImage), std::end(textureImage), [](uint32_t t) { return t == white; }));
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

TEST(TextureScroll, MatchesElementByElementCopies)
{
    Random rnd(7003);
    std::vector<uint32_t> want(mapCells);
    // The multiplier is odd, so the products stay distinct modulo 2^32 and a misplaced texel
    // cannot pass for the right one.
    for (uint32_t i = 0; i < uint32_t(mapCells); ++i)
        want[i] = i * 2654435761u;
    std::memcpy(textureImage, want.data(), sizeof(uint32_t) * mapCells);
    const int steps[][2] = {{0, 0}, {3, 0}, {-3, 0}, {0, 5}, {0, -5}, {7, -2}, {-511, 1}, {1, 511}, {-1, -1}};
    // Neither image is refilled between steps, so a later comparison also depends on the earlier
    // scrolls.
    for (const auto& s : steps) {
        reference::scroll(want, s[0], s[1]);
        scrollTexture(s[0], s[1]);
        ASSERT_EQ(0, std::memcmp(want.data(), textureImage, sizeof(uint32_t) * mapCells)) << s[0] << "," << s[1];
    }
    for (int k = 0; k < 20; ++k) {
        const int dx = rnd.integer(-40, 40), dy = rnd.integer(-40, 40);
        reference::scroll(want, dx, dy);
        scrollTexture(dx, dy);
        ASSERT_EQ(0, std::memcmp(want.data(), textureImage, sizeof(uint32_t) * mapCells)) << dx << "," << dy;
    }
    // textureImage outlives the test, so the scrambled texels are replaced with a regular fill.
    makeStripeTexture();
}


}  // namespace
