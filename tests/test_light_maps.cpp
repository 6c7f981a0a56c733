// The two light maps: lightColour's end points and ties, the centre cells and
// the row/column symmetry with the initial lights, the head-on light, the mirrored
// corners, the environment discs' core, fall-off and square bound.
#include <gtest/gtest.h>

#include <algorithm>

#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "platform/platform.h"
#include "support/compare.h"

namespace {

constexpr uint32_t sentinel = 0x5A5A5A5A;

uint32_t cell(const uint32_t* map, int row, int column) { return map[row * mapSize + column]; }

class LightMapsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLights();
        std::fill(std::begin(lightMap), std::end(lightMap), sentinel);
        std::fill(std::begin(environmentMap), std::end(environmentMap), sentinel);
    }
    void TearDown() override { resetLights(); }

    // Every light with light 0's colours, pointing along d.
    static void setAllLights(Vec3 d)
    {
        for (Light& l : lights) {
            l = lights[0];
            l.direction = d;
        }
    }
};

}  // namespace

TEST_F(LightMapsTest, LightColourEndPointsAndTies)
{
    struct Case {
        const char* name;
        Light light;
        double t;
        uint16_t b, g, r;
    };
    const Light l0 = lights[0];  // ambient 15 99 17, diffuse 51 71 11, specular 255 255 5
    const Light l2 = lights[2];
    const Case cases[] = {
        {"t 1 gives the specular colour", l0, 1.0, 255, 255, 5},
        {"t 1, light 2", l2, 1.0, 25, 255, 255},
        {"t 0: ambient x specular / sum", l0, 0.0, 12, 59, 3},  // 11.92, 59.4, 2.58
        {"t 0.5, p = 1/256", l0, 0.5, 33, 81, 3},               // 32.96, 81.30, 3.41
        {"ties to even: 0.5, 1.5, 2.5", Light{{0, 0, -1}, {0, 0, 0, 0}, {1, 3, 5, 0}, {1, 3, 5, 0}}, 0.0, 0, 2, 2},
    };
    for (const Case& c : cases) {
        uint16_t out[3] = {999, 999, 999};
        lightColour(c.t, c.light, out);
        EXPECT_EQ(out[0], c.b) << c.name;
        EXPECT_EQ(out[1], c.g) << c.name;
        EXPECT_EQ(out[2], c.r) << c.name;
    }
}

TEST_F(LightMapsTest, CentreCellsWithTheInitialLights)
{
    normalizeLightDirections();
    buildEnvironmentMap();
    buildLightMap();
    // Light 0's core: blue 255, green 255; red from light 2's dimmed disc (55).
    EXPECT_EQ(cell(environmentMap, 256, 256), 0xFF37FFFFu);
    // Light 0 is head-on here and adds nothing: light 1 gives blue 52 and green 130,
    // light 2 red 95 (t = 0.8165 for both).
    EXPECT_EQ(cell(lightMap, 256, 256), 0x005F8234u);
}

TEST_F(LightMapsTest, InitialLightsGiveMapsSymmetricUnderRowColumnSwap)
{
    normalizeLightDirections();
    buildEnvironmentMap();
    buildLightMap();
    int asymmetric = 0;
    for (int r = 0; r < mapSize; ++r)
        for (int q = r + 1; q < mapSize; ++q)
            asymmetric += (cell(lightMap, r, q) != cell(lightMap, q, r)) + (cell(environmentMap, r, q) != cell(environmentMap, q, r));
    EXPECT_EQ(asymmetric, 0);
    // Not trivially symmetric: the maps vary along the diagonal direction.
    EXPECT_NE(cell(lightMap, 100, 300), cell(lightMap, 300, 300));
}

TEST_F(LightMapsTest, EveryCellIsWrittenWithItsFourthByte)
{
    normalizeLightDirections();
    buildEnvironmentMap();
    buildLightMap();
    int lightWrong = 0, environmentWrong = 0;
    for (int i = 0; i < mapCells; ++i) {
        lightWrong += (lightMap[i] >> 24) != 0;
        environmentWrong += (environmentMap[i] >> 24) != 0xFF;
    }
    EXPECT_EQ(lightWrong, 0);
    EXPECT_EQ(environmentWrong, 0);
}

TEST_F(LightMapsTest, LightMapHeadOnLightAndMirroredCorners)
{
    // Light 0 towards the viewer; lights 1 and 2 behind every cell (t = z <= 0).
    lights[1] = lights[0];
    lights[2] = lights[0];
    lights[1].direction = lights[2].direction = Vec3{0, 0, 1};
    buildLightMap();
    // Head-on (t = 1) adds nothing, so the centre is black.
    EXPECT_EQ(cell(lightMap, 256, 256), 0x00000000u);
    // One column over, t = 0.9999924: the specular colour 255, 255, 5.
    EXPECT_EQ(cell(lightMap, 256, 257), 0x0005FFFFu);
    // Corner cell x = -0.5, y = -1 mirrors to z = -0.5, so t = 0.5: 33, 81, 3.
    EXPECT_EQ(cell(lightMap, 0, 128), 0x00035121u);
    // Corner x = y = -1: z = -1 and t = 1 again.
    EXPECT_EQ(cell(lightMap, 0, 0), 0x00000000u);
}

TEST_F(LightMapsTest, LightsBehindEveryCellGiveABlackLightMap)
{
    setAllLights(Vec3{0, 0, 1});
    buildLightMap();
    EXPECT_EQ(std::count(std::begin(lightMap), std::end(lightMap), 0u), mapCells);
}

TEST_F(LightMapsTest, EnvironmentDiscCoreFallOffAndDimmedSquare)
{
    setAllLights(Vec3{0, 0, -1});
    buildEnvironmentMap();
    // Distance 12: t = 244 x K / 256 > 1, the full specular colour.
    EXPECT_EQ(cell(environmentMap, 256, 268), 0xFF05FFFFu);
    EXPECT_EQ(cell(environmentMap, 244, 256), 0xFF05FFFFu);
    // Distance 13: t = 0.99668, blue 249.55 and green 250.84 round up, red 4.97.
    EXPECT_EQ(cell(environmentMap, 256, 269), 0xFF05FBFAu);
    // Beyond distance 256 inside the square: the t = 0 colour 12, 59, 3.
    EXPECT_EQ(cell(environmentMap, 456, 456), 0xFF033B0Cu);
    EXPECT_EQ(cell(environmentMap, 0, 0), 0xFF033B0Cu);
}

TEST_F(LightMapsTest, EnvironmentSquareBoundCountsAt256)
{
    // Centres on column 384: column 128 is 256 away (counts), column 127 is 257 away.
    setAllLights(Vec3{0.5f, 0, -0.8660254f});
    buildEnvironmentMap();
    EXPECT_EQ(cell(environmentMap, 256, 128), 0xFF033B0Cu);
    EXPECT_EQ(cell(environmentMap, 256, 127), 0xFF000000u);
    EXPECT_EQ(cell(environmentMap, 256, 0), 0xFF000000u);
    EXPECT_EQ(cell(environmentMap, 256, 384), 0xFF05FFFFu);
}

// ---------------------------------------------------------------------------
// Against the slow references of support/ and worked values.

namespace {

using namespace support;

// The colours come from lightColour (its worked values are above); the cells'
// geometry is walked here one cell at a time. Light map: the sphere point
// ((q - 256) / 256, (r - 256) / 256, -sqrt|1 - x^2 - y^2|), lit where 0 < t < 1.
uint32_t refLightMapCell(int r, int q)
{
    const double x = (q - 256) / 256.0, y = (r - 256) / 256.0;
    const float fx = float(x), fy = float(y), fz = float(-std::sqrt(std::fabs(x * x + y * y - 1)));
    uint16_t acc[3] = {0, 0, 0};
    for (const Light& l : lights) {
        const float t = (l.direction.x * fx + l.direction.y * fy) + l.direction.z * fz;
        if (t > 0 && t < 1) {
            uint16_t c[3];
            lightColour(t, l, c);
            for (int k = 0; k < 3; ++k)
                acc[k] = std::max(acc[k], c[k]);
        }
    }
    return uint32_t(acc[0]) | uint32_t(acc[1]) << 8 | uint32_t(acc[2]) << 16;
}

// Environment map: a disc of radius 256 around each light's point, t falling
// from 1.05 at the centre (capped at 1) to 0 at the edge.
uint32_t refEnvironmentCell(int r, int q)
{
    uint16_t acc[3] = {0, 0, 0};
    for (const Light& l : lights) {
        const int a = int(std::nearbyint(double(q - 256) - 256.0 * double(l.direction.x)));
        const int b = int(std::nearbyint(double(r - 256) - 256.0 * double(l.direction.y)));
        if (a < -256 || b < -256 || a > 256 || b > 256)
            continue;
        const double dist = std::sqrt(double(a * a + b * b));
        double t = (256 - dist) * double(1.0499999523162842) / 256;
        if (t >= 1)
            t = 1;
        if (t <= 0)
            t = 0;
        uint16_t c[3];
        lightColour(t, l, c);
        for (int k = 0; k < 3; ++k)
            acc[k] = std::max(acc[k], c[k]);
    }
    return uint32_t(acc[0]) | uint32_t(acc[1]) << 8 | uint32_t(acc[2]) << 16 | 0xFF000000u;
}

TEST(LightMapCells, EveryCellOfBothMapsForStartAndRandomLights)
{
    for (int set = 0; set < 3; ++set) {
        resetLights();
        if (set > 0) {
            platform::setFixedCycleCounter(true, uint64_t(set) * 4099);
            randomizeLights();
            platform::setFixedCycleCounter(false, 0);
        }
        normalizeLightDirections();
        buildLightMap();
        buildEnvironmentMap();
        int lit = 0;
        for (int r = 0; r < 512; ++r)
            for (int q = 0; q < 512; ++q) {
                const uint32_t l = refLightMapCell(r, q), e = refEnvironmentCell(r, q);
                lit += l != 0;
                ASSERT_EQ(lightMap[r * 512 + q], l) << "light map, set " << set << " row " << r << " column " << q;
                ASSERT_EQ(environmentMap[r * 512 + q], e) << "environment map, set " << set << " row " << r << " column " << q;
            }
        EXPECT_GT(lit, 1000) << "set " << set;
    }
    // The environment centre with the start lights.
    resetLights();
    normalizeLightDirections();
    buildEnvironmentMap();
    EXPECT_EQ(environmentMap[256 * 512 + 256], 255u | 255u << 8 | 55u << 16 | 0xFF000000u);
    resetLights();
}

// For any colours: t = 1 gives the specular colour exactly, and the colour never
// falls as t rises from 0 to 1 (every term's weight is at least 0).
TEST(LightMapCells, LightColourIsSpecularAtOneAndRisesWithT)
{
    resetLights();
    Rng rng(51);
    for (int i = 0; i < 2000; ++i) {
        Light l = lights[i % 3];
        for (int k = 0; k < 3; ++k) {
            l.specular[k] = uint16_t(rng.range(1, 255));
            l.diffuse[k] = uint16_t(rng.range(0, 255));
            l.ambient[k] = uint16_t(rng.range(0, 255));
        }
        uint16_t previous[3] = {0, 0, 0};
        for (int step = 0; step <= 8; ++step) {
            uint16_t c[3];
            lightColour(step / 8.0, l, c);
            for (int k = 0; k < 3; ++k) {
                ASSERT_GE(c[k], previous[k]) << "t " << step / 8.0 << " channel " << k;
                previous[k] = c[k];
            }
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(previous[k], l.specular[k]);
    }
}


}  // namespace
