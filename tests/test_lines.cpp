// The plain line primitive and the depth-tested wireframe lines: pixels per case,
// attribute steps, whole-or-nothing rejection and the depth test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/lines.h"
#include "support/canvas.h"
#include "support/corners.h"
#include "support/line_reference.h"

namespace {

constexpr uint32_t green = 0x0000FF00;
// A stored depth above the ones worked out in these cases (the largest is 100 * 256), so the first
// line over an untouched pixel passes the depth test.
constexpr int32_t farDepth = 0x13880000;

// Rows of '#' (pixel differs from fill) and '.'.
std::string picture(const std::vector<uint32_t>& frame, int w, int h, uint32_t fill = 0)
{
    return support::picture(frame, w, h, fill);
}

// Starts with frame 0 and depth farDepth, so a pixel that was never drawn can be recognised in
// either buffer.
struct Canvas : support::Canvas {
    Canvas(int width, int height) : support::Canvas(width, height, 0, farDepth) {}
    std::string picture() const { return support::Canvas::picture(0); }
};

// The colour arguments run from the low byte of the pixel upwards: blue is channel 0, green
// channel 1, red channel 2, so a red of 70 appears in the frame as 70 << 16. Inside this function
// the parameter green hides the constant of that name.
LineVertex end(int x, int y, int depth, uint16_t blue = 0, uint16_t green = 0, uint16_t red = 0)
{
    return support::colourCorner<LineVertex>(x, y, depth, blue, green, red);
}

// Leaves the colours at 0, since a textured line takes its pixels from the map. The casts keep u
// and v in signed 16 bits, so negative coordinates reach the line code as such.
LineVertex mapEnd(int x, int y, int depth, int u, int v)
{
    LineVertex e = end(x, y, depth);
    e.u = int16_t(u);
    e.v = int16_t(v);
    return e;
}

}  // namespace

TEST(DrawLine, PixelsPerCase)
{
    // A sloped or vertical line fills both end rows, while a horizontal one leaves out its right
    // end whichever end comes first: 5 to 2 gives columns 2, 3 and 4. A line of one point still
    // gives one pixel.
    struct Case {
        int x0, y0, x1, y1;
        const char* picture;
    } cases[] = {
        {0, 0, 4, 3,
         "#.....\n"
         ".#....\n"
         "..#...\n"
         "...#..\n"},  // (4, 3) itself is not drawn
        {0, 0, 1, 3,
         "#.....\n"
         "#.....\n"
         "#.....\n"
         ".#....\n"},
        {4, 3, 0, 0,
         "#.....\n"
         ".#....\n"
         "..#...\n"
         "...#..\n"},  // the same line from its other end
        {0, 0, 0, 3,
         "#.....\n"
         "#.....\n"
         "#.....\n"
         "#.....\n"},  // vertical: both end rows
        {0, 0, 3, 0,
         "###...\n"
         "......\n"
         "......\n"
         "......\n"},  // horizontal: the right end excluded
        {5, 2, 2, 2,
         "......\n"
         "......\n"
         "..###.\n"
         "......\n"},
        {5, 3, 5, 3,
         "......\n"
         "......\n"
         "......\n"
         ".....#\n"},  // one pixel
        {5, 0, 0, 3,  // runs start half a pixel in: the top row gets column 4, not 5
         "....#.\n"
         "..##..\n"
         ".#....\n"
         "#.....\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
        std::vector<uint32_t> frame(6 * 4, 0);
        // The target is shared state that holds a raw pointer, so it must be set again for each
        // new frame before DrawLine runs.
        setLineTarget(frame.data(), 6, 4);
        DrawLine(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(picture(frame, 6, 4), c.picture);
        // The picture only tells drawn from undrawn, so the exact colour of the pixels is checked
        // here.
        for (uint32_t p : frame)
            ASSERT_TRUE(p == 0 || p == green);
    }
}

TEST(DrawLine, EndOutsideTheTargetDrawsNothing)
{
    // Each case moves one coordinate one step outside the 6 x 4 target: x = 6, y = 4, x = -1 and y
    // = -1. The part of the line that lies inside must stay undrawn too, because lines are
    // rejected whole and not clipped.
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {{0, 0, 6, 2}, {0, 0, 2, 4}, {-1, 0, 3, 3}, {2, -1, 2, 3}};
    for (const Case& c : cases) {
        // Six cells more than the target needs: a pixel written to row 4 lands in this spare row
        // and shows up in the five-row picture, instead of running past the vector.
        std::vector<uint32_t> frame(6 * 4 + 6, 0);
        setLineTarget(frame.data(), 6, 4);
        DrawLine(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(picture(frame, 6, 5), "......\n......\n......\n......\n......\n")
            << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
    std::vector<uint32_t> frame(6 * 4 + 6, 0);
    setLineTarget(frame.data(), 6, 4);
    // The arguments are the two columns and then the row, so these runs reach column 6 and row 4,
    // each one past the target. The run does its own rejection even when it is not called through
    // DrawLine.
    DrawHorizontalRun(0, 6, 0);
    DrawHorizontalRun(0, 2, 4);
    EXPECT_EQ(picture(frame, 6, 5), "......\n......\n......\n......\n......\n");
}

TEST(DrawShadedLine, ChannelStepsAlongARow)
{
    // P at column 10 with the channel 0 to Q at column 14 with it 255, in each
    // channel and from either end: columns 10 to 13 get 0, 63, 127, 191.
    for (int channel = 0; channel < 3; ++channel)
        for (bool fromLeft : {true, false}) {
            // Swapping the arguments must change nothing: the line is walked from its left end
            // either way, so the pixel left out is column 14 even when that end is passed first.
            SCOPED_TRACE(testing::Message() << "channel " << channel << (fromLeft ? " from the left" : " from the right"));
            Canvas canvas(16, 2);
            LineVertex left = end(10, 1, 100), right = end(14, 1, 100);
            right.colour[channel] = 255;
            if (fromLeft)
                DrawShadedLine(left, right, canvas.whole());
            else
                DrawShadedLine(right, left, canvas.whole());
            // The step is 255 / 4 = 63.75 per column, and the fraction is cut and not rounded:
            // 63.75, 127.5 and 191.25 become 63, 127 and 191.
            const uint32_t expected[] = {0, 63, 127, 191};
            // Comparing the whole pixel also shows that the two other channels stay 0.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(canvas.at(10 + i, 1), expected[i] << (8 * channel)) << "column " << 10 + i;
            // Depths are stored times 256, so an end depth of 100 is kept as 25600.
            EXPECT_EQ(canvas.depthAt(13, 1), 100 * 256);
            EXPECT_EQ(canvas.depthAt(14, 1), farDepth);  // Q itself is not drawn
            EXPECT_EQ(canvas.depthAt(9, 1), farDepth);
        }
}

TEST(DrawShadedLine, PixelsPerCase)
{
    // The shorter axis advances by a truncated 3 * 256 / 7 = 109 per pixel: in the steep case row
    // 3 gives 327 >> 8 = 1 and row 5 gives 545 >> 8 = 2. The end left out is the right one, or the
    // lower one for steep and vertical lines, whatever the argument order. That is why a line of
    // one point draws nothing here, unlike DrawLine.
    struct Case {
        int px, py, qx, qy;
        const char* picture;
    } cases[] = {
        {0, 0, 3, 7,  // steep: x = (i x 109) >> 8
         "#.......\n"
         "#.......\n"
         "#.......\n"
         ".#......\n"
         ".#......\n"
         "..#.....\n"
         "..#.....\n"
         "........\n"},
        {7, 1, 0, 4,  // shallow, drawn from the left end: y = (1024 - i x 109) >> 8
         "........\n"
         ".....##.\n"
         "...##...\n"
         ".##.....\n"
         "#.......\n"
         "........\n"
         "........\n"
         "........\n"},
        {1, 5, 4, 2,  // diagonal upwards
         "........\n"
         "........\n"
         "........\n"
         "...#....\n"
         "..#.....\n"
         ".#......\n"
         "........\n"
         "........\n"},
        {2, 6, 2, 3,  // vertical, drawn from the upper end
         "........\n"
         "........\n"
         "........\n"
         "..#.....\n"
         "..#.....\n"
         "..#.....\n"
         "........\n"
         "........\n"},
        {3, 3, 3, 3,  // both ends on one pixel: nothing
         "........\n"
         "........\n"
         "........\n"
         "........\n"
         "........\n"
         "........\n"
         "........\n"
         "........\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " - " << c.qx << "," << c.qy);
        Canvas canvas(8, 8);
        DrawShadedLine(end(c.px, c.py, 1, 255, 255, 255), end(c.qx, c.qy, 1, 255, 255, 255), canvas.whole());
        EXPECT_EQ(canvas.picture(), c.picture);
    }
}

TEST(DrawShadedLine, AnEndOutsideByOnePixelRejectsTheLine)
{
    // On the 8 x 6 canvas (7, 5) is the last pixel. Every rejected case has one coordinate just
    // past an edge, and the last case puts the outside end first, so both ends have to be tested.
    struct Case {
        int px, py, qx, qy;
        bool drawn;
    } cases[] = {
        {0, 0, 7, 5, true},  {0, 0, 8, 5, false}, {0, 0, 7, 6, false},
        {-1, 0, 7, 5, false}, {0, -1, 7, 5, false}, {8, 5, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " - " << c.qx << "," << c.qy);
        Canvas canvas(8, 6);
        DrawShadedLine(end(c.px, c.py, 1, 9, 9, 9), end(c.qx, c.qy, 1, 9, 9, 9), canvas.whole());
        // The textured line goes onto the same canvas with the same ends, so in the rejected cases
        // a pixel from either function would change the picture. The map colour is not 0, which
        // keeps such a pixel visible.
        LineVertex p = mapEnd(c.px, c.py, 1, 0, 0), q = mapEnd(c.qx, c.qy, 1, 0, 0);
        const std::vector<uint32_t> map(mapCells, 0x00ABCDEF);
        DrawTexturedLine(p, q, map.data(), canvas.whole());
        EXPECT_EQ(canvas.picture() != Canvas(8, 6).picture(), c.drawn);
    }
}

TEST(DrawShadedLine, EqualOrNearerStoredDepthKeepsThePixel)
{
    Canvas canvas(8, 3);
    // Covers columns 0 to 6, because the right end at column 7 is left out. That is why the last
    // expected value is 0.
    DrawShadedLine(end(0, 1, 10, 200), end(7, 1, 10, 200), canvas.whole());  // depth 10 everywhere
    DrawShadedLine(end(0, 1, 10, 0, 50), end(4, 1, 10, 0, 50), canvas.whole());  // same depth: loses
    DrawShadedLine(end(4, 1, 9, 0, 0, 70), end(7, 1, 9, 0, 0, 70), canvas.whole());  // nearer: wins
    // Columns 0 to 3 keep the first line's 200 although the second line passed over them at equal
    // depth: a pixel is replaced only by a strictly smaller depth. Columns 4 to 6 show the third
    // line, at depth 9 against 10.
    const uint32_t expected[] = {200, 200, 200, 200, 70u << 16, 70u << 16, 70u << 16, 0};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(canvas.at(x, 1), expected[x]) << "column " << x;
    EXPECT_EQ(canvas.depthAt(4, 1), 9 * 256);
}

TEST(DrawShadedLine, DepthIsInterpolatedAndSteppedPastHiddenPixels)
{
    // Depth 0 to 40 over four pixels: 0, 10, 20, 30 (x 256). A nearer pixel in
    // the middle keeps its value and the line resumes after it.
    Canvas canvas(6, 1);
    // The line reaches column 2 at depth 20, behind this stored 5, so the pixel fails the test
    // there.
    canvas.depth[2] = 5 * 256;
    DrawShadedLine(end(0, 0, 0, 1), end(4, 0, 40, 1), canvas.whole());
    EXPECT_EQ(canvas.depthAt(0, 0), 0);
    EXPECT_EQ(canvas.depthAt(1, 0), 10 * 256);
    EXPECT_EQ(canvas.depthAt(2, 0), 5 * 256);
    EXPECT_EQ(canvas.at(2, 0), 0u);
    // If the depth were not stepped at the hidden pixel, column 3 would get 20 * 256 here.
    EXPECT_EQ(canvas.depthAt(3, 0), 30 * 256);
}

TEST(DrawTexturedLine, SamplesTheMapAndWrapsCoordinates)
{
    std::vector<uint32_t> map(mapCells);
    // Each cell holds its own index, so a wrong pixel directly tells which cell was read.
    for (int i = 0; i < mapCells; ++i)
        map[size_t(i)] = 0xC0000000u | uint32_t(i);  // all four bytes are copied
    // The cell is v * 512 + u taken modulo the whole map, not u and v wrapped one by one. At u =
    // 512, v = 9 the index is 5120, which is column 0 of row 10, and u = -2, v = 0 gives the
    // second last cell of the map. Over four pixels u from 0 to 8 steps by 2, hence the cells 0,
    // 2, 4 and 6 of row 3.
    struct Case {
        int u0, v0, u1, v1;
        uint32_t cells[4];
    } cases[] = {
        {0, 3, 8, 3, {3 * 512 + 0, 3 * 512 + 2, 3 * 512 + 4, 3 * 512 + 6}},
        {510, 7, 514, 11, {7 * 512 + 510, 8 * 512 + 511, 9 * 512 + 512, 10 * 512 + 513}},  // column 512 is the next row's 0
        {5, -1, 5, -1, {mapCells - 512 + 5, mapCells - 512 + 5, mapCells - 512 + 5, mapCells - 512 + 5}},
        {-2, 0, 2, 0, {mapCells - 2, mapCells - 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u0 << " to " << c.u1 << ", v " << c.v0 << " to " << c.v1);
        Canvas canvas(8, 2);
        DrawTexturedLine(mapEnd(2, 1, 1, c.u0, c.v0), mapEnd(6, 1, 1, c.u1, c.v1), map.data(), canvas.whole());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(canvas.at(2 + i, 1), 0xC0000000u | c.cells[i]) << "pixel " << i;
        // Column 6 is the right end and must stay undrawn.
        EXPECT_EQ(canvas.at(6, 1), 0u);
    }
}

// ---------------------------------------------------------------------------
// Against the slow references of support/, bit for bit.

namespace {

using namespace support;

// Holds both the reference and DrawLine to pixels written out by hand, so their agreement in the
// next test rests on more than each other.
TEST(LinesAgainstReference, WorkedPlainLines)
{
    const int w = 8, h = 8;
    const struct {
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {0, 0, 4, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
        {0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {5, 5, 5, 5, {{5, 5}}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> expected(size_t(w * h), 0), mine(size_t(w * h), 0), theirs(size_t(w * h), 0);
        for (const auto& [x, y] : c.pixels)
            expected[size_t(y * w + x)] = 0x0000FF00;
        refDrawLine(mine, w, c.x0, c.y0, c.x1, c.y1, 0x0000FF00);
        setLineTarget(theirs.data(), uint32_t(w), uint32_t(h));
        // The colour is a field of the shared target and not an argument of DrawLine, whereas the
        // reference takes it as a parameter. Both must be given the same value.
        lineTarget.colour = 0x0000FF00;
        DrawLine(c.x0, c.y0, c.x1, c.y1);
        EXPECT_SAME_BUFFER(expected, mine, w, h, "reference " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        EXPECT_SAME_BUFFER(expected, theirs, w, h, "DrawLine " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
    }
    // The frames above are already destroyed, so the shared target must not keep pointing at them.
    setLineTarget(nullptr, 0, 0);
}

TEST(LinesAgainstReference, PlainLinesMatchTheReference)
{
    const int w = 64, h = 48;
    const uint32_t colour = 0x0000FF00;
    // Hand-made: every direction and length class, both end orders.
    std::vector<std::array<int, 4>> lines = {
        {0, 0, 4, 3}, {0, 0, 1, 3}, {0, 0, 0, 3}, {0, 0, 3, 0}, {5, 5, 5, 5}, {63, 47, 0, 0}, {0, 47, 63, 0},
        {10, 3, 10, 40}, {3, 10, 60, 10}, {60, 2, 1, 3}, {1, 3, 60, 2}, {7, 7, 8, 40}, {40, 0, 0, 47}, {2, 2, 5, 5},
    };
    // A fixed seed gives the same 500 lines in every run, so a failure can be repeated.
    Rng rng(21);
    for (int i = 0; i < 500; ++i)
        lines.push_back({rng.range(0, w - 1), rng.range(0, h - 1), rng.range(0, w - 1), rng.range(0, h - 1)});
    for (const auto& l : lines) {
        // A fill of 7 differs from the line colour and from 0, so a stray zero written by one side
        // also counts as a difference.
        std::vector<uint32_t> mine(size_t(w * h), 7), theirs(size_t(w * h), 7);
        refDrawLine(mine, w, l[0], l[1], l[2], l[3], colour);
        setLineTarget(theirs.data(), uint32_t(w), uint32_t(h));
        lineTarget.colour = colour;
        DrawLine(l[0], l[1], l[2], l[3]);
        ASSERT_TRUE(mine == theirs) << "line " << l[0] << "," << l[1] << " to " << l[2] << "," << l[3] << "\n"
                                    << differences(mine, theirs, w, h);
    }
    setLineTarget(nullptr, 0, 0);
}

TEST(LinesAgainstReference, WorkedShadedLineAlongARow)
{
    LineCanvas c(16, 2);
    // Only the columns and one channel are set. The expected pixels need the remaining fields to
    // start at 0, which puts the line in row 0.
    LineVertex p, q;
    p.x = 10;
    q.x = 14;
    q.colour[1] = 255;
    DrawShadedLine(p, q, c.target());
    const uint32_t expected[] = {0, 63u << 8, 127u << 8, 191u << 8, 0, 0};
    for (int x = 10; x < 16; ++x)
        EXPECT_EQ(c.frame[size_t(x)], expected[x - 10]) << "column " << x;
}

// Many lines in sequence into one depth buffer, so hidden and equal-depth pixels
// and the steps past them are exercised; ends one pixel outside now and then.
TEST(LinesAgainstReference, DepthTestedLinesMatchTheReference)
{
    const int w = 64, h = 48;
    for (int round = 0; round < 40; ++round) {
        // Each round has its own seed, so a failing round does not depend on the random draws of
        // the rounds before it.
        Rng rng(uint64_t(round) + 40);
        const std::vector<uint32_t> map = randomTexture(rng);
        // The reference draws into mine, the tested functions into theirs.
        LineCanvas mine(w, h), theirs(w, h);
        // Mixes far pixels with depths on both sides of zero, so lines are partly hidden from the
        // start.
        for (int32_t& d : mine.depth)
            d = rng.range(0, 2) == 0 ? 0x13880000 : rng.range(-300 * 256, 300 * 256);
        // Must follow the depth noise: both canvases have to start equal, or the final comparison
        // would mean nothing.
        theirs = mine;
        for (int i = 0; i < 60; ++i) {
            LineVertex p = randomLineEnd(rng, w, h), q = randomLineEnd(rng, w, h);
            // Random ends seldom meet these special shapes, so four of every nine lines are bent
            // into them. The other five stay as drawn.
            if (i % 9 == 1)
                q.x = p.x;  // vertical
            if (i % 9 == 2)
                q.y = p.y;  // horizontal
            if (i % 9 == 3) {  // diagonal
                const int d = rng.range(-20, 20);
                // The end may leave the canvas here, as d is added without a limit. Such a line
                // must be rejected by both sides alike.
                q.x = int16_t(p.x + d);
                q.y = int16_t(p.y + (rng.range(0, 1) ? d : -d));
            }
            if (i % 9 == 4)
                q = p;  // one pixel: nothing
            // Every fourth line is drawn twice. Position and depth stay the same the second time,
            // so each pixel the first pass wrote is now a tie and must keep its old colour,
            // although the colours, p.u and q.v have changed.
            for (int repeat = 0; repeat < (i % 4 == 0 ? 2 : 1); ++repeat) {
                if (repeat == 1) {  // the same line again with other attributes: all ties
                    const LineVertex p2 = randomLineEnd(rng, w, h), q2 = randomLineEnd(rng, w, h);
                    std::copy(p2.colour, p2.colour + 3, p.colour);
                    std::copy(q2.colour, q2.colour + 3, q.colour);
                    p.u = p2.u;
                    q.v = q2.v;
                }
                // Even rounds test shaded lines and odd rounds textured ones, each against its own
                // reference.
                if (round % 2 == 0) {
                    refShadedLine(p, q, w, h, mine.frame, mine.depth);
                    DrawShadedLine(p, q, theirs.target());
                } else {
                    refTexturedLine(p, q, map.data(), w, h, mine.frame, mine.depth);
                    DrawTexturedLine(p, q, map.data(), theirs.target());
                }
            }
        }
        EXPECT_SAME_BUFFER(mine.frame, theirs.frame, w, h, "frame, round " << round);
        EXPECT_SAME_BUFFER(mine.depth, theirs.depth, w, h, "depth, round " << round);
        // Stops after the first bad round, so the output is not flooded by later ones.
        if (HasFailure())
            return;
    }
}

}  // namespace
