// The random generator's exact recurrence, its range rules, reseeding, the random
// lights drawn from a known seed, and the normalisation of both light sets.
#include <gtest/gtest.h>

#include <cmath>

#include "maps/light_sources.h"
#include "platform/platform.h"

namespace {
class LightsTest : public ::testing::Test {
protected:
    void SetUp() override { resetLights(); }
    void TearDown() override
    {
        platform::setFixedCycleCounter(false, 0);
        resetLights();
    }
};
}  // namespace

TEST_F(LightsTest, SequencesFromSeedZero)
{
    randomSeed = 0;
    const int32_t expected800[] = {57, 164, 277, 391, 406};
    const uint16_t seeds[] = {0x1249, 0x3492, 0x58DB, 0x7D64};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(randomInRange(0, 800), expected800[i]) << "call " << i;
        if (i < 4) {
            EXPECT_EQ(randomSeed, seeds[i]) << "call " << i;
        }
    }
    randomSeed = 0;
    const int32_t expectedSigned[] = {-858, -590, -306, -21};
    for (int32_t e : expectedSigned)
        EXPECT_EQ(randomInRange(-1000, 1000), e);
}

TEST_F(LightsTest, OrbitOfZeroIsACycleOf63331States)
{
    randomSeed = 0;
    int steps = 0;
    do {
        randomInRange(0, 2);
        ++steps;
    } while (randomSeed != 0 && steps <= 65536);
    EXPECT_EQ(steps, 63331);
}

TEST_F(LightsTest, ResultsStayBelowHi)
{
    struct Case {
        int32_t lo, hi;
    };
    // Over more than a whole cycle of the generator.
    const Case cases[] = {{0, 255}, {-32768, 32767}, {220, 255}, {-1000, 1000}};
    for (const Case& c : cases) {
        randomSeed = 0;
        int32_t low = INT32_MAX, high = INT32_MIN;
        for (int i = 0; i < 65536; ++i) {
            const int32_t r = randomInRange(c.lo, c.hi);
            low = std::min(low, r);
            high = std::max(high, r);
        }
        EXPECT_GE(low, c.lo) << c.lo << ".." << c.hi;
        EXPECT_LE(high, c.hi - 1) << c.lo << ".." << c.hi;
    }
    // A range of one value always gives lo, also where lo + 1 wraps in 16 bits.
    for (int32_t lo : {-1000, 0, 7, 254, 32766, 32767}) {
        randomSeed = 0x4321;
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(randomInRange(lo, lo + 1), int16_t(lo)) << "lo " << lo;
    }
}

TEST_F(LightsTest, ReseedKeepsTheLowSixteenBitsOfTheCounter)
{
    platform::setFixedCycleCounter(true, 0x123456789ABCDEF0ull);
    reseedRandom();
    EXPECT_EQ(randomSeed, 0xDEF0);
}

TEST_F(LightsTest, RandomLightsFromAReseedOfZero)
{
    platform::setFixedCycleCounter(true, 0);  // the first reading is 0
    randomizeLights();
    const Light& l0 = lights[0];
    EXPECT_EQ(l0.direction.x, -0.8575f);
    EXPECT_EQ(l0.direction.y, -0.59f);
    EXPECT_EQ(l0.direction.z, -0.694f);
    const uint16_t specular[] = {237, 237, 242}, diffuse[] = {125, 181, 173}, ambient[] = {95, 53, 170};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(l0.specular[k], specular[k]) << "channel " << k;
        EXPECT_EQ(l0.diffuse[k], diffuse[k]) << "channel " << k;
        EXPECT_EQ(l0.ambient[k], ambient[k]) << "channel " << k;
    }
    EXPECT_EQ(lights[1].direction.x, 0.3875f);
    EXPECT_EQ(lights[1].direction.y, 0.065f);
    EXPECT_EQ(lights[1].direction.z, -0.026f);
}

TEST_F(LightsTest, RandomColoursKeepTheirOrderAndFourthLane)
{
    for (uint64_t seed : {0ull, 1ull, 0xFFFFull, 0x8000ull, 0x5A5Aull}) {
        platform::setFixedCycleCounter(true, seed);
        randomizeLights();
        for (const Light& l : lights) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(l.ambient[k], 1);
                EXPECT_LT(l.ambient[k], l.diffuse[k]);
                EXPECT_GE(l.diffuse[k], 100);
                EXPECT_LT(l.diffuse[k], l.specular[k]);
                EXPECT_GE(l.specular[k], 220);
                EXPECT_LE(l.specular[k], 254);
            }
            EXPECT_EQ(l.specular[3], 0);
            EXPECT_EQ(l.diffuse[3], 0);
            EXPECT_EQ(l.ambient[3], 0);
            EXPECT_GE(l.direction.x, -1.0f);
            EXPECT_LE(l.direction.x, 0.9975f);
            EXPECT_GE(l.direction.z, -1.998f);
            EXPECT_LE(l.direction.z, 0.0f);
        }
    }
}

TEST_F(LightsTest, InitialTablesAndNormalisation)
{
    EXPECT_EQ(lights[0].diffuse[0], 51);
    EXPECT_EQ(lights[0].ambient[1], 99);
    EXPECT_EQ(lights[2].specular[0], 25);
    EXPECT_EQ(pixelLights[2].diffuse.z, 80.0f);
    EXPECT_EQ(lights[1].direction.x, -0.5f);

    normalizeLightDirections();
    normalizePixelLights();
    // (0.5, 0.5, 1) / sqrt(1.5) = (0.408248, 0.408248, 0.816497).
    const float a = 0.40824829f, b = 0.81649658f;
    EXPECT_EQ(lights[0].direction.z, -1.0f);
    EXPECT_NEAR(lights[1].direction.x, -a, 1e-6f);
    EXPECT_NEAR(lights[1].direction.z, -b, 1e-6f);
    EXPECT_NEAR(lights[2].direction.y, a, 1e-6f);
    for (const PixelLight& p : pixelLights) {
        EXPECT_EQ(p.direction.w, 0.0f);
        const float length = std::sqrt(p.direction.x * p.direction.x + p.direction.y * p.direction.y + p.direction.z * p.direction.z);
        EXPECT_NEAR(length, 1.0f, 1e-6f);
    }
    EXPECT_NEAR(pixelLights[2].direction.x, a, 1e-6f);
    EXPECT_EQ(pixelLights[1].specular.y, 255.0f);  // only directions change
}
