// The random generator's exact recurrence, its ranges, reseeding, the random
// lights drawn from a known seed, and the normalisation of both light sets.
#include <gtest/gtest.h>

#include <cmath>

#include "maps/light_sources.h"
#include "platform/platform.h"
#include "support/canvas.h"
#include "support/compare.h"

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

// ---------------------------------------------------------------------------
// Against the slow references of support/ and worked values.

namespace {

using namespace support;

// seed' = (seed + 0x9248) rotated right by 3 in 16 bits; the result is the high
// half of ((hi - lo) & 0xFFFF) x seed' plus lo, read as a signed 16-bit number.
TEST(RandomGenerator, WorkedDrawsAtTheWraps)
{
    const struct {
        uint16_t seed;
        int32_t lo, hi;
        int32_t result;
        uint16_t next;
    } cases[] = {
        // 0x7000 + 0x9248 wraps to 0x0248; rotated: 0x0049 = 73; 65535 x 73 >> 16 = 72;
        // 72 - 32768 = -32696.
        {0x7000, -32768, 32767, -32696, 0x0049},
        // 0xFFFF + 0x9248 = 0x9247; its low bits 111 rotate to the top: 0xF248 =
        // 62024; 10000 x 62024 >> 16 = 9464; 30000 + 9464 = 39464 reads as -26072.
        {0xFFFF, 30000, 40000, -26072, 0xF248},
        // 0x1249 + 0x9248 = 0xA491, low bits 001: 0x3492 = 13458; 800 x 13458 >> 16 = 164.
        {0x1249, 0, 800, 164, 0x3492},
        // A reversed range is taken as (hi - lo) & 0xFFFF = 65526: 65526 x 4681 >> 16 = 4680.
        {0x0000, 100, 90, 4780, 0x1249},
    };
    for (const auto& c : cases) {
        randomSeed = c.seed;
        EXPECT_EQ(randomInRange(c.lo, c.hi), c.result) << std::hex << c.seed;
        EXPECT_EQ(randomSeed, c.next) << std::hex << c.seed;
    }
    // The range only scales the draw: the seeds run the same way for any range.
    Rng rng(41);
    for (int run = 0; run < 200; ++run) {
        const uint16_t start = uint16_t(rng.next());
        std::vector<uint16_t> seeds;
        randomSeed = start;
        for (int call = 0; call < 50; ++call) {
            randomInRange(0, 2);
            seeds.push_back(randomSeed);
        }
        randomSeed = start;
        for (int call = 0; call < 50; ++call) {
            const int32_t lo = rng.range(-1000, 1000), hi = lo + rng.range(1, 3000);
            const int32_t r = randomInRange(lo, hi);
            ASSERT_EQ(randomSeed, seeds[size_t(call)]) << "run " << run << " call " << call;
            ASSERT_TRUE(lo <= r && r < hi) << lo << ".." << hi << ": " << r;
        }
    }
    resetLights();
}

// randomizeLights seeds the generator from the cycle counter's low 16 bits and
// draws, per light: x, y, z of the direction, three specular channels, one draw
// thrown away, three diffuse channels up to the specular, three ambient up to
// the diffuse. The expected lights replay that order from the same seed through
// randomInRange, whose own values the tests above pin.
TEST(RandomLights, DrawInTheirOrderFromTheCycleCounterSeed)
{
    for (uint32_t first = 0; first < 65536; first += 97) {
        platform::setFixedCycleCounter(true, 0xABCD00000000ull | first);
        randomizeLights();
        Light drawn[3];
        std::copy(lights, lights + 3, drawn);
        randomSeed = uint16_t(first);
        bool zero = false;
        Light expected[3];
        for (Light& l : expected) {
            l.direction.x = float(randomInRange(0, 800) - 400) / 400.0f;
            l.direction.y = float(randomInRange(0, 800) - 400) / 400.0f;
            l.direction.z = -float(randomInRange(0, 1000)) / 500.0f;
            zero = zero || (l.direction.x == 0 && l.direction.y == 0 && l.direction.z == 0);
            for (int k = 0; k < 3; ++k)
                l.specular[k] = uint16_t(randomInRange(220, 255) & 0xFF);
            randomInRange(220, 255);
            for (int k = 0; k < 3; ++k)
                l.diffuse[k] = uint16_t(randomInRange(100, l.specular[k]) & 0xFF);
            for (int k = 0; k < 3; ++k)
                l.ambient[k] = uint16_t(randomInRange(1, l.diffuse[k]) & 0xFF);
        }
        if (zero)
            continue;  // a zero direction may be drawn again
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(floatBits(drawn[i].direction.x), floatBits(expected[i].direction.x)) << first << " light " << i;
            ASSERT_EQ(floatBits(drawn[i].direction.y), floatBits(expected[i].direction.y)) << first << " light " << i;
            ASSERT_EQ(floatBits(drawn[i].direction.z), floatBits(expected[i].direction.z)) << first << " light " << i;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(drawn[i].specular[k], expected[i].specular[k]) << first << " light " << i << " channel " << k;
                ASSERT_EQ(drawn[i].diffuse[k], expected[i].diffuse[k]) << first << " light " << i << " channel " << k;
                ASSERT_EQ(drawn[i].ambient[k], expected[i].ambient[k]) << first << " light " << i << " channel " << k;
            }
        }
    }
    platform::setFixedCycleCounter(false, 0);
    resetLights();
}


}  // namespace
