// The shared scan scheme: row ordering, band rejection, edge walking, span
// clipping, the depth rule and the step forms, through small test shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "raster/internal/scan.h"
#include "support/canvas.h"
#include "support/corners.h"

namespace {

constexpr uint32_t sentinel = 0xDEADBEEF;

struct Buffers : support::Canvas {
    Buffers(int w, int h, uint32_t f = 0, int32_t d = 0x13880000) : Canvas(w, h, f, d) {}
    // '.' where the frame is 0, otherwise the count as a digit.
    std::string counts() const
    {
        return pictureOf([](uint32_t v) { return v == 0 ? '.' : (v < 10 ? char('0' + v) : '#'); });
    }
};

std::string picture(std::initializer_list<const char*> rows) { return support::rows(rows); }

TriangleVertex corner(int x, int y, int depth = 0) { return support::cornerAt(x, y, depth); }

// Adds 1 to every pixel of a span, ignoring depth: a pixel drawn twice shows 2.
struct CountShader {
    using Edge = FixedEdge<1>;
    using Span = FixedSpan<1>;
    Edge corner(const TriangleVertex& v) const { return Edge{v.x * fracUnit, {v.depth * fracUnit}}; }
    Edge edgeSteps(const TriangleVertex& a, const TriangleVertex& b, int n) const
    {
        return Edge{truncatedEdgeStep(a.x, b.x, n), {truncatedEdgeStep(a.depth, b.depth, n)}};
    }
    Span span(const Edge& l, const Edge&, int, int) const { return Span{{l.value[0]}, {0}}; }
    void fill(Span&, uint32_t* frame, int32_t*, int count) const
    {
        for (int i = 0; i < count; ++i)
            frame[i] += 1;
    }
};

// Depth and one attribute (8.8), both with truncated steps; the pixel shows the attribute's
// integer part. Uses the skeleton's own pixel loop and depth test.
struct AttributeShader {
    using Edge = FixedEdge<2>;
    using Span = FixedSpan<2>;
    Edge corner(const TriangleVertex& v) const
    {
        return Edge{v.x * fracUnit, {v.depth * fracUnit, v.colour[0] * fracUnit}};
    }
    Edge edgeSteps(const TriangleVertex& a, const TriangleVertex& b, int n) const
    {
        return Edge{truncatedEdgeStep(a.x, b.x, n), {truncatedEdgeStep(a.depth, b.depth, n), truncatedEdgeStep(a.colour[0], b.colour[0], n)}};
    }
    Span span(const Edge& l, const Edge& r, int n, int skip) const
    {
        Span s{{l.value[0], l.value[1]}, {truncatedSpanStep(l.value[0], r.value[0], n), truncatedSpanStep(l.value[1], r.value[1], n)}};
        s.skip(skip);
        return s;
    }
    uint32_t pixel(const Span& s) const { return uint32_t(s.value[1] >> fracBits); }
};

// Edges for scanSpan straight from integer x and 8.8 values.
FixedEdge<2> edgeAt(int x, int32_t depth, int32_t attribute) { return FixedEdge<2>{x * fracUnit, {depth, attribute}}; }

struct TriangleCase {
    const char* name;
    std::array<TriangleVertex, 3> corners;
    std::string expected;
};

}  // namespace

// Each case drawn with its corners in all six orders (both windings): the same
// pixels every time, each at most once.
TEST(ScanConventions, TrianglesInEveryOrderAndWinding)
{
    const TriangleCase cases[] = {
        {"upper-left half of the 4x4 square",
         {corner(0, 0), corner(4, 0), corner(0, 4)},
         picture({"1111....", "111.....", "11......", "1.......", "........", "........"})},
        {"lower-right half of the 4x4 square",
         {corner(4, 0), corner(4, 4), corner(0, 4)},
         picture({"........", "...1....", "..11....", ".111....", "........", "........"})},
        {"flat top: first row from A.x to B.x, right end excluded",
         {corner(1, 1), corner(6, 1), corner(3, 5)},
         picture({"........", ".11111..", ".1111...", "..11....", "..1.....", "........"})},
        {"flat bottom: the shared bottom row is not drawn",
         {corner(3, 1), corner(1, 5), corner(6, 5)},
         picture({"........", "........", "..1.....", "..11....", ".1111...", "........"})},
        {"three corners on one row draw nothing",
         {corner(0, 2), corner(7, 2), corner(3, 2)},
         picture({"........", "........", "........", "........", "........", "........"})},
    };
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const TriangleCase& c : cases) {
        for (const auto& o : orders) {
            Buffers b(8, 6);
            scanTriangle(CountShader{}, c.corners[o[0]], c.corners[o[1]], c.corners[o[2]], b.whole());
            EXPECT_EQ(b.counts(), c.expected) << c.name << ", order " << o[0] << o[1] << o[2];
        }
    }
}

TEST(ScanConventions, SquareHalvesFillTheSquareExactlyOnce)
{
    Buffers b(8, 6);
    scanTriangle(CountShader{}, corner(0, 0), corner(4, 0), corner(0, 4), b.whole());
    scanTriangle(CountShader{}, corner(4, 0), corner(4, 4), corner(0, 4), b.whole());
    EXPECT_EQ(b.counts(), picture({"1111....", "1111....", "1111....", "1111....", "........", "........"}));
}

TEST(ScanConventions, OrderByRowKeepsHandOverOrderOfEqualRows)
{
    const TriangleVertex p = corner(0, 3), q = corner(1, 3), r = corner(2, 1);
    const RowOrder o = orderByRow(p, q, r);  // r moves up; p stays before q
    EXPECT_EQ(o.a, &r);
    EXPECT_EQ(o.b, &p);
    EXPECT_EQ(o.c, &q);
    const RowOrder o2 = orderByRow(q, r, p);
    EXPECT_EQ(o2.a, &r);
    EXPECT_EQ(o2.b, &q);
    EXPECT_EQ(o2.c, &p);
}

TEST(BandRejection, CornerCountsWhenStrictlyBelowYminAndAtMostYmax)
{
    struct Case {
        int y0, y1, y2;
        bool rejected;
    };
    // Band ymin = 4, ymax = 8.
    const Case cases[] = {
        {0, 2, 4, true},       // corner on ymin does not count
        {0, 2, 5, false},
        {0, 2, 8, false},      // corner on ymax counts
        {9, 12, 20, true},
        {0, 1, 12, true},      // interior crosses the band, no corner in it
        {-3, -1, 4, true},
        {-32768, 6, 32767, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bandRejects(corner(0, c.y0), corner(0, c.y1), corner(0, c.y2), 4, 8), c.rejected)
            << c.y0 << " " << c.y1 << " " << c.y2;
    }
    // Row 0 never counts for the top band: a negative y is below any ymin.
    EXPECT_TRUE(bandRejects(corner(0, -5), corner(0, 0), corner(0, 0), 0, 4));
}

TEST(BandRejection, BandDrawsOnlyItsRowsAndOnlyWithACornerInIt)
{
    const std::string empty = picture({"........", "........", "........", "........", "........", "........",
                                       "........", "........", "........", "........", "........", "........"});
    {
        // Middle corner on ymax = 8: drawn, but only rows 4..7.
        Buffers b(8, 12);
        scanTriangle(CountShader{}, corner(0, 0), corner(7, 8), corner(0, 12), b.band(4, 8));
        EXPECT_EQ(b.counts(), picture({"........", "........", "........", "........", "111.....", "1111....",
                                       "11111...", "111111..", "........", "........", "........", "........"}));
    }
    {
        // Middle corner on ymin = 4, others outside: not drawn although it crosses the band.
        Buffers b(8, 12);
        scanTriangle(CountShader{}, corner(0, 0), corner(7, 4), corner(0, 12), b.band(4, 8));
        EXPECT_EQ(b.counts(), empty);
    }
    {
        // Large triangle around the band, every corner outside it.
        Buffers b(8, 12);
        scanTriangle(CountShader{}, corner(-20, -30), corner(40, 1), corner(-20, 40), b.band(4, 8));
        EXPECT_EQ(b.counts(), empty);
    }
}

TEST(ScanConventions, TwoBandsSplitATriangleWithoutOverlap)
{
    Buffers b(8, 8);
    const TriangleVertex p = corner(0, 0), q = corner(8, 3), r = corner(4, 8);
    scanTriangle(CountShader{}, p, q, r, b.band(0, 4));
    scanTriangle(CountShader{}, p, q, r, b.band(4, 8));
    Buffers whole(8, 8);
    scanTriangle(CountShader{}, p, q, r, whole.whole());
    EXPECT_EQ(b.counts(), whole.counts());
    EXPECT_EQ(b.counts(), picture({"........", "11......", ".1111...", ".1111111", "..11111.", "..1111..",
                                   "...11...", "...1...."}));
}

TEST(SpanClipping, LeftClipAdvancesValuesRightClipStops)
{
    struct Case {
        const char* name;
        int xa, xb;
        int32_t depthA, attrA, depthB, attrB;
        const char* row;  // attribute digits, '.' where untouched
        int32_t depthAtColumn0;
    };
    // Attribute steps of 1 per pixel: a pixel shows its distance from the true left end.
    const Case cases[] = {
        {"left end at -3", -3, 5, 800, 0, 1600, 8 * 256, "34567...", 800 + 3 * 100},
        {"long edge on the right", 5, -3, 1600, 8 * 256, 800, 0, "34567...", 800 + 3 * 100},
        {"right end past the last column", 4, 12, 0, 0, 800, 8 * 256, "....0123", 0},
        {"both ends outside", -2, 10, 0, 0, 1200, 12 * 256, "23456789", 200},
        {"wholly left", -6, 0, 0, 0, 0, 0, "........", 0},
        {"wholly right", 8, 12, 0, 0, 0, 0, "........", 0},
        {"equal ends", 3, 3, 0, 0, 0, 0, "........", 0},
    };
    for (const Case& c : cases) {
        Buffers b(8, 1, 0xFF);
        scanSpan(AttributeShader{}, 0, edgeAt(c.xa, c.depthA, c.attrA), edgeAt(c.xb, c.depthB, c.attrB), scanWindow(b.whole()));
        std::string row;
        for (int x = 0; x < 8; ++x)
            row += b.frame[x] == 0xFF ? '.' : char('0' + b.frame[x]);
        EXPECT_EQ(row, c.row) << c.name;
        if (c.row[0] != '.') {
            EXPECT_EQ(b.depth[0], c.depthAtColumn0) << c.name;
        }
    }
}

TEST(SpanClipping, RowsOutsideTheBandAreNotDrawn)
{
    Buffers b(8, 4, 0xFF);
    const ScanWindow w = scanWindow(b.band(1, 3));
    for (int y = -1; y < 5; ++y)
        scanSpan(AttributeShader{}, y, edgeAt(0, 0, 256), edgeAt(8, 0, 256), w);
    for (int y = 0; y < 4; ++y) {
        const bool inBand = y == 1 || y == 2;
        EXPECT_EQ(b.frame[size_t(y) * 8 + 3], inBand ? 1u : 0xFFu) << "row " << y;
    }
}

TEST(DepthRule, EqualDepthKeepsTheOldPixel)
{
    // Stored depths 0x500 everywhere except columns 2 (one nearer) and 5 (one farther).
    Buffers b(8, 1, 9, 0x500);
    b.depth[2] = 0x4FF;
    b.depth[5] = 0x501;
    scanSpan(AttributeShader{}, 0, edgeAt(0, 0x500, 7 * 256), edgeAt(8, 0x500, 7 * 256), scanWindow(b.whole()));
    std::string row;
    for (int x = 0; x < 8; ++x)
        row += char('0' + b.frame[x]);
    EXPECT_EQ(row, "99999799");
    EXPECT_EQ(b.depth[5], 0x500);
    EXPECT_EQ(b.depth[2], 0x4FF);
}

TEST(DepthRule, FailedPixelsStillAdvanceTheValues)
{
    Buffers b(8, 1, sentinel, 0x7FFFFFFF);
    b.depth[1] = b.depth[2] = INT32_MIN;  // nothing passes here
    scanSpan(AttributeShader{}, 0, edgeAt(0, 0, 0), edgeAt(8, 0, 8 * 256), scanWindow(b.whole()));
    EXPECT_EQ(b.frame[0], 0u);
    EXPECT_EQ(b.frame[1], sentinel);
    EXPECT_EQ(b.frame[3], 3u);
    EXPECT_EQ(b.frame[7], 7u);
}

TEST(ScanWindowClamp, RegionBeyondTheBufferWritesNothingOutsideIt)
{
    // A region larger than the buffer (and a negative one) is clamped to the buffer.
    Buffers b(8, 4);
    RasterTarget t = b.whole();
    t.ymin = -10;
    t.ymax = 100;
    t.xmin = -5;
    t.xmax = 50;
    scanTriangle(CountShader{}, corner(-100, 1), corner(200, 2), corner(-100, 60), t);
    EXPECT_EQ(b.counts(), picture({"........", "........", "11111111", "11111111"}));
    // A column range (a quadrant) keeps the span inside it.
    Buffers q(8, 4);
    RasterTarget tq = q.whole();
    tq.xmin = 2;
    tq.xmax = 6;
    scanTriangle(CountShader{}, corner(-100, 1), corner(200, 2), corner(-100, 60), tq);
    EXPECT_EQ(q.counts(), picture({"........", "........", "..1111..", "..1111.."}));
}

TEST(StepForms, EdgeSteps)
{
    struct Case {
        const char* name;
        int32_t got, expected;
    };
    const Case cases[] = {
        // Truncated: toward zero.
        {"truncated 0..10 over 4", truncatedEdgeStep(0, 10, 4), 640},
        {"truncated 0..1 over 3", truncatedEdgeStep(0, 1, 3), 85},
        {"truncated 0..-1 over 3", truncatedEdgeStep(0, -1, 3), -85},
        {"truncated 5..-7 over 5", truncatedEdgeStep(5, -7, 5), -614},  // -3072 / 5 = -614.4
        {"truncated depth x 128", truncatedEdgeStep(0, -1, 3, 128), -42},
        {"truncated corners 65535 apart", truncatedEdgeStep(-32768, 32767, 1), 65535 * 256},
        // Reciprocal: q = 32768 / n, product shifted right arithmetically (toward minus infinity).
        {"reciprocal 0..1 over 3", reciprocalEdgeStep(0, 1, reciprocalFactor(3)), 85},    // 10922 >> 7
        {"reciprocal 0..-1 over 3", reciprocalEdgeStep(0, -1, reciprocalFactor(3)), -86}, // -10922 >> 7
        {"reciprocal 240..0 over 8", reciprocalEdgeStep(240, 0, reciprocalFactor(8)), -7680},
        {"reciprocal 0..160 over 7", reciprocalEdgeStep(0, 160, reciprocalFactor(7)), 5851},  // 160 * 4681 >> 7
        {"reciprocal corners 65535 apart", reciprocalEdgeStep(-32768, 32767, reciprocalFactor(1)), 65535 * 256},
        // Rounded: nearest, ties to even.
        {"rounded 0..1 over 3", roundedEdgeStep(0, 1, 3), 85},
        {"rounded 0..2 over 3", roundedEdgeStep(0, 2, 3), 171},   // 170.67
        {"rounded 0..-2 over 3", roundedEdgeStep(0, -2, 3), -171},
        {"rounded tie 0.5", roundedEdgeStep(0, 1, 512), 0},
        {"rounded tie 1.5", roundedEdgeStep(0, 3, 512), 2},
        {"rounded tie 2.5", roundedEdgeStep(0, 5, 512), 2},
        {"rounded tie -1.5", roundedEdgeStep(0, -3, 512), -2},
        {"rounded reciprocal 0..2 over 3", roundedEdgeStep(0, 2, roundedEdgeScale(3)), 171},
        {"rounded reciprocal tie 1.5", roundedEdgeStep(0, 3, roundedEdgeScale(512)), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(StepForms, SpanSteps)
{
    struct Case {
        const char* name;
        int32_t got, expected;
    };
    const Case cases[] = {
        // Truncated: toward zero.
        {"truncated 0..7 over 2", truncatedSpanStep(0, 7, 2), 3},
        {"truncated 0..-7 over 2", truncatedSpanStep(0, -7, 2), -3},
        {"truncated 2560..0 over 3", truncatedSpanStep(2560, 0, 3), -853},
        // Reciprocal depth: (R - L) x q >> 15.
        {"reciprocal depth 0..2560 over 3", reciprocalDepthStep(0, 2560, reciprocalFactor(3)), 853},   // 27960320 >> 15
        {"reciprocal depth 0..-2560 over 3", reciprocalDepthStep(0, -2560, reciprocalFactor(3)), -854},
        {"reciprocal depth product beyond 32 bits", reciprocalDepthStep(0, 1 << 24, reciprocalFactor(1)), 1 << 24},
        {"reciprocal depth edge-on, 2 pixels", reciprocalDepthStep(-(1 << 23), 1 << 23, reciprocalFactor(2)), 1 << 23},
        // Reciprocal integer attribute: (r - l) x q >> 7.
        {"reciprocal colour 0..240 over 8", reciprocalSpanStep(0, 240, reciprocalFactor(8)), 7680},
        {"reciprocal colour 10..0 over 3", reciprocalSpanStep(10, 0, reciprocalFactor(3)), -854},  // -109220 >> 7
        {"reciprocal colour 20..0 over 7", reciprocalSpanStep(20, 0, reciprocalFactor(7)), -732},  // -93620 >> 7
        // Rounded: nearest, ties to even.
        {"rounded 0..7 over 3", roundedSpanStep(0, 7, 3), 2},
        {"rounded 0..8 over 3", roundedSpanStep(0, 8, 3), 3},
        {"rounded tie 0.5", roundedSpanStep(0, 1, 2), 0},
        {"rounded tie 1.5", roundedSpanStep(0, 3, 2), 2},
        {"rounded tie 2.5", roundedSpanStep(0, 5, 2), 2},
        {"rounded tie -2.5", roundedSpanStep(0, -5, 2), -2},
        {"rounded tie -3.5", roundedSpanStep(10, 3, 2), -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}
