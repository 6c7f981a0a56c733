// Bump mapping (models 4 and 8): the transposed, slope-shifted environment
// lookup, black outside the map, the linear wrap of the bump neighbours, the
// texture product of model 8 and how each model steps its span values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/internal/bilinear_phong.h"
#include "raster/internal/bump.h"
#include "raster/internal/double_texture.h"
#include "raster/internal/gouraud_textured.h"
#include "support/canvas.h"
#include "support/corners.h"

namespace {

constexpr int32_t farDepth = 0x13880000;
constexpr uint32_t sentinel = 0xDEADBEEF;

int cell(int row, int column) { return row * mapSize + column; }

// Every environment cell distinct and non-zero, so a pixel names the cell it read.
std::vector<uint32_t> numberedMap()
{
    std::vector<uint32_t> m(mapCells);
    for (int i = 0; i < mapCells; ++i)
        m[size_t(i)] = 0x01000000u | uint32_t(i);
    return m;
}

struct Buffers : support::Canvas {
    Buffers() : Canvas(8, 8, sentinel, farDepth) {}
    // '#' where the pixel is `expected`, '.' where untouched, '?' otherwise.
    std::string picture(uint32_t expected) const { return Canvas::picture(expected, sentinel); }
};

// Corners (0, 0), (8, 0), (0, 8): 8 pixels in row 0 down to 1 in row 7.
const std::string halfSquare = "########\n#######.\n######..\n#####...\n####....\n###.....\n##......\n#.......\n";

TriangleVertex corner(int x, int y, int tu, int tv, int eu, int ev, int depth = 100)
{
    TriangleVertex v = support::cornerAt(x, y, depth);
    v.tex = TexCoord{int16_t(tu), int16_t(tv)};
    v.env = TexCoord{int16_t(eu), int16_t(ev)};
    return v;
}

class BumpTest : public ::testing::Test {
protected:
    std::vector<uint32_t> environment = numberedMap();
    std::vector<uint8_t> bumps = std::vector<uint8_t>(mapCells, 0);
    std::vector<uint32_t> white = std::vector<uint32_t>(mapCells, 0xFFFFFFFFu);

    void drawBump(Buffers& b, int tu, int tv, int eu, int ev)
    {
        DrawBumpTriangle(corner(0, 0, tu, tv, eu, ev), corner(8, 0, tu, tv, eu, ev), corner(0, 8, tu, tv, eu, ev),
                         environment.data(), bumps.data(), b.whole());
    }
};

TEST_F(BumpTest, EqualNeighboursShowRowEuColumnEv)
{
    for (uint8_t level : {0, 90, 255}) {
        std::fill(bumps.begin(), bumps.end(), level);
        Buffers b;
        drawBump(b, 40, 70, 200, 300);
        EXPECT_EQ(b.picture(environment[cell(200, 300)]), halfSquare) << int(level);
    }
}

// A single raised cell right of (row 100, column 100) gives a horizontal slope of
// -10, which moves the column from 300 to 290.
TEST_F(BumpTest, RaisedRightNeighbourMovesTheColumn)
{
    bumps[cell(100, 101)] = 10;
    Buffers b;
    drawBump(b, 100, 100, 200, 300);
    EXPECT_EQ(b.picture(environment[cell(200, 290)]), halfSquare);

    Buffers t;
    std::vector<uint32_t> texture = numberedMap();
    DrawBumpTextureTriangle(corner(0, 0, 100, 100, 200, 300), corner(8, 0, 100, 100, 200, 300),
                            corner(0, 8, 100, 100, 200, 300), environment.data(), bumps.data(), white.data(),
                            t.whole());
    // White texture: each byte (e x 255) >> 8 of the same environment cell.
    const uint32_t e = environment[cell(200, 290)];  // bytes 0x01, 0x90, 0x01 + fourth 0x01
    EXPECT_EQ(e, 0x01019122u);
    EXPECT_EQ(t.picture(0x00009021u), halfSquare);
}

// The pixel formula over the slope directions and the map's borders. eu selects
// the row, ev the column; a neighbour raised to `height` at (dRow, dColumn) from
// the bump cell (row 100, column 100).
TEST_F(BumpTest, SlopesShiftTheLookupAndLeavingTheMapGivesBlack)
{
    struct Case {
        int eu, ev;
        int dRow, dColumn, height;
        int row, column;  // expected cell, or -1 for black
    } const cases[] = {
        {200, 300, 0, 1, 10, 200, 290},   // right neighbour: gx = -10
        {200, 300, 0, -1, 10, 200, 310},  // left neighbour: gx = +10
        {200, 300, 1, 0, 7, 193, 300},    // lower neighbour: gy = -7
        {200, 300, -1, 0, 7, 207, 300},   // upper neighbour: gy = +7
        {200, 5, 0, 1, 10, -1, -1},       // column -5
        {200, 10, 0, 1, 10, 200, 0},      // column 0
        {200, 501, 0, -1, 10, 200, 511},  // column 511
        {200, 502, 0, -1, 10, -1, -1},    // column 512
        {3, 300, 1, 0, 4, -1, -1},        // row -1
        {3, 300, 1, 0, 3, 0, 300},        // row 0
        {508, 300, -1, 0, 3, 511, 300},   // row 511
        {508, 300, -1, 0, 4, -1, -1},     // row 512
        {511, 511, 0, 0, 0, 511, 511},
        {512, 300, 0, 0, 0, -1, -1},      // a coordinate of 512 is outside too
    };
    const int32_t tu = 100 << 8, tv = 100 << 8;
    for (const Case& c : cases) {
        std::fill(bumps.begin(), bumps.end(), 0);
        bumps[size_t(cell(100 + c.dRow, 100 + c.dColumn))] = uint8_t(c.height);
        const uint32_t expected = c.row < 0 ? 0u : environment[size_t(cell(c.row, c.column))];
        const uint32_t texel = 0x80808080u;
        const uint32_t expected8 = c.row < 0 ? 0u : ((expected & 0xFF) >> 1 | ((expected >> 8) & 0xFF) >> 1 << 8 |
                                                    ((expected >> 16) & 0xFF) >> 1 << 16 | ((expected >> 24) >> 1) << 24);
        std::vector<uint32_t> grey(mapCells, texel);
        EXPECT_EQ(bumpPixel(tu, tv, c.eu << 8, c.ev << 8, environment.data(), bumps.data()), expected)
            << c.eu << ", " << c.ev << " neighbour " << c.dRow << ", " << c.dColumn;
        EXPECT_EQ(bumpTexturePixel(tu, tv, c.eu << 8, c.ev << 8, environment.data(), bumps.data(), grey.data()), expected8)
            << c.eu << ", " << c.ev << " neighbour " << c.dRow << ", " << c.dColumn;
    }
}

// The environment coordinates are shifted as unsigned values: one that stepped
// below 0 is far outside the map whatever the slope, not row or column -1.
TEST_F(BumpTest, NegativeEnvironmentCoordinateIsBlackEvenWithACompensatingSlope)
{
    bumps[cell(100, 99)] = 10;  // gx = +10 would bring column -1 back to 9
    EXPECT_EQ(bumpPixel(100 << 8, 100 << 8, 200 << 8, -256, environment.data(), bumps.data()), 0u);
    bumps[cell(99, 100)] = 10;  // gy = +10
    EXPECT_EQ(bumpPixel(100 << 8, 100 << 8, -1, 300 << 8, environment.data(), bumps.data()), 0u);
}

TEST_F(BumpTest, BlackPixelStillTakesItsDepth)
{
    bumps[cell(100, 101)] = 10;
    for (bool textured : {false, true}) {
        Buffers b;
        const TriangleVertex v0 = corner(0, 0, 100, 100, 200, 5, 40), v1 = corner(8, 0, 100, 100, 200, 5, 40),
                             v2 = corner(0, 8, 100, 100, 200, 5, 40);
        if (textured)
            DrawBumpTextureTriangle(v0, v1, v2, environment.data(), bumps.data(), white.data(), b.whole());
        else
            DrawBumpTriangle(v0, v1, v2, environment.data(), bumps.data(), b.whole());
        EXPECT_EQ(b.picture(0u), halfSquare) << textured;
        EXPECT_EQ(b.depth[0], 40 * 256);
        EXPECT_EQ(b.depth[7 * 8], 40 * 256);
        EXPECT_EQ(b.depth[7 * 8 + 1], farDepth);
    }
}

// Neighbours wrap through the linear index of the bump map.
TEST_F(BumpTest, NeighboursWrapThroughTheLinearIndex)
{
    struct Case {
        int tu, tv;
        int raisedRow, raisedColumn;  // the wrapped neighbour, raised to 10
        int row, column;              // expected cell for eu = 200, ev = 300
    } const cases[] = {
        {0, 100, 99, 511, 200, 310},   // left of column 0: last cell of the row above
        {511, 7, 8, 0, 200, 290},      // right of column 511: first cell of the row below
        {5, 0, 511, 5, 210, 300},      // above row 0: row 511
        {5, 511, 0, 5, 190, 300},      // below row 511: row 0
        {0, 0, 511, 511, 200, 310},    // left of the first cell: the last cell
        {512, 3, 4, 1, 200, 290},      // tu = 512 is column 0 of the next row: not rejected
        {512, 511, 0, 1, 200, 290},    // and past the last row wraps to cell 0
    };
    for (const Case& c : cases) {
        std::fill(bumps.begin(), bumps.end(), 0);
        bumps[size_t(cell(c.raisedRow, c.raisedColumn))] = 10;
        EXPECT_EQ(bumpPixel(c.tu << 8, c.tv << 8, 200 << 8, 300 << 8, environment.data(), bumps.data()),
                  environment[size_t(cell(c.row, c.column))])
            << c.tu << ", " << c.tv;
    }
}

// Model 8 reads the texel under the bump cell, wrapped like the neighbours.
TEST_F(BumpTest, TextureIsReadUnderTheBumpCell)
{
    std::vector<uint32_t> texture(mapCells, 0);
    texture[cell(4, 0)] = 0xFFFFFFFFu;  // under tu = 512, tv = 3
    texture[0] = 0x00FF0000u;          // under tu = 512, tv = 511
    const uint32_t e = 0x40404040u;
    std::vector<uint32_t> flat(mapCells, e);
    EXPECT_EQ(bumpTexturePixel(512 << 8, 3 << 8, 0, 0, flat.data(), bumps.data(), texture.data()), 0x3F3F3F3Fu);
    EXPECT_EQ(bumpTexturePixel(512 << 8, 511 << 8, 0, 0, flat.data(), bumps.data(), texture.data()), 0x003F0000u);
    EXPECT_EQ(bumpTexturePixel(5 << 8, 5 << 8, 0, 0, flat.data(), bumps.data(), texture.data()), 0u);
}

TEST_F(BumpTest, WhiteTextureGivesEnvironmentMinusOne)
{
    const struct {
        uint32_t e, pixel;
    } cases[] = {
        {0x00000000u, 0x00000000u},
        {0x00010203u, 0x00000102u},
        {0x0080FF7Fu, 0x007FFE7Eu},
        {0x00FFFFFFu, 0x00FEFEFEu},
    };
    for (const auto& c : cases) {
        std::fill(environment.begin(), environment.end(), c.e);
        EXPECT_EQ(bumpTexturePixel(10 << 8, 10 << 8, 30 << 8, 30 << 8, environment.data(), bumps.data(), white.data()) &
                      0x00FFFFFFu,
                  c.pixel)
            << std::hex << c.e;
    }
}

// Span steps: coordinates rounded in single precision in both models (a step of
// 255.5 is 256, so the second pixel reads column 1); depth truncated in model 4
// and rounded in model 8.
TEST_F(BumpTest, SpanStepsOfBothModels)
{
    std::vector<uint32_t> byColumn(mapCells);
    for (int i = 0; i < mapCells; ++i)
        byColumn[size_t(i)] = uint32_t(i % mapSize) + 1;
    const PairSpanEnd left{0, 0, 10 << 8, 10 << 8, 0, 0};
    const PairSpanEnd right{2, -3, 10 << 8, 10 << 8, 0, 511};
    for (bool textured : {false, true}) {
        Buffers b;
        if (textured)
            DrawBumpTextureSpan(3, right, left, byColumn.data(), bumps.data(), white.data(), b.whole());
        else
            DrawBumpSpan(3, right, left, byColumn.data(), bumps.data(), b.whole());
        const uint32_t* row = &b.frame[3 * 8];
        const int32_t* depth = &b.depth[3 * 8];
        const uint32_t one = textured ? 0u : 1u;  // white texture takes one unit off
        EXPECT_EQ(row[0], one) << textured;
        EXPECT_EQ(row[1], 1u + one) << textured;
        EXPECT_EQ(row[2], sentinel) << textured;
        EXPECT_EQ(depth[0], 0);
        EXPECT_EQ(depth[1], textured ? -2 : -1);  // -1.5: rounds to even, truncates to -1
    }
}

// Corners anywhere in the 16-bit range, coordinates and colours included: the
// filled models of this family and model 16 write only inside their band or
// quadrant (and, under the sanitizers, read only inside their maps).
TEST_F(BumpTest, ExtremeCornersStayInsideTheRegion)
{
    uint32_t state = 99;
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const auto value = [&](int nearRange) {
        const uint32_t r = next();
        return int16_t(r % 4 == 0 ? int32_t(r >> 2) % 65536 - 32768 : int32_t(r >> 2) % nearRange - nearRange / 4);
    };
    const std::vector<uint32_t> texture = numberedMap();
    for (uint8_t& b : bumps)
        b = uint8_t(next());
    constexpr int width = 24, height = 20;
    const RasterTarget regions[] = {{nullptr, nullptr, width, height, 0, 10, 0, width},
                                    {nullptr, nullptr, width, height, 10, 20, 0, width},
                                    {nullptr, nullptr, width, height, 5, 15, 12, 24}};
    for (int model : {4, 6, 7, 8, 16})
        for (const RasterTarget& region : regions) {
            std::vector<uint32_t> frame(width * height, sentinel);
            std::vector<int32_t> depth(width * height, model == 16 ? 0x45BB80CD : farDepth);
            RasterTarget t = region;
            t.frame = frame.data();
            t.depth = depth.data();
            for (int i = 0; i < 300; ++i) {
                TriangleVertex v[3];
                for (TriangleVertex& c : v) {
                    c.x = value(40);
                    c.y = value(32);
                    c.depth = value(2000);
                    c.floatDepth = float(c.depth);
                    c.tex = TexCoord{value(700), value(700)};
                    c.env = TexCoord{value(700), value(700)};
                    for (uint16_t& k : c.colour)
                        k = uint16_t(value(300));
                    c.normal = Vec3{float(value(100)), float(value(100)), float(value(100))};
                }
                switch (model) {
                case 4: DrawBumpTriangle(v[0], v[1], v[2], environment.data(), bumps.data(), t); break;
                case 6: DrawGouraudTexturedTriangle(v[0], v[1], v[2], texture.data(), t); break;
                case 7: DrawDoubleTextureTriangle(v[0], v[1], v[2], environment.data(), texture.data(), t); break;
                case 8: DrawBumpTextureTriangle(v[0], v[1], v[2], environment.data(), bumps.data(), texture.data(), t); break;
                default: DrawBilinearPhongTriangle(v[0], v[1], v[2], texture.data(), Vec3{0, 0, -1}, t); break;
                }
            }
            int inside = 0, outside = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const bool written = frame[size_t(y * width + x)] != sentinel;
                    const bool in = y >= t.ymin && y < t.ymax && x >= t.xmin && x < t.xmax;
                    (in ? inside : outside) += written;
                }
            EXPECT_EQ(outside, 0) << "model " << model << " rows " << t.ymin << ".." << t.ymax;
            EXPECT_GT(inside, 0) << "model " << model << " rows " << t.ymin << ".." << t.ymax;
        }
}

}  // namespace
