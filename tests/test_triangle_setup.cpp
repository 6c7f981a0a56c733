// The shared scan scheme: row ordering, band rejection, edge walking, span
// clipping, the depth test and how edge and span steps are formed, through small
// test shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "raster/internal/scan.h"
#include "support/canvas.h"
#include "support/corners.h"
#include "support/filled_reference.h"

namespace {

// The attribute shader writes only small integers in the test that uses this, so a pixel still
// holding it was never written, while a drawn 0 stays recognisable.
constexpr uint32_t sentinel = 0xDEADBEEF;

// The default stored depth is far above the depths the attribute tests draw, and smaller values
// are nearer, so each pixel passes the depth test unless a test passes its own fill or edits the
// depth array.
struct Buffers : support::Canvas {
    Buffers(int w, int h, uint32_t f = 0, int32_t d = 0x13880000) : Canvas(w, h, f, d) {}
    // '.' where the frame is 0, otherwise the count as a digit.
    std::string counts() const
    {
        // Counts of 10 or more collapse to '#', so the picture stays one character per pixel. A
        // frame filled with a nonzero value would show that fill, which is why tests with such a
        // fill build their row by hand.
        return pictureOf([](uint32_t v) { return v == 0 ? '.' : (v < 10 ? char('0' + v) : '#'); });
    }
};

std::string picture(std::initializer_list<const char*> rows) { return support::rows(rows); }

TriangleVertex corner(int x, int y, int depth = 0) { return support::cornerAt(x, y, depth); }

// Adds 1 to every pixel of a span, ignoring depth: a pixel drawn twice shows 2.
struct CountShader {
    using Edge = FixedEdge<1>;
    using Span = FixedSpan<1>;
    // Both x and depth become fixed point with 8 fraction bits, so x = 3 is stored as 768.
    // Multiplying also handles negative coordinates, for which a left shift was undefined before
    // C++20.
    Edge corner(const TriangleVertex& v) const { return Edge{v.x * fracUnit, {v.depth * fracUnit}}; }
    Edge edgeSteps(const TriangleVertex& a, const TriangleVertex& b, int n) const
    {
        // n is the number of rows from a to b, and the result is the change per row. From x = 4 to
        // x = 0 over 4 rows the step is -1024 / 4 = -256, exactly one column to the left per row.
        return Edge{truncatedEdgeStep(a.x, b.x, n), {truncatedEdgeStep(a.depth, b.depth, n)}};
    }
    // The fill below never reads the span, so a zero step is enough and the length and the number
    // of clipped columns can be ignored.
    Span span(const Edge& l, const Edge&, int, int) const { return Span{{l.value[0]}, {0}}; }
    // This shader supplies its own fill instead of a pixel function, so the depth argument goes
    // unused and no pixel is held back by the depth test. The frame pointer already points at the
    // first visible pixel.
    void fill(Span&, uint32_t* frame, int32_t*, int count) const
    {
        // Adding rather than storing is what makes overlaps visible: storing 1 would hide a pixel
        // drawn by two triangles.
        for (int i = 0; i < count; ++i)
            frame[i] += 1;
    }
};

// Depth and one attribute (8.8), both stepped by truncating division; the pixel shows the attribute's
// integer part. Uses the skeleton's own pixel loop and depth test.
struct AttributeShader {
    using Edge = FixedEdge<2>;
    using Span = FixedSpan<2>;
    Edge corner(const TriangleVertex& v) const
    {
        // Slot 0 is depth and slot 1 the attribute. The span and pixel functions below rely on
        // this order, and edgeSteps has to list its steps in the same one.
        return Edge{v.x * fracUnit, {v.depth * fracUnit, v.colour[0] * fracUnit}};
    }
    Edge edgeSteps(const TriangleVertex& a, const TriangleVertex& b, int n) const
    {
        return Edge{truncatedEdgeStep(a.x, b.x, n), {truncatedEdgeStep(a.depth, b.depth, n), truncatedEdgeStep(a.colour[0], b.colour[0], n)}};
    }
    Span span(const Edge& l, const Edge& r, int n, int skip) const
    {
        // The steps come from the true, unclipped ends over the full length n, so clipping can't
        // change the slope. For attributes 0 and 2048 over 8 pixels the step is 256, which is one
        // whole unit per pixel.
        Span s{{l.value[0], l.value[1]}, {truncatedSpanStep(l.value[0], r.value[0], n), truncatedSpanStep(l.value[1], r.value[1], n)}};
        // This moves the start values to the first visible column and has to follow the step
        // calculation. With the left end at -3 and a step of 256, skipping 3 pixels gives 768, so
        // column 0 shows 3.
        s.skip(skip);
        return s;
    }
    // The shift drops the 8 fraction bits, so 768 to 1023 all show 3. The tests using this shader
    // keep the attribute at 0 or above, as a negative value would turn into a huge unsigned pixel.
    uint32_t pixel(const Span& s) const { return uint32_t(s.value[1] >> fracBits); }
};

// Edges for scanSpan straight from integer x and 8.8 values.
FixedEdge<2> edgeAt(int x, int32_t depth, int32_t attribute) { return FixedEdge<2>{x * fracUnit, {depth, attribute}}; }

// One picture serves all six corner orders of a case, so the expected pixels must not depend on
// which corner comes first.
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
    // Rows run from the top corner up to but not including the bottom one, and columns from the
    // left edge up to but not including the right one. In the flat top case the left edge moves
    // 128 per row and the right one -192: row 2 runs from 1.5 to 5.25, which become 1 and 5, so
    // columns 1 to 4 are drawn.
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
    // All permutations of three corners; three of them have one winding and three the other.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const TriangleCase& c : cases) {
        for (const auto& o : orders) {
            // A new buffer for each order is needed because the shader adds to the frame: reusing
            // one would let counts from earlier orders build up.
            Buffers b(8, 6);
            scanTriangle(CountShader{}, c.corners[o[0]], c.corners[o[1]], c.corners[o[2]], b.whole());
            EXPECT_EQ(b.counts(), c.expected) << c.name << ", order " << o[0] << o[1] << o[2];
        }
    }
}

TEST(ScanConventions, SquareHalvesFillTheSquareExactlyOnce)
{
    // Both halves go into one buffer so that the shared diagonal is put to the test. On row 1 it
    // lies at x = 3: the first half stops before column 3 and the second starts on it. A gap would
    // show '.' and an overlap 2.
    Buffers b(8, 6);
    scanTriangle(CountShader{}, corner(0, 0), corner(4, 0), corner(0, 4), b.whole());
    scanTriangle(CountShader{}, corner(4, 0), corner(4, 4), corner(0, 4), b.whole());
    EXPECT_EQ(b.counts(), picture({"1111....", "1111....", "1111....", "1111....", "........", "........"}));
}

TEST(ScanConventions, OrderByRowKeepsHandOverOrderOfEqualRows)
{
    // p and q share a row and differ only in x, so their order after sorting shows whether equal
    // rows keep their argument order.
    const TriangleVertex p = corner(0, 3), q = corner(1, 3), r = corner(2, 1);
    // The result holds pointers to the caller's corners, so it can be compared by address, and the
    // corners have to outlive it.
    const RowOrder o = orderByRow(p, q, r);  // r moves up; p stays before q
    EXPECT_EQ(o.a, &r);
    EXPECT_EQ(o.b, &p);
    EXPECT_EQ(o.c, &q);
    // With q handed over before p the tie has to come out the other way round, which rules out a
    // hidden tie-break on x.
    const RowOrder o2 = orderByRow(q, r, p);
    EXPECT_EQ(o2.a, &r);
    EXPECT_EQ(o2.b, &q);
    EXPECT_EQ(o2.c, &p);
}

// Edge records of every length advance each value and x by its step with
// 32-bit wrapping, one row at a time or many at once; the long records of the
// textured models are added a 16-byte word at a time.
template <int K>
void expectEdgeAdvances()
{
    // Adds the record length to each failure message, since the same checks run for several
    // lengths.
    SCOPED_TRACE(K);
    FixedEdge<K> start, step;
    // 0x7FFFFFF0 + 0x20 is 0x80000010, which read as a signed number is INT32_MIN + 0x10. Overflow
    // in plain signed addition is undefined in C++, so advance has to add in a way that wraps.
    start.x = 0x7FFFFFF0;  // wraps after one row
    step.x = 0x20;
    for (int k = 0; k < K; ++k) {
        // Each slot gets its own start and step, so a slot that is skipped or mixed up with a
        // neighbour gives a wrong sum. Slot 0 goes from 1000 to 997 after one row, and slot 7 from
        // 8000 to 7990.
        start.value[k] = 1000 * (k + 1);
        step.value[k] = -3 - k;
    }
    FixedEdge<K> one = start;
    one.advance(step);
    EXPECT_EQ(one.x, INT32_MIN + 0x10);
    FixedEdge<K> many = start;
    // Five rows at once must equal five single advances, wrapping included: 5 * 0x20 = 0xA0, and
    // 0x7FFFFFF0 + 0xA0 = 0x80000090.
    many.advance(step, 5);
    EXPECT_EQ(many.x, INT32_MIN + 0x90);
    for (int k = 0; k < K; ++k) {
        EXPECT_EQ(one.value[k], 1000 * (k + 1) - 3 - k) << k;
        EXPECT_EQ(many.value[k], 1000 * (k + 1) - 5 * (3 + k)) << k;
    }
}

TEST(EdgeRecords, AdvanceEveryValueWithWrapping)
{
    // With x counted in, these lengths make 2, 5, 6, 7 and 9 values. None is a multiple of 4, so
    // an advance that takes four 32-bit values at a time meets an incomplete last group in every
    // one of them.
    expectEdgeAdvances<1>();
    expectEdgeAdvances<4>();
    expectEdgeAdvances<5>();
    expectEdgeAdvances<6>();
    expectEdgeAdvances<8>();
}

TEST(BandRejection, CornerCountsWhenStrictlyBelowYminAndAtMostYmax)
{
    // A triangle is rejected when no corner has ymin < y <= ymax. The rule looks at corners alone,
    // so a triangle that covers the band can still be rejected.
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
        // Only the rows vary, as x plays no part in the decision. The failure message prints the
        // rows because the cases have no names.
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
        // The right edge moves 7 * 256 / 8 = 224 per row, so on row 4 it stands at 896, column 3,
        // and columns 0 to 2 are drawn. Row 8 lets the triangle into the band, yet is not drawn
        // itself because ymax is excluded from the rows.
        scanTriangle(CountShader{}, corner(0, 0), corner(7, 8), corner(0, 12), b.band(4, 8));
        EXPECT_EQ(b.counts(), picture({"........", "........", "........", "........", "111.....", "1111....",
                                       "11111...", "111111..", "........", "........", "........", "........"}));
    }
    {
        // Middle corner on ymin = 4, others outside: not drawn although it crosses the band.
        Buffers b(8, 12);
        // The corner rows are 0, 4 and 12. Row 4 equals ymin and so does not count, and the other
        // two lie outside, although the triangle covers rows 4 to 7.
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
    // Both bands have a corner to accept the triangle, row 3 for the upper and row 8 for the
    // lower. Without one in each, the two bands together would draw less than the whole.
    Buffers b(8, 8);
    const TriangleVertex p = corner(0, 0), q = corner(8, 3), r = corner(4, 8);
    scanTriangle(CountShader{}, p, q, r, b.band(0, 4));
    // The lower band has to enter the edges at row 4 with steps taken from the full edges. The
    // left edge is then at 4 * 128 = 512, column 2, and the right at 2048 - 204 = 1844, column 7,
    // so columns 2 to 6 are drawn as in the undivided triangle.
    scanTriangle(CountShader{}, p, q, r, b.band(4, 8));
    Buffers whole(8, 8);
    scanTriangle(CountShader{}, p, q, r, whole.whole());
    EXPECT_EQ(b.counts(), whole.counts());
    EXPECT_EQ(b.counts(), picture({"........", "11......", ".1111...", ".1111111", "..11111.", "..1111..",
                                   "...11...", "...1...."}));
}

TEST(SpanClipping, LeftClipAdvancesValuesRightClipStops)
{
    // End A may lie right of end B: scanSpan has to sort the two by x and take each end's values
    // along with it. The last field is only checked when column 0 is drawn.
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
        // The fill is 0xFF and not 0 because 0 is a real result here: the span from 4 to 12 shows
        // 0 in its first pixel, which has to differ from an untouched one.
        Buffers b(8, 1, 0xFF);
        // For the left end at -3 the length is 8 and the depth step (1600 - 800) / 8 = 100, so
        // column 0 gets 800 + 3 * 100 = 1100. Equal ends have length 0, which gives no step to
        // divide out, so nothing may be drawn.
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
    // The window is built once and used for several rows, so the row check has to happen in
    // scanSpan itself.
    const ScanWindow w = scanWindow(b.band(1, 3));
    // The rows run from one above the buffer to one below it. Rows -1 and 4 have no memory in the
    // frame, so they must be dropped before a pixel address is formed.
    for (int y = -1; y < 5; ++y)
        scanSpan(AttributeShader{}, y, edgeAt(0, 0, 256), edgeAt(8, 0, 256), w);
    // One column is enough, since the span covers the full width with a constant attribute of 256,
    // which shows as 1. The band's end row 3 is left out, like ymax in a triangle.
    for (int y = 0; y < 4; ++y) {
        const bool inBand = y == 1 || y == 2;
        EXPECT_EQ(b.frame[size_t(y) * 8 + 3], inBand ? 1u : 0xFFu) << "row " << y;
    }
}

TEST(DepthTest, EqualDepthKeepsTheOldPixel)
{
    // Stored depths 0x500 everywhere except columns 2 (one nearer) and 5 (one farther).
    Buffers b(8, 1, 9, 0x500);
    // A smaller depth is nearer. The new depth 0x500 is less than 0x501 but not less than 0x500 or
    // 0x4FF, so column 5 is the only one to change.
    b.depth[2] = 0x4FF;
    b.depth[5] = 0x501;
    scanSpan(AttributeShader{}, 0, edgeAt(0, 0x500, 7 * 256), edgeAt(8, 0x500, 7 * 256), scanWindow(b.whole()));
    std::string row;
    for (int x = 0; x < 8; ++x)
        row += char('0' + b.frame[x]);
    EXPECT_EQ(row, "99999799");
    // A pixel that passes replaces the stored depth along with the colour, and one that fails
    // keeps both.
    EXPECT_EQ(b.depth[5], 0x500);
    EXPECT_EQ(b.depth[2], 0x4FF);
}

TEST(DepthTest, FailedPixelsStillAdvanceTheValues)
{
    Buffers b(8, 1, sentinel, 0x7FFFFFFF);
    // No 32-bit value is below INT32_MIN, so columns 1 and 2 must fail whatever depth arrives.
    b.depth[1] = b.depth[2] = INT32_MIN;  // nothing passes here
    scanSpan(AttributeShader{}, 0, edgeAt(0, 0, 0), edgeAt(8, 0, 8 * 256), scanWindow(b.whole()));
    EXPECT_EQ(b.frame[0], 0u);
    EXPECT_EQ(b.frame[1], sentinel);
    // The attribute rises by 256 per column, so column 3 shows 3 only if the two failed columns
    // before it were stepped over as well. If failures held the values back, it would show 1.
    EXPECT_EQ(b.frame[3], 3u);
    EXPECT_EQ(b.frame[7], 7u);
}

TEST(ScanWindowClamp, RegionBeyondTheBufferWritesNothingOutsideIt)
{
    // A region larger than the buffer (and a negative one) is clamped to the buffer.
    Buffers b(8, 4);
    // The target still points at the 8x4 buffer while its limits are widened below, so only
    // clamping keeps the writes inside.
    RasterTarget t = b.whole();
    t.ymin = -10;
    t.ymax = 100;
    t.xmin = -5;
    t.xmax = 50;
    // On row 1 both edges start at -100, so the span is empty. By row 2 the right edge has reached
    // 200 and the left is still at -100, so rows 2 and 3 fill the full width.
    scanTriangle(CountShader{}, corner(-100, 1), corner(200, 2), corner(-100, 60), t);
    EXPECT_EQ(b.counts(), picture({"........", "........", "11111111", "11111111"}));
    // A column range (a quadrant) keeps the span inside it.
    Buffers q(8, 4);
    RasterTarget tq = q.whole();
    tq.xmin = 2;
    tq.xmax = 6;
    // The column limits 2 and 6 follow the same half-open rule as the rows: column 2 is drawn and
    // column 6 is not.
    scanTriangle(CountShader{}, corner(-100, 1), corner(200, 2), corner(-100, 60), tq);
    EXPECT_EQ(q.counts(), picture({"........", "........", "..1111..", "..1111.."}));
}

TEST(StepKinds, EdgeSteps)
{
    // The value under test is computed while the table is built, so functions with different
    // signatures can share one loop.
    struct Case {
        const char* what;
        int32_t got, expected;
    };
    // Steps carry 8 fraction bits: 0 to 10 over 4 rows is 2560 / 4 = 640. The reciprocal form
    // multiplies by 32768 / n and shifts by 7, which also leaves a factor of 256. Its rounding
    // down makes -1 over 3 rows give -86 where truncation gives -85. The widest product, 65535 *
    // 32768 = 2147450880, still fits a signed 32-bit integer. With 512 rows an odd difference
    // lands on an exact half, which brings out the ties.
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
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(StepKinds, SpanSteps)
{
    struct Case {
        const char* what;
        int32_t got, expected;
    };
    // Depth ends already carry 8 fraction bits, so their reciprocal form shifts by 15, while whole
    // colours shift by 7 to gain those bits. A depth difference of 1 << 24 times 32768 is 1 << 39,
    // so the depth product needs 64 bits even though the result fits in 32. Rounded ties go to the
    // even neighbour: 2.5 becomes 2, and -3.5 becomes -4.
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
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// ---------------------------------------------------------------------------
// Against the slow reference of support/filled_reference.h, bit for bit.

namespace {

using namespace support::filled;

TEST(FilledModelsAgainstReference, WorkedPixelsOfTheModels)
{
    // Each map has 512 * 512 = 262144 cells, and a cell's index is row * 512 + column. The fills
    // differ from the cells set below, so a read from the wrong place shows up in the pixel.
    std::vector<uint32_t> white(262144, 0xFFFFFFFFu), environment(262144, 0x01020304u);
    std::vector<uint8_t> bumps(262144, 0);
    environment[300 * 512 + 200] = 0x7780C82Cu;  // blue 44, green 200, red 128
    // Models 4 and 8 reach this cell from the coordinates (200, 300). Here 200 is the row, and 300
    // less the bump of 10 gives column 290, whereas models 3 and 7 take 200 as the column and 300
    // as the row.
    environment[200 * 512 + 290] = 0x00ABCDEFu;
    // The cell at (100, 100) stays 0 and only its right neighbour is raised, so the bump shifts
    // the lookup in one direction alone.
    bumps[100 * 512 + 101] = 10;
    ref::Maps m;
    m.texture = white.data();
    m.environment = environment.data();
    m.bumps = bumps.data();

    // {model, corners, pixel (x, y) to read, expected pixel and depth}.
    const struct {
        // In the blue gradient of model 2, row 1 has length 7 and blue 210 at its right end. The
        // step is 210 * 4681 >> 7 = 7679, just under 30 * 256, so column 2 shows 59 instead of 60
        // and column 6 shows 179 instead of 180.
        int model;
        TriangleVertex v[3];
        int x, y;
        // The mask limits the comparison to the bytes whose value the case fixes: 0xFFFFFF leaves
        // the top byte out.
        uint32_t pixel, mask;
        int32_t depth;
    } cases[] = {
        // Gouraud: row 0 blue 0, 30, ..., 210; row 1 red 20 with blue 0, 29, 59 ...
        {2, {vertex(0, 0, 10, {0, 0, 0}), vertex(8, 0, 10, {240, 0, 0}), vertex(0, 8, 10, {0, 0, 160})}, 7, 0, 210,
         0xFFFFFF, 2560},
        {2, {vertex(0, 0, 10, {0, 0, 0}), vertex(8, 0, 10, {240, 0, 0}), vertex(0, 8, 10, {0, 0, 160})}, 6, 1,
         0x140000 | 179, 0xFFFFFF, 2560},
        {2, {vertex(0, 0, 10, {0, 0, 0}), vertex(8, 0, 10, {240, 0, 0}), vertex(0, 8, 10, {0, 0, 160})}, 2, 1,
         0x140000 | 59, 0xFFFFFF, 2560},
        {2, {vertex(0, 0, 10, {0, 0, 0}), vertex(8, 0, 10, {240, 0, 0}), vertex(0, 8, 10, {0, 0, 160})}, 0, 7,
         0x8C0000, 0xFFFFFF, 2560},
        // Model 6: blue 255, green 64, red 128 over white: 254, 63, 127; depth 50 as 6400.
        {6, {vertex(0, 0, 50, {255, 64, 128, 3, 4}), vertex(9, 0, 50, {255, 64, 128, 3, 4}),
             vertex(0, 9, 50, {255, 64, 128, 3, 4})},
         2, 2, 0x7F3FFE, 0xFFFFFF, 6400},
        // Model 7: environment row 300, column 200 times white: 43, 199, 127, 0xFF.
        {7, {vertex(0, 0, 7, {0, 0, 0, 9, 9, 200, 300}), vertex(9, 0, 7, {0, 0, 0, 9, 9, 200, 300}),
             vertex(0, 9, 7, {0, 0, 0, 9, 9, 200, 300})},
         1, 1, 0xFF7FC72Bu, 0xFFFFFFFFu, 7 * 256},
        // Model 3: the environment cell at row v = 300, column u = 200, all four bytes.
        {3, {vertex(0, 0, 7, {0, 0, 0, 200, 300}), vertex(9, 0, 7, {0, 0, 0, 200, 300}),
             vertex(0, 9, 7, {0, 0, 0, 200, 300})},
         3, 3, 0x7780C82Cu, 0xFFFFFFFFu, 7 * 256},
        // Model 4: bump 10 right of (100, 100): environment row 200, column 290.
        {4, {vertex(0, 0, 7, {0, 0, 0, 100, 100, 200, 300}), vertex(9, 0, 7, {0, 0, 0, 100, 100, 200, 300}),
             vertex(0, 9, 7, {0, 0, 0, 100, 100, 200, 300})},
         4, 2, 0x00ABCDEFu, 0xFFFFFFFFu, 7 * 256},
        // Model 8 over white: each channel e - 1 (0 stays 0).
        {8, {vertex(0, 0, 7, {0, 0, 0, 100, 100, 200, 300}), vertex(9, 0, 7, {0, 0, 0, 100, 100, 200, 300}),
             vertex(0, 9, 7, {0, 0, 0, 100, 100, 200, 300})},
         4, 2, 0x00AACCEEu, 0xFFFFFF, 7 * 256},
    };
    for (const auto& c : cases) {
        // Both the real code and the reference are held to the hand-worked numbers. Comparing them
        // only with each other would miss a mistake they share.
        for (int who = 0; who < 2; ++who) {
            // Each run gets a new pair of buffers, so a depth left by an earlier triangle can't
            // reject this one.
            Pair p(0, depthFill(c.model));
            if (who == 0)
                drawReal(c.model, c.v[0], c.v[1], c.v[2], m, p.real(0, H));
            else
                ref::triangle(c.model, c.v[0], c.v[1], c.v[2], m, p.reference(0, H));
            const size_t i = size_t(c.y) * W + c.x;
            const uint32_t got = who == 0 ? p.frame[i] : p.refFrame[i];
            const int32_t z = who == 0 ? p.depth[i] : p.refDepth[i];
            EXPECT_EQ(got & c.mask, c.pixel) << (who ? "reference" : "real") << " model " << c.model << " at " << c.x
                                             << ", " << c.y;
            EXPECT_EQ(z, c.depth) << (who ? "reference" : "real") << " model " << c.model;
        }
    }
}

// ---------------------------------------------------------------------------
// Hand-made triangles: every model, several bands.

TEST(FilledModelsAgainstReference, HandMadeTrianglesInSeveralBands)
{
    using T3 = std::array<TriangleVertex, 3>;
    // Attributes: blue, green, red, tu, tv, eu, ev.
    const std::vector<std::pair<const char*, std::vector<T3>>> cases = {
        {"plain", {{vertex(5, 3, 100, {10, 200, 30, 10, 20, 100, 200}), vertex(40, 12, 300, {250, 5, 90, 300, 40, 300, 120}),
                    vertex(17, 40, -200, {0, 255, 255, 120, 500, 20, 480})}}},
        {"flat top", {{vertex(3, 6, 0, {0, 0, 0, 0, 0, 0, 0}), vertex(50, 6, 2000, {255, 255, 255, 511, 511, 510, 510}),
                       vertex(20, 30, -900, {128, 1, 254, 256, 0, 255, 3})}}},
        {"flat bottom", {{vertex(30, 2, 50, {5, 6, 7, 8, 9, 10, 11}), vertex(2, 33, 60, {250, 240, 230, 400, 300, 200, 100}),
                          vertex(61, 33, 70, {1, 2, 3, 4, 5, 6, 7})}}},
        {"one row", {{vertex(3, 9, 0), vertex(20, 9, 0), vertex(40, 9, 0)}}},
        {"falling colour", {{vertex(2, 0, 9, {2, 1, 0, 0, 0, 0, 0}), vertex(9, 0, 9, {2, 1, 0, 0, 0, 0, 0}),
                             vertex(4, 47, 9, {0, 0, 2, 0, 0, 0, 0})}}},
        {"left of 0", {{vertex(-30, 4, 100, {0, 100, 200, 0, 0, 0, 0}), vertex(20, 10, 200, {255, 0, 10, 500, 500, 500, 500}),
                        vertex(-5, 44, 300, {30, 60, 90, 200, 30, 40, 300})}}},
        {"right of W", {{vertex(50, 1, 100, {0, 100, 200, 20, 30, 40, 50}), vertex(90, 20, 200, {255, 0, 10, 60, 70, 80, 90}),
                         vertex(55, 46, 300, {30, 60, 90, 10, 500, 400, 300})}}},
        {"wider than W", {{vertex(-80, 5, 0, {0, 0, 0, 0, 0, 0, 0}), vertex(150, 20, 1000, {255, 255, 255, 511, 511, 510, 510}),
                           vertex(10, 45, -1000, {90, 180, 40, 100, 300, 20, 30})}}},
        {"steep", {{vertex(10, -20, 100, {0, 50, 100, 5, 6, 7, 8}), vertex(12, 30, 120, {200, 50, 1, 9, 500, 11, 12}),
                    vertex(11, 70, 140, {3, 3, 3, 400, 14, 500, 16})}}},
        {"above and below", {{vertex(20, -100, 100, {0, 50, 100, 5, 6, 7, 8}), vertex(60, 23, 120, {200, 50, 1, 90, 500, 110, 12}),
                              vertex(4, 200, 140, {3, 3, 3, 400, 14, 500, 16})}}},
        {"large depth", {{vertex(1, 1, -30000, {0, 0, 0, 0, 0, 0, 0}), vertex(60, 2, 30000, {255, 255, 255, 500, 500, 500, 500}),
                          vertex(3, 46, 32767, {1, 2, 3, 4, 5, 6, 7})}}},
        {"edge on", {{vertex(10, 10, -32000, {0, 0, 0, 0, 0, 0, 0}), vertex(12, 40, 32000, {255, 255, 255, 500, 500, 500, 500}),
                      vertex(11, 25, 0, {1, 2, 3, 4, 5, 6, 7})}}},
        {"coordinates 512 and -1", {{vertex(5, 5, 0, {0, 0, 0, 512, 0, 0, 0}), vertex(40, 8, 0, {0, 0, 0, 0, 511, 3, 4}),
                                     vertex(9, 40, 0, {0, 0, 0, 511, -1, 5, 6})}}},
        {"coordinates 511", {{vertex(5, 5, 0, {0, 0, 0, 511, 0, 0, 0}), vertex(40, 8, 0, {0, 0, 0, 0, 511, 3, 4}),
                              vertex(9, 40, 0, {0, 0, 0, 511, 511, 5, 6})}}},
        {"saturated corners", {{vertex(-32768, -32768, 0, {0, 0, 0, 0, 0, 0, 0}), vertex(32767, 20, 100, {255, 255, 255, 511, 511, 510, 510}),
                                vertex(10, 32767, -100, {30, 40, 50, 60, 70, 80, 90})}}},
        {"equal depth twice", {{vertex(2, 2, 40, {10, 20, 30, 40, 50, 60, 70}), vertex(50, 4, 40, {10, 20, 30, 40, 50, 60, 70}),
                                vertex(8, 44, 40, {10, 20, 30, 40, 50, 60, 70})},
                               {vertex(2, 2, 40, {90, 80, 70, 140, 150, 160, 170}), vertex(50, 4, 40, {90, 80, 70, 140, 150, 160, 170}),
                                vertex(8, 44, 40, {90, 80, 70, 140, 150, 160, 170})}}},
        {"nearer over farther", {{vertex(2, 2, 40, {10, 20, 30, 40, 50, 60, 70}), vertex(50, 4, 40, {10, 20, 30, 40, 50, 60, 70}),
                                  vertex(8, 44, 40, {10, 20, 30, 40, 50, 60, 70})},
                                 {vertex(0, 10, 80, {90, 80, 70, 14, 15, 16, 17}), vertex(60, 12, -20, {9, 8, 7, 140, 150, 160, 170}),
                                  vertex(30, 40, 41, {100, 0, 200, 300, 300, 300, 300})}}},
    };
    // The list has two adjacent bands, the two joined, and three bands a single row high, where
    // most triangles have to be entered partway down their edges or rejected.
    const int bands[][2] = {{0, 24}, {24, 48}, {0, 48}, {5, 6}, {0, 1}, {47, 48}};
    for (int model : allModels)
        for (const auto& c : cases)
            for (const auto& band : bands)
                for (int gentle = 0; gentle < 2; ++gentle) {
                    // Models other than 4 and 8 are drawn once, with gentle at 0; for those two
                    // the setting is tried both ways.
                    if (gentle && model != 4 && model != 8)
                        continue;
                    expectSameAsReference(model, c.second, band[0], band[1], depthFill(model), gentle, c.first);
                }
}

// A band draws a triangle when a corner's row lies in (ymin, ymax]; asserted
// directly as well as against the reference.
TEST(FilledModelsAgainstReference, CornerRowDecidesAtTheBandEdges)
{
    for (int model : allModels) {
        // Model 10 keeps the bits of a float in the depth array, so the comparison with integerFar
        // below would mean nothing for it.
        if (model == 10)
            continue;
        // Band 10..20: a corner on row 10 does not count, one on row 20 does; a
        // triangle whose interior alone crosses the band is not drawn there.
        const struct {
            // Only the corner rows vary. With rows 4, 10 and 11 the corner on 11 admits the
            // triangle, and row 10 is the single row it can draw in the band.
            int ys[3];
            int ymin, ymax;
            bool drawn;
        } cases[] = {{{4, 10, 10}, 10, 20, false}, {{4, 10, 11}, 10, 20, true}, {{5, 8, 20}, 10, 20, true},
                     {{5, 8, 21}, 10, 20, false}, {{0, 40, 3}, 10, 20, false}, {{-5, 15, 40}, 10, 20, true}};
        for (const auto& c : cases) {
            const std::array<TriangleVertex, 3> t = {vertex(0, c.ys[0], 1, {10, 20, 30, 1, 2, 3, 4}),
                                                     vertex(60, c.ys[1], 2, {10, 20, 30, 1, 2, 3, 4}),
                                                     vertex(30, c.ys[2], 3, {10, 20, 30, 1, 2, 3, 4})};
            Pair p(0, depthFill(model));
            drawReal(model, t[0], t[1], t[2], testMaps().maps(true), p.real(c.ymin, c.ymax));
            // Drawing is detected in the depth array because a pixel's colour may equal the
            // frame's fill, while a pixel that passes the depth test stores a depth nearer than
            // the far value.
            const bool drawn = std::any_of(p.depth.begin(), p.depth.end(), [](int32_t z) { return z != integerFar; });
            EXPECT_EQ(drawn, c.drawn) << "model " << model << " rows " << c.ys[0] << "," << c.ys[1] << "," << c.ys[2];
            expectSameAsReference(model, {t}, c.ymin, c.ymax, depthFill(model), true, "band edge");
        }
    }
}

// ---------------------------------------------------------------------------
// Random triangles.

TEST(FilledModelsAgainstReference, RandomTriangles)
{
    // The fixed seed repeats the same triangles on each run. The standard fixes the generator's
    // output but not that of uniform_int_distribution, so another standard library may draw
    // different ones.
    std::mt19937 rng(20240607);
    // All draws come from one stream, so adding, removing or reordering a call changes every
    // triangle after it.
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int bands[][2] = {{0, 24}, {24, 48}, {0, 48}, {13, 29}};
    for (int model : allModels) {
        for (int round = 0; round < 60; ++round) {
            const int kind = round % 4;  // 0 small, 1 wide, 2 depth ties, 3 extreme
            std::vector<std::array<TriangleVertex, 3>> triangles(size_t(uniform(1, 6)));
            for (auto& t : triangles)
                for (auto& v : t) {
                    // Small triangles reach 40 pixels past the screen and wide ones 300, while the
                    // extreme kind uses nearly the full 16-bit range to strain the edge steps.
                    const int spread = kind == 1 ? 300 : (kind == 3 ? 32767 : 40);
                    // For the extreme kind W + 32767 is above the 16-bit maximum, so the value is
                    // clamped before the cast; otherwise it would wrap round to the far left.
                    v.x = int16_t(std::clamp(uniform(-spread, W + spread), -32768, 32767));
                    v.y = int16_t(std::clamp(uniform(-spread, H + spread), -32768, 32767));
                    v.depth = int16_t(kind == 2 ? uniform(0, 1) : (kind == 3 ? uniform(-32768, 32767) : uniform(-3000, 3000)));
                    // Dividing by 512 keeps the value exact: integers up to 3000000 fit a float's
                    // 24-bit mantissa and 512 is a power of two. The tie kind uses only 0 and 1,
                    // so equal depths are common.
                    v.floatDepth = kind == 2 ? float(uniform(0, 1)) : float(uniform(-3000000, 3000000)) / 512.0f;
                    for (auto& c : v.colour)
                        c = uint16_t(uniform(0, 255));
                    const bool mapped = model == 3 || model == 5;
                    // Models 3 and 5 get coordinates just around the map's limits 0 and 511, and
                    // the others a wider range. The braces also fix the order of the two draws,
                    // which function arguments would not.
                    v.tex = TexCoord{int16_t(mapped ? uniform(-2, 513) : uniform(-40, 560)),
                                     int16_t(mapped ? uniform(-2, 513) : uniform(-40, 560))};
                    v.env = TexCoord{int16_t(uniform(0, 510)), int16_t(uniform(0, 510))};
                    // The check on mapped comes first, so the other models use up no random number
                    // here. For models 3 and 5 about three corners in four are moved inside the
                    // map.
                    if (mapped && uniform(0, 3) != 0)  // mostly inside the map, so they draw
                        v.tex = TexCoord{int16_t(uniform(0, 511)), int16_t(uniform(0, 511))};
                }
            // Stored depths: the far value, or a random field that some pixels pass.
            std::vector<int32_t> depth = depthFill(model);
            if (round % 3 == 1)
                for (auto& z : depth) {
                    if (model == 10) {
                        // The float's bits are copied, not converted, because the depth array
                        // holds 32-bit integers for every model. memcpy does this without breaking
                        // the aliasing rules.
                        const float f = float(uniform(-3000, 3000));
                        std::memcpy(&z, &f, 4);
                    } else {
                        // The range matches corner depths of -3000 to 3000 with 8 fraction bits,
                        // so new pixels pass in some places and fail in others.
                        z = uniform(-3000 * 256, 3000 * 256);
                    }
                }
            const auto& band = bands[round % 4];
            expectSameAsReference(model, triangles, band[0], band[1], depth, round % 2 == 0,
                                  "random round " + std::to_string(round));
        }
    }
}

// The span operations on their own: random ends in either order, partly or
// wholly outside the columns and the band, values far apart.
TEST(FilledModelsAgainstReference, SpansOnTheirOwn)
{
    std::mt19937 rng(4242);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int model : allModels) {
        for (int round = 0; round < 400; ++round) {
            // The row may lie up to two rows outside the screen. Drawing ymin from the upper half
            // and ymax from the lower keeps ymin <= ymax; when both equal H / 2 the band is empty.
            const int y = uniform(-2, H + 1), ymin = uniform(0, H / 2), ymax = uniform(H / 2, H);
            ref::EdgeValues ends[2];
            for (auto& e : ends) {
                // x is a whole column with 8 zero fraction bits. The real functions take whole
                // columns and the reference takes this form, so a fraction would give the two
                // different ends.
                e.x = uniform(-120, W + 120) * 256;
                e.depth = uniform(-3000 * 256, 3000 * 256);
                e.floatDepth = float(uniform(-3000000, 3000000)) / 256.0f;
                for (int k = 0; k < 5; ++k)
                    e.a[k] = uniform(-20 * 256, 530 * 256);
                // The real span ends of these models hold whole colours, so the values must have
                // no fraction, or the reference would start from a colour the real function never
                // receives.
                if (model == 0 || model == 2)  // integer colours at the ends
                    for (int k = 0; k < 3; ++k)
                        e.a[k] = uniform(0, 255) * 256;
                // Model 6 passes its colours on with their fraction, so any value up to 255 * 256
                // is allowed. Its texture coordinates keep the wide range set above.
                if (model == 6)
                    for (int k = 0; k < 3; ++k)
                        e.a[k] = uniform(0, 255 * 256);
            }
            std::vector<int32_t> depth = depthFill(model);
            if (round % 2)
                for (auto& z : depth)
                    z = model == 10 ? depth[0] : uniform(-3000 * 256, 3000 * 256);
            // The nonzero fill makes a pixel that only one side wrote show up, even when the
            // colour written is black.
            Pair p(0x22222222u, depth);
            const ref::Maps m = testMaps().maps(round % 3 != 0);
            const RasterTarget t = p.real(ymin, ymax);
            const int xa = ends[0].x >> 8, xb = ends[1].x >> 8;
            // Each case packs the same two ends into the form its real function takes. The ends
            // are handed over unsorted, so putting left before right is up to the function called.
            switch (model) {
            case 0:
            case 2: {
                GouraudSpanEnd g[2];
                for (int i = 0; i < 2; ++i) {
                    g[i].x = ends[i].x >> 8;
                    g[i].depth = ends[i].depth;
                    // The shift loses nothing, because the colours of these two models were made
                    // as whole numbers above.
                    for (int k = 0; k < 3; ++k)
                        g[i].colour[k] = ends[i].a[k] >> 8;
                }
                DrawGouraudSpan(y, g[0], g[1], t);
                break;
            }
            case 1: DrawFlatSpan(y, xa, ends[0].depth, xb, ends[1].depth, m.faceColour, t); break;
            case 10: DrawFlatSpanFloatDepth(y, xa, ends[0].floatDepth, xb, ends[1].floatDepth, m.faceColour, t); break;
            // Models 3 and 5 share one span function and differ only in the map they read.
            case 3:
            case 5: {
                const MappedSpanEnd a{xa, ends[0].a[0], ends[0].a[1], ends[0].depth};
                const MappedSpanEnd b{xb, ends[1].a[0], ends[1].a[1], ends[1].depth};
                DrawMappedSpan(y, a, b, model == 3 ? m.environment : m.texture, t);
                break;
            }
            case 6: {
                GouraudTexturedSpanEnd g[2];
                for (int i = 0; i < 2; ++i) {
                    g[i].x = ends[i].x >> 8;
                    g[i].depth = ends[i].depth;
                    for (int k = 0; k < 3; ++k)
                        g[i].colour[k] = ends[i].a[k];
                    g[i].tu = ends[i].a[3];
                    g[i].tv = ends[i].a[4];
                }
                DrawGouraudTexturedSpan(y, g[0], g[1], m.texture, t);
                break;
            }
            // The remaining models interpolate two coordinate pairs, taken from a[0] to a[3]; a[4]
            // is left unused. They differ in which maps they read.
            default: {
                PairSpanEnd e[2];
                for (int i = 0; i < 2; ++i)
                    e[i] = PairSpanEnd{ends[i].x >> 8, ends[i].depth, ends[i].a[0], ends[i].a[1], ends[i].a[2], ends[i].a[3]};
                if (model == 4)
                    DrawBumpSpan(y, e[0], e[1], m.environment, m.bumps, t);
                else if (model == 7)
                    DrawDoubleTextureSpan(y, e[0], e[1], m.environment, m.texture, t);
                else
                    DrawBumpTextureSpan(y, e[0], e[1], m.environment, m.bumps, m.texture, t);
                break;
            }
            }
            // The reference gets the original ends, the same row and the same band, but writes to
            // its own buffers, so both results can be compared afterwards.
            ref::span(model, y, ends[0], ends[1], m, p.reference(ymin, ymax));
            // The number of frame bytes that count depends on the model. An empty result means the
            // two sides agree; otherwise the text describing the difference goes into the failure
            // message.
            const std::string diff = p.differences(significantBytes(model));
            EXPECT_TRUE(diff.empty()) << "model " << model << " row " << y << " band " << ymin << ".." << ymax << " x "
                                      << xa << " .. " << xb << "\n" << diff;
        }
    }
}


}  // namespace
