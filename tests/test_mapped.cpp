// Texture and environment mapping: whole-cell copies, the coordinate rejection,
// the modulo lookup at the map's edges and coordinates advancing past failed pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/light_maps.h"
#include "raster/internal/mapped.h"
#include "support/canvas.h"
#include "support/corners.h"

namespace {

// Cannot be mistaken for a map cell: the named cells begin with 0xC0 and the environment cell used
// below with 0xA1.
constexpr uint32_t sentinel = 0xDEADBEEF;
constexpr int32_t farDepth = 0x13880000;

struct Buffers : support::Canvas {
    Buffers(int w, int h) : Canvas(w, h, sentinel, farDepth) {}
    // '#' where the pixel holds `value`, '.' where untouched, '?' otherwise.
    std::string picture(uint32_t value) const { return Canvas::picture(value, sentinel); }
    bool untouched() const { return Canvas::untouched(sentinel); }
};

std::string picture(std::initializer_list<const char*> list) { return support::rows(list); }

// With the default depth of 10 a drawn pixel stores 10 * 256.
TriangleVertex corner(int x, int y, int u, int v, int depth = 10)
{
    TriangleVertex c = support::cornerAt(x, y, depth);
    c.tex = TexCoord{int16_t(u), int16_t(v)};
    return c;
}

// A map whose every cell names its own row and column.
uint32_t cellName(int row, int column) { return 0xC0000000u | uint32_t(row) << 12 | uint32_t(column); }

// Built on first use and then shared by the tests, which only read it. The column stays below 512
// and the row starts at bit 12, so no two cells share a name: row 7, column 4 is 0xC0007004.
const std::vector<uint32_t>& namedMap()
{
    static const std::vector<uint32_t> map = [] {
        std::vector<uint32_t> m(mapCells);
        for (int r = 0; r < mapSize; ++r)
            for (int c = 0; c < mapSize; ++c)
                m[size_t(r) * mapSize + c] = cellName(r, c);
        return m;
    }();
    return map;
}

}  // namespace

TEST(MappedTriangle, EnvironmentCellCopiedWithAllFourBytes)
{
    // The environment map is shared between tests, so the one cell changed here is put back before
    // the checks.
    const uint32_t saved = environmentMap[300 * 512 + 200];
    environmentMap[300 * 512 + 200] = 0xA1B2C3D4u;
    Buffers b(8, 8);
    // All three corners carry the same coordinates, so every pixel must read column 200 of row
    // 300. Row y of the triangle covers columns 0 to 7 - y.
    DrawMappedTriangle(corner(0, 0, 200, 300), corner(8, 0, 200, 300), corner(0, 8, 200, 300), environmentMap, b.whole());
    environmentMap[300 * 512 + 200] = saved;
    EXPECT_EQ(b.picture(0xA1B2C3D4u), picture({"########", "#######.", "######..", "#####...", "####....",
                                               "###.....", "##......", "#......."}));
}

TEST(MappedTriangle, CornerCoordinatesOutsideTheMapRejectTheWholeTriangle)
{
    struct Case { int u, v; bool drawn; };
    // 511 is the last accepted coordinate and 0 the first. The span lookup would wrap the values
    // beyond them, so the rejection has to happen for the triangle before any span is drawn.
    const Case cases[] = {
        {511, 0, true}, {0, 511, true}, {511, 511, true}, {0, 0, true},
        {512, 0, false}, {0, 512, false}, {-1, 0, false}, {0, -1, false}, {-32768, 5, false},
    };
    for (const Case& c : cases) {
        // Puts the tested coordinate on each corner in turn while the other two stay valid, so a
        // check that skipped one corner would fail.
        for (int k = 0; k < 3; ++k) {
            TriangleVertex v[3] = {corner(0, 0, 10, 10), corner(6, 0, 20, 10), corner(0, 6, 10, 20)};
            v[k].tex = TexCoord{int16_t(c.u), int16_t(c.v)};
            Buffers b(8, 8);
            DrawMappedTriangle(v[0], v[1], v[2], namedMap().data(), b.whole());
            EXPECT_EQ(!b.untouched(), c.drawn) << "corner " << k << " at (" << c.u << ", " << c.v << ")";
        }
    }
}

TEST(MappedTriangle, PixelBehindTheStoredDepthStillAdvancesTheCoordinates)
{
    // Row 0 runs u = 0..7 across columns 0..7 at v = 0; column 3 holds a nearer depth.
    Buffers b(8, 8);
    // Nearer than the triangle's 10 * 256, so column 3 fails the depth test. If u stood still
    // there, column 4 would read cell 3 instead of 4.
    b.depth[3] = 5 * 256;
    DrawMappedTriangle(corner(0, 0, 0, 0), corner(8, 0, 8, 0), corner(0, 8, 0, 8), namedMap().data(), b.whole());
    for (int x = 0; x < 8; ++x) {
        if (x == 3) {
            EXPECT_EQ(b.at(3, 0), sentinel);
            EXPECT_EQ(b.depth[3], 5 * 256);
        } else {
            EXPECT_EQ(b.at(x, 0), cellName(0, x)) << "column " << x;
            EXPECT_EQ(b.depth[x], 10 * 256) << "column " << x;
        }
    }
}

TEST(MappedTriangle, CoordinatesFollowTheEdgesDownAndTheSpanAcross)
{
    // u grows down the left edge, v across the top: pixel (x, y) reads row x, column y.
    Buffers b(8, 8);
    DrawMappedTriangle(corner(0, 0, 0, 0), corner(8, 0, 0, 8), corner(0, 8, 8, 0), namedMap().data(), b.whole());
    EXPECT_EQ(b.at(0, 0), cellName(0, 0));
    EXPECT_EQ(b.at(5, 0), cellName(5, 0));
    EXPECT_EQ(b.at(0, 6), cellName(0, 6));
    // Takes v = 2 from the span and u = 3 from the edge, so exchanged axes would read row 3,
    // column 2 instead.
    EXPECT_EQ(b.at(2, 3), cellName(2, 3));
}

TEST(MappedSpan, LookupWrapsWithinTheMapAtItsEdges)
{
    struct Case { int u, v; uint32_t expected; const char* what; };
    // The index is v * 512 + u modulo the map's size: u = 512, v = 3 gives 2048, the start of row
    // 4, and u = 511, v = -1 gives -1, the last cell.
    const Case cases[] = {
        {-1, 1, cellName(0, 511), "just left of column 0: last cell of the row above"},
        {512, 3, cellName(4, 0), "just past column 511: first cell of the row below"},
        {0, 512, cellName(0, 0), "row 512 wraps to row 0"},
        {511, -1, cellName(511, 511), "row -1 wraps to the last row"},
        {100, 200, cellName(200, 100), "inside: u the column, v the row"},
    };
    for (const Case& c : cases) {
        Buffers b(4, 2);
        // Span ends hold u, v and depth times 256. From column 1 to an excluded column 2 exactly
        // one pixel is drawn, and equal values at both ends leave it at the coordinates of the
        // case.
        const MappedSpanEnd left{1, c.u * 256, c.v * 256, 10 * 256};
        const MappedSpanEnd right{2, c.u * 256, c.v * 256, 10 * 256};
        DrawMappedSpan(1, left, right, namedMap().data(), b.whole());
        EXPECT_EQ(b.at(1, 1), c.expected) << c.what;
        EXPECT_EQ(b.at(2, 1), sentinel) << c.what;
    }
}

TEST(MappedSpan, LeftClipAdvancesCoordinatesAndDepth)
{
    // u 0..8 from x = -4 to x = 4: column 0 starts at u = 4; depth 20 to 28 likewise.
    Buffers b(8, 1);
    // The right end is passed first, so the span has to order its ends itself. u and depth both
    // rise by 1 per column, and the four columns cut off at the left move the start to u = 4 and
    // depth 24. Without that advance column 0 would read cell 0 of row 7.
    DrawMappedSpan(0, MappedSpanEnd{4, 8 * 256, 7 * 256, 28 * 256}, MappedSpanEnd{-4, 0, 7 * 256, 20 * 256},
                   namedMap().data(), b.whole());
    EXPECT_EQ(b.at(0, 0), cellName(7, 4));
    EXPECT_EQ(b.at(3, 0), cellName(7, 7));
    EXPECT_EQ(b.at(4, 0), sentinel);
    EXPECT_EQ(b.depth[0], 24 * 256);
}
