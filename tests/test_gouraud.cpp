// Gouraud shading: the reciprocal-form colour walk, its clamping, the span's left
// clip, and the two sources of vertex colour (light map, spot light).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/view.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "pipeline/vertex_lighting.h"
#include "raster/internal/gouraud.h"
#include "support/canvas.h"
#include "support/corners.h"

namespace {

constexpr uint32_t sentinel = 0xDEADBEEF;
constexpr int32_t farDepth = 0x13880000;

struct Buffers : support::Canvas {
    Buffers(int w, int h) : Canvas(w, h, sentinel, farDepth) {}
    // One channel (byte 0 blue, 2 red) of every pixel as a number, '.' where untouched.
    std::string channel(int byte) const
    {
        std::string s;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t v = at(x, y);
                char cell[8];
                if (v == sentinel)
                    std::snprintf(cell, sizeof cell, "   .");
                else
                    std::snprintf(cell, sizeof cell, "%4u", unsigned(v >> (8 * byte) & 0xFF));
                s += cell;
            }
            s += '\n';
        }
        return s;
    }
};

TriangleVertex corner(int x, int y, int depth, uint16_t blue, uint16_t green, uint16_t red)
{
    return support::colourCorner(x, y, depth, blue, green, red);
}

// Rows of numbers, '.' for untouched, as Buffers::channel prints them.
std::string rows(std::initializer_list<std::initializer_list<int>> table, int width)
{
    std::string s;
    for (const auto& row : table) {
        int x = 0;
        for (int v : row) {
            char cell[8];
            std::snprintf(cell, sizeof cell, "%4d", v);
            s += cell;
            ++x;
        }
        for (; x < width; ++x)
            s += "   .";
        s += '\n';
    }
    return s;
}

}  // namespace

TEST(GouraudTriangle, BlackBlueRedCornersGiveTheWorkedExample)
{
    Buffers b(9, 9);
    DrawGouraudTriangle(corner(0, 0, 10, 0, 0, 0), corner(8, 0, 10, 240, 0, 0), corner(0, 8, 10, 0, 0, 160), b.band(0, 9));
    // Rows 2 to 6 follow from the same reciprocal steps: 7679 or 7680 per pixel.
    EXPECT_EQ(b.channel(0), rows({{0, 30, 60, 90, 120, 150, 180, 210},
                                  {0, 29, 59, 89, 119, 149, 179},
                                  {0, 29, 59, 89, 119, 149},
                                  {0, 29, 59, 89, 119},
                                  {0, 30, 60, 90},
                                  {0, 29, 59},
                                  {0, 30},
                                  {0},
                                  {}},
                                 9));
    EXPECT_EQ(b.channel(2), rows({{0, 0, 0, 0, 0, 0, 0, 0},
                                  {20, 20, 20, 20, 20, 20, 20},
                                  {40, 40, 40, 40, 40, 40},
                                  {60, 60, 60, 60, 60},
                                  {80, 80, 80, 80},
                                  {100, 100, 100},
                                  {120, 120},
                                  {140},
                                  {}},
                                 9));
    for (size_t i = 0; i < b.frame.size(); ++i) {
        if (b.frame[i] != sentinel) {
            EXPECT_EQ(b.depth[i], 2560) << "element " << i;
            EXPECT_EQ(b.frame[i] >> 8 & 0xFF, 0u) << "green of element " << i;
        } else {
            EXPECT_EQ(b.depth[i], farDepth) << "element " << i;
        }
    }
}

TEST(GouraudTriangle, FallingChannelStopsAtZeroInsteadOfWrapping)
{
    // Blue falls from 1 to 0 over 100 rows; the steps round down (-3 instead of
    // -2.56 per row), so the edges pass below 0 from row 86 on.
    Buffers b(9, 100);
    DrawGouraudTriangle(corner(0, 0, 10, 1, 0, 0), corner(8, 0, 10, 1, 0, 0), corner(8, 100, 10, 0, 0, 0), b.band(0, 100));
    EXPECT_EQ(b.at(0, 0), 0x00000001u);
    EXPECT_EQ(b.at(7, 85), 0x00000000u);
    EXPECT_EQ(b.at(7, 99), 0x00000000u);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 9; ++x) {
            const uint32_t v = b.at(x, y);
            if (v != sentinel) {
                ASSERT_LE(v, 1u) << "pixel (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(GouraudTriangle, EqualCornerColoursFillUniformly)
{
    Buffers b(8, 8);
    DrawGouraudTriangle(corner(7, 0, 3, 17, 99, 201), corner(0, 7, 3, 17, 99, 201), corner(1, 2, 3, 17, 99, 201), b.band(0, 8));
    int written = 0;
    for (uint32_t v : b.frame)
        if (v != sentinel) {
            ++written;
            EXPECT_EQ(v, 0x00C96311u);
        }
    EXPECT_GT(written, 10);
}

TEST(GouraudSpan, LeftClipMovesTheColourByWholeUnits)
{
    // Blue 0 at x = -3 to 70 at x = 5: 8.75 per pixel (2240 in 8.8). Clipping three
    // pixels adds 26 (26.25 rounded down) and restarts the accumulator there.
    Buffers b(8, 2);
    GouraudSpanEnd left{-3, {0, 0, 0}, 10 * 256};
    GouraudSpanEnd right{5, {70, 0, 0}, 18 * 256};
    DrawGouraudSpan(1, right, left, b.band(0, 2));
    EXPECT_EQ(b.channel(0), rows({{}, {26, 34, 43, 52, 61}}, 8));
    // Depth moves by exactly 3 steps of 256: 13 x 256 at column 0.
    EXPECT_EQ(b.depth[8 + 0], 13 * 256);
    EXPECT_EQ(b.depth[8 + 4], 17 * 256);
}

namespace {

class VertexColourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedLight = lights[0];
        savedSpot = view.spotPosition;
        // Light 0 as the program starts.
        lights[0].diffuse[0] = 51, lights[0].diffuse[1] = 71, lights[0].diffuse[2] = 11;
        lights[0].ambient[0] = 15, lights[0].ambient[1] = 99, lights[0].ambient[2] = 17;
        lights[0].specular[0] = 255, lights[0].specular[1] = 255, lights[0].specular[2] = 5;
    }
    void TearDown() override
    {
        lights[0] = savedLight;
        view.spotPosition = savedSpot;
    }
    Light savedLight{};
    Vec3 savedSpot{};
};

}  // namespace

TEST_F(VertexColourTest, SpotLightColoursFromTheFacingOfTheNormal)
{
    // A spot straight in front of the vertex: the light direction is exactly (0, 0, -1).
    view.spotPosition = Vec3{0, 0, -1024};
    struct Case { Vec3 n; uint16_t blue, green, red; const char* what; };
    const Case cases[] = {
        {{0, 0, -1}, 33, 255, 255, "d = 1: the three triples summed, clamped"},
        {{0, 0, 1}, 11, 51, 71, "d = 0 (facing away): diffuse alone"},
        {{1, 0, 0}, 11, 51, 71, "d = 0 (edge-on)"},
        // d = 0.5: 19.5, 58.5 and 120.5 round to even.
        {{0.8660254f, 0, -0.5f}, 20, 58, 120, "d = 0.5"},
    };
    for (const Case& c : cases) {
        uint16_t out[3] = {999, 999, 999};
        spotLightVertexColour(Vec3{0, 0, 0}, c.n, out);
        EXPECT_EQ(out[0], c.blue) << c.what;
        EXPECT_EQ(out[1], c.green) << c.what;
        EXPECT_EQ(out[2], c.red) << c.what;
    }
}

TEST_F(VertexColourTest, SpotLightAtItsStartPositionAndOnTheVertexItself)
{
    // A normal pointing at the spot from (100, 50, 20).
    const Vec3 p{100, 50, 20};
    const double dx = -500.0 - p.x, dy = -500.0 - p.y, dz = -900.0 - p.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    uint16_t out[3] = {};
    spotLightVertexColour(p, Vec3{float(dx / len), float(dy / len), float(dz / len)}, out);
    EXPECT_EQ(out[0], 33);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);
    // No direction to a spot the vertex sits on: treated as facing away.
    spotLightVertexColour(Vec3{-500, -500, -900}, Vec3{0, 0, -1}, out);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 51);
    EXPECT_EQ(out[2], 71);
}

// The colours of a run of vertices, several side by side, against each vertex's
// single form: normals unit, overlong, at the light map's half-way columns,
// not finite; positions around the spot and on it; a specular part of 0, which
// a normal long enough turns into 0 times infinity; counts that leave a tail.
TEST_F(VertexColourTest, RunsOfVerticesAreEachOnItsOwn)
{
    std::vector<uint32_t> saved(lightMap, lightMap + mapCells);
    std::mt19937 random(11);
    for (int i = 0; i < mapCells; ++i)
        lightMap[i] = random() & 0xFFFFFF;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), position(-600.0f, 600.0f);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // 255 n + 255 a hair from k + 0.5, on either side and on it.
    const auto halfWay = [&](int step) {
        const float x = float((double(random() % 510) + 0.5 - 255.0) / 255.0);
        return step == 0 ? x : std::nextafter(x, step > 0 ? 2.0f : -2.0f);
    };
    lights[0].specular[1] = 0;
    view.spotPosition = Vec3{-500, -500, -900};
    std::vector<Vec3> n(5003), p(n.size());
    for (size_t i = 0; i < n.size(); ++i) {
        Vec3 u{unit(random), unit(random), unit(random)};
        vec3Normalize(u);
        p[i] = Vec3{position(random), position(random), position(random)};
        switch (i % 9) {
        case 0: n[i] = Vec3{halfWay(int(i % 3) - 1), halfWay(int(i / 3 % 3) - 1), -0.5f}; break;
        case 1: n[i] = Vec3{u.x * 40.0f, u.y * 40.0f, u.z * 40.0f}; break;  // d past 16: d^32 is infinite
        case 2: n[i] = Vec3{i % 2 ? inf : -inf, nan, u.z}; break;
        case 3: n[i] = Vec3{-0.0f, 0.0f, -0.0f}; p[i] = view.spotPosition; break;
        case 4: n[i] = Vec3{3.0f, -3.0f, u.z}; break;
        default: n[i] = u; break;
        }
        if (i % 9 == 1) {
            // Facing the spot, so that d is large.
            Vec3 toSpot = vec3Sub(view.spotPosition, p[i]);
            vec3Normalize(toSpot);
            n[i] = Vec3{toSpot.x * 40.0f, toSpot.y * 40.0f, toSpot.z * 40.0f};
        }
    }
    for (uint32_t count : {0u, 1u, 3u, 5u, uint32_t(n.size())}) {
        std::vector<std::array<uint16_t, 3>> spot(count + 1, {999, 999, 999}), map(count + 1, {999, 999, 999});
        spotLightVertexColours(p.data(), n.data(), count, reinterpret_cast<uint16_t(*)[3]>(spot.data()));
        lightMapVertexColours(n.data(), count, reinterpret_cast<uint16_t(*)[3]>(map.data()));
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t want[3];
            spotLightVertexColour(p[i], n[i], want);
            ASSERT_TRUE(std::equal(want, want + 3, spot[i].begin()))
                << "spot, vertex " << i << " normal (" << n[i].x << ", " << n[i].y << ", " << n[i].z << "): " << spot[i][0]
                << " " << spot[i][1] << " " << spot[i][2] << " against " << want[0] << " " << want[1] << " " << want[2];
            lightMapVertexColour(n[i], want);
            ASSERT_TRUE(std::equal(want, want + 3, map[i].begin()))
                << "light map, vertex " << i << " normal (" << n[i].x << ", " << n[i].y << ", " << n[i].z << ")";
        }
        if (count > 1) {
            // Vertex 1 faces the spot with d = 40: green and blue are held at
            // 255, red (specular 0) is 0 x infinity, which rounds to 0.
            EXPECT_EQ(spot[1][0], 255);
            EXPECT_EQ(spot[1][1], 255);
            EXPECT_EQ(spot[1][2], 0);
        }
        EXPECT_EQ(spot[count][0], 999);  // nothing past the end
        EXPECT_EQ(map[count][0], 999);
    }
    std::copy(saved.begin(), saved.end(), lightMap);
}

TEST(LightMapVertexColour, ColumnFromNxRowFromNy)
{
    std::vector<uint32_t> saved(lightMap, lightMap + mapCells);
    lightMap[255 * 512 + 255] = 0x77ABCDEFu;
    lightMap[0 * 512 + 510] = 0x00102030u;
    lightMap[510 * 512 + 0] = 0x00405060u;
    lightMap[255 * 512 + 511] = 0x00708090u;
    lightMap[0] = 0x00A0B0C0u;
    struct Case { Vec3 n; uint32_t cell; const char* what; };
    const Case cases[] = {
        {{0, 0, -1}, 0x77ABCDEFu, "normal along z: row 255, column 255"},
        {{1, -1, 0}, 0x00102030u, "row 0, column 510"},
        {{-1, 1, 0}, 0x00405060u, "row 510, column 0"},
        {{3, 0, 0}, 0x00708090u, "overlong normal: column held at 511"},
        {{NAN, NAN, NAN}, 0x00A0B0C0u, "no normal: cell 0, not outside the map"},
    };
    for (const Case& c : cases) {
        uint16_t out[3] = {999, 999, 999};
        lightMapVertexColour(c.n, out);
        EXPECT_EQ(out[0], c.cell & 0xFF) << c.what;
        EXPECT_EQ(out[1], c.cell >> 8 & 0xFF) << c.what;
        EXPECT_EQ(out[2], c.cell >> 16 & 0xFF) << c.what;
    }
    std::copy(saved.begin(), saved.end(), lightMap);
}
