// The bump map: both fill sources, the in-place smoothing with its linear wrap,
// and the button that chooses the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "maps/bump_map.h"
#include "shell/startup.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "support/compare.h"

namespace {

class BumpMapTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }
    std::vector<uint8_t> heights = std::vector<uint8_t>(mapCells, 0);
};

TEST_F(BumpMapTest, UniformTextureGivesUniformMapBeforeAndAfterSmoothing)
{
    struct Case {
        uint32_t texel;
        uint8_t height;
    } const cases[] = {
        {0xFFFFFFFFu, 255},
        {0x001F140Au, 20},  // (10 + 20 + 31) div 3, rounded down
        {0xFF001F14u, 17},  // fourth byte ignored: (20 + 31 + 0) div 3
        {0x00000000u, 0},
    };
    buttonTable[btnBumps].state = 1;  // "tex "
    for (const Case& c : cases) {
        std::fill(textureImage, textureImage + mapCells, c.texel);
        fillBumpsFromTexture(heights.data(), textureImage);
        EXPECT_TRUE(std::all_of(heights.begin(), heights.end(), [&](uint8_t h) { return h == c.height; }))
            << std::hex << c.texel;
        buildBumpMap(bumpsFromTexture());
        EXPECT_TRUE(std::all_of(bumpMap, bumpMap + mapCells, [&](uint8_t h) { return h == c.height; }))
            << std::hex << c.texel;
    }
}

TEST_F(BumpMapTest, StripesGive255UnderWhiteAnd85UnderRed)
{
    makeStripeTexture();
    fillBumpsFromTexture(heights.data(), textureImage);
    const struct {
        int row, column;
        uint8_t height;
    } cells[] = {{0, 0, 255}, {0, 15, 255}, {0, 16, 85}, {0, 31, 85}, {0, 32, 255}, {300, 511, 85}, {511, 480, 255}};
    for (const auto& c : cells)
        EXPECT_EQ(heights[size_t(c.row) * mapSize + c.column], c.height) << c.row << ", " << c.column;
}

// One pass over a single raised cell (the last one): cells are computed in index
// order from neighbours already updated, wrapping through the linear index, and
// a cell's own height never enters.
TEST_F(BumpMapTest, OneSmoothingPassWorksInPlaceAndWraps)
{
    heights[mapCells - 1] = 252;
    smoothBumpsPass(heights.data());
    const struct {
        int index;
        uint8_t height;
    } cells[] = {
        {0, 63},            // left neighbour is the last cell: 252 / 4
        {1, 15},            // from cell 0's new 63, not its old 0
        {2, 3},
        {3, 0},
        {511, 63},          // its upper neighbour (index -1) wraps to the last cell
        {512, 31},          // (63 + 63) / 4: left (511) and upper (0) both new
        {513, 11},          // (31 + 15) / 4
        {mapCells - 2, 63},
        {mapCells - 513, 63},  // lower neighbour is the raised cell
        {mapCells - 1, 63}, // (63 + 63 + 63 + 63) / 4: its own 252 is gone
    };
    for (const auto& c : cells)
        EXPECT_EQ(int(heights[size_t(c.index)]), int(c.height)) << "cell " << c.index;
}

TEST_F(BumpMapTest, SmoothingStaysWithinTheUnsmoothedRange)
{
    // A test-local generator, so the bound does not depend on the program's.
    uint32_t state = 12345;
    for (uint8_t& h : heights) {
        state = state * 1103515245u + 12345u;
        h = uint8_t(30 + (state >> 16) % 200);  // 30..229
    }
    smoothBumps(heights.data());
    const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
    EXPECT_GE(*lo, 30);
    EXPECT_LE(*hi, 229);
    EXPECT_GT(*hi, *lo);  // smoothed, not flattened
}

TEST_F(BumpMapTest, RandomSourceContinuesTheGenerator)
{
    randomSeed = 0;
    fillBumpsRandom(heights.data());
    // Seeds 0x1249, 0x3492, 0x58DB scaled to 0..254.
    EXPECT_EQ(heights[0], 18);
    EXPECT_EQ(heights[1], 52);
    EXPECT_EQ(heights[2], 88);
    EXPECT_TRUE(std::all_of(heights.begin(), heights.end(), [](uint8_t h) { return h <= 254; }));

    // "rand" is the initial state; a second build draws on from where the first stopped.
    randomSeed = 0;
    buildBumpMap(bumpsFromTexture());
    const std::vector<uint8_t> first(bumpMap, bumpMap + mapCells);
    buildBumpMap(bumpsFromTexture());
    EXPECT_FALSE(std::equal(first.begin(), first.end(), bumpMap));
    EXPECT_TRUE(std::all_of(bumpMap, bumpMap + mapCells, [](uint8_t h) { return h <= 254; }));
}

}  // namespace

// ---------------------------------------------------------------------------
// Against the slow references of support/, bit for bit.

namespace {

using namespace support;

// Four passes in place, each cell in memory order becoming the mean of its four
// neighbours as they stand (wrapping around the map).
void refSmooth(std::vector<uint8_t>& m)
{
    for (int pass = 0; pass < 4; ++pass)
        for (int i = 0; i < 262144; ++i) {
            const auto hgt = [&](int j) { return int(m[size_t(((j % 262144) + 262144) % 262144)]); };
            m[size_t(i)] = uint8_t((hgt(i - 1) + hgt(i + 1) + hgt(i - 512) + hgt(i + 512)) / 4);
        }
}

TEST(BumpMapSources, BothSourcesThenFourInPlacePasses)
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
        expected[size_t(i)] = uint8_t(((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3);
    }
    refSmooth(expected);
    buildBumpMap(bumpsFromTexture());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bumpMap)) << "texture source";
    // "rand": the generator continues from where it stands, one draw of 0..255
    // per cell in memory order (the generator's own tests pin its values).
    buttonTable[btnBumps].state = 0;
    randomSeed = 0x4321;
    for (int i = 0; i < mapCells; ++i)
        expected[size_t(i)] = uint8_t(randomInRange(0, 255));
    const uint16_t seedAfter = randomSeed;
    refSmooth(expected);
    randomSeed = 0x4321;
    buildBumpMap(bumpsFromTexture());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bumpMap)) << "random source";
    EXPECT_EQ(randomSeed, seedAfter);
    std::copy(saved.begin(), saved.end(), textureImage);
    resetButtons();
    resetLights();
}

}  // namespace
