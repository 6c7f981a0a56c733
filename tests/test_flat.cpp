// Flat shading: the four-lane fills against their one-pixel twins, the group and
// single-pixel paths, model 1's integer and model 10's float depth, model 10's
// whole-area drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "raster/internal/flat.h"
#include "support/canvas.h"
#include "support/corners.h"
#include "support/filled_reference.h"

namespace {

constexpr uint32_t background = 0x0000002E;  // shown as '.'
constexpr uint32_t colourA = 0xFF000041;      // 'A'
constexpr uint32_t colourB = 0xFF000042;      // 'B'

int32_t bitsOf(float f) { return support::floatBits(f); }
float floatOf(int32_t b) { return support::bitsFloat(b); }

// An 8-column target with two guard rows below it that nothing may touch.
struct Buffers : support::Canvas {
    static constexpr int guardRows = 2;
    Buffers(int w, int h, int32_t far) : Canvas(w, h, background, far, {guardRows, 0, 0}) {}
    // Each pixel's low byte as a character, guard rows included.
    std::string picture() const
    {
        return pictureOf([](uint32_t p) { return char(p & 0xFF); });
    }
};

std::string rows(std::initializer_list<const char*> list) { return support::rows(list); }

TriangleVertex corner(int x, int y, int depth) { return support::cornerAt(x, y, depth); }
TriangleVertex floatCorner(int x, int y, float depth) { return support::floatCornerAt(x, y, depth); }

// Small deterministic generator for stored depths.
uint32_t nextValue(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

}  // namespace

TEST(FlatFill, FourLaneFillAgreesWithPlainFillBitForBit)
{
    struct Case {
        int32_t d, s;
    };
    const Case cases[] = {{1000, 0}, {1000, 37}, {5000, -333}, {0x7FFFFF00, 0x40}, {INT32_MIN, -1}, {-7, 3}};
    uint32_t state = 12345;
    for (int count = 0; count <= 13; ++count) {
        for (const Case& c : cases) {
            std::vector<int32_t> stored(16);
            for (int32_t& z : stored) {
                // Around the span's depths, so lanes pass and fail in mixed groups.
                const int32_t offset = int32_t(nextValue(state) % 2001) - 1000;
                z = int32_t(uint32_t(c.d) + uint32_t(offset) + uint32_t(c.s) * (uint32_t(&z - stored.data())));
            }
            std::vector<uint32_t> frameA(16, background), frameB(16, background);
            std::vector<int32_t> depthA = stored, depthB = stored;
            fillFlatRun(frameA.data(), depthA.data(), count, c.d, c.s, colourA);
            fillFlatRunScalar(frameB.data(), depthB.data(), count, c.d, c.s, colourA);
            EXPECT_EQ(frameA, frameB) << "count " << count << " d " << c.d << " s " << c.s;
            EXPECT_EQ(depthA, depthB) << "count " << count << " d " << c.d << " s " << c.s;
            for (int i = count; i < 16; ++i)
                EXPECT_EQ(frameA[i], background) << "past the run, count " << count;
        }
    }
}

TEST(FlatFill, FloatFourLaneFillAgreesWithPlainFillBitForBit)
{
    struct Case {
        float d, s;
    };
    const Case cases[] = {{1.0f, 4e-8f}, {100.25f, -0.1f}, {-3.0f, 1.0f / 3.0f}, {6000.0f, 0.0f}, {1e30f, 1e29f}};
    uint32_t state = 777;
    for (int count = 0; count <= 13; ++count) {
        for (const Case& c : cases) {
            std::vector<int32_t> stored(16);
            for (size_t i = 0; i < stored.size(); ++i) {
                const float jitter = float(int32_t(nextValue(state) % 5) - 2) * std::fabs(c.s) + (nextValue(state) % 3 == 0 ? 1e-7f : 0.0f);
                stored[i] = bitsOf(c.d + float(i) * c.s + jitter);
            }
            stored[3] = bitsOf(std::numeric_limits<float>::quiet_NaN());  // never passes
            std::vector<uint32_t> frameA(16, background), frameB(16, background);
            std::vector<int32_t> depthA = stored, depthB = stored;
            fillFlatRunFloat(frameA.data(), depthA.data(), count, c.d, c.s, colourA);
            fillFlatRunFloatScalar(frameB.data(), depthB.data(), count, c.d, c.s, colourA);
            EXPECT_EQ(frameA, frameB) << "count " << count << " d " << c.d << " s " << c.s;
            EXPECT_EQ(depthA, depthB) << "count " << count << " d " << c.d << " s " << c.s;
            EXPECT_EQ(frameA[3], background);
        }
    }
}

TEST(FlatFill, GroupWritesExactlyTheNearerLanes)
{
    // Lanes 100, 110, 120, 130 against stored 101 (nearer), 110 (equal), 500, 129.
    std::vector<uint32_t> frame(4, background);
    std::vector<int32_t> depth = {101, 110, 500, 129};
    fillFlatRun(frame.data(), depth.data(), 4, 100, 10, colourA);
    EXPECT_EQ(frame, (std::vector<uint32_t>{colourA, background, colourA, background}));
    EXPECT_EQ(depth, (std::vector<int32_t>{100, 110, 120, 129}));

    std::vector<uint32_t> none(4, background);
    std::vector<int32_t> front = {5, 5, 5, 5};
    fillFlatRun(none.data(), front.data(), 4, 100, 10, colourA);
    EXPECT_EQ(none, std::vector<uint32_t>(4, background));
    EXPECT_EQ(front, std::vector<int32_t>(4, 5));
}

TEST(FlatFill, FloatShortSpansStepPixelByPixelButGroupsRoundEachLane)
{
    // From 1.0 by 4e-8: one step rounds back to 1.0, so single pixels stay at 1.0,
    // while lane 2 (1 + 8e-8) and lane 3 round up to the next float, 1 + 2^-23.
    const float up = 1.0f + std::ldexp(1.0f, -23);
    const float s = 4e-8f;
    for (int count : {3, 4}) {
        std::vector<uint32_t> frame(4, background);
        std::vector<int32_t> depth = {bitsOf(2.0f), bitsOf(2.0f), bitsOf(up), bitsOf(2.0f)};
        fillFlatRunFloat(frame.data(), depth.data(), count, 1.0f, s, colourA);
        if (count == 3) {
            EXPECT_EQ(frame, (std::vector<uint32_t>{colourA, colourA, colourA, background}));
            EXPECT_EQ(floatOf(depth[2]), 1.0f);
        } else {
            EXPECT_EQ(frame, (std::vector<uint32_t>{colourA, colourA, background, colourA}));
            EXPECT_EQ(floatOf(depth[2]), up);
            EXPECT_EQ(floatOf(depth[3]), up);
        }
    }
}

TEST(FlatModel1, NearerFaceWinsAndEqualDepthKeepsTheFirst)
{
    const char* expected[] = {
        "BBBBBBBB", "BBBBBBB.", "BBBBBAA.", "BBBBAAA.", "BBBAAAA.", "BBAAAAA.", "BAAAAAA.", "B.......", "........", "........",
    };
    // A at depth 10 drawn after B at depth 20, and before B at depth 10: A wins both.
    for (int nearB : {20, 10}) {
        Buffers b(8, 8, 0x13880000);
        const TriangleVertex a0 = corner(7, 1, 10), a1 = corner(7, 7, 10), a2 = corner(0, 7, 10);
        const TriangleVertex b0 = corner(0, 0, nearB), b1 = corner(8, 0, nearB), b2 = corner(0, 8, nearB);
        if (nearB == 20) {
            DrawFlatTriangle(b0, b1, b2, colourB, b.band(0, 8));
            DrawFlatTriangle(a0, a1, a2, colourA, b.band(0, 8));
        } else {
            DrawFlatTriangle(a0, a1, a2, colourA, b.band(0, 8));
            DrawFlatTriangle(b0, b1, b2, colourB, b.band(0, 8));
        }
        EXPECT_EQ(b.picture(), rows({expected[0], expected[1], expected[2], expected[3], expected[4], expected[5],
                                     expected[6], expected[7], expected[8], expected[9]}))
            << "B at depth " << nearB;
        EXPECT_EQ(b.depth[3 * 8 + 4], 10 * 256);
    }
}

TEST(FlatModel1, DepthStepsByTruncationAcrossTheSpan)
{
    // Row 0 runs from depth 0 to depth 7 over 8 pixels: 1792 / 8 = 224 per pixel.
    Buffers b(8, 8, 0x13880000);
    DrawFlatTriangle(corner(0, 0, 0), corner(8, 0, 7), corner(0, 8, 0), colourA, b.band(0, 8));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(b.depth[x], 224 * x) << "column " << x;
    // Row 1: short edge depth 1792 - 224 = 1568 at x 7; 1568 / 7 = 224 again.
    EXPECT_EQ(b.depth[8 + 6], 224 * 6);
    EXPECT_EQ(b.frame[8 + 7], background);
}

TEST(FlatModel1, SpanLeftClipAndBandRows)
{
    Buffers b(8, 4, 0x13880000);
    // From x -4 (depth 0) to 6 (depth 2560): 256 per pixel, column 0 at 1024.
    DrawFlatSpan(1, 6, 2560, -4, 0, colourA, b.band(1, 2));
    DrawFlatSpan(2, -4, 0, 6, 2560, colourA, b.band(1, 2));  // outside the band
    EXPECT_EQ(b.picture(), rows({"........", "AAAAAA..", "........", "........", "........", "........"}));
    EXPECT_EQ(b.depth[8], 1024);
    EXPECT_EQ(b.depth[8 + 5], 1024 + 5 * 256);
}

TEST(FlatModel1, SpanEndsBeyond2To23WrapTheir88FormAsTheGouraudSpanDoes)
{
    // x = 2^23 + 2 has the 8.8 form 2^31 + 512, which wraps to -2^31 + 512: the
    // end lands at column -2^23 + 2, so the span runs from far left to column 3
    // and draws columns 0..2 with the (equal) depth of its ends.
    Buffers b(8, 1, 0x13880000);
    DrawFlatSpan(0, 8388610, 1024, 3, 1024, colourA, b.whole());
    EXPECT_EQ(b.picture(), rows({"AAA.....", "........", "........"}));
    EXPECT_EQ(b.depth[2], 1024);
    Buffers f(8, 1, bitsOf(1.0f));
    DrawFlatSpanFloatDepth(0, 3, 0.5f, 8388610, 0.5f, colourB, f.whole());
    EXPECT_EQ(f.picture(), rows({"BBB.....", "........", "........"}));
    EXPECT_EQ(floatOf(f.depth[2]), 0.5f);
}

TEST(FlatModel1, BandRejectionAndRowsBelowTheTarget)
{
    // Corners on rows 0, 3 and 20 in a band of rows 4..8: no corner in it, not drawn.
    Buffers b(8, 8, 0x13880000);
    DrawFlatTriangle(corner(0, 0, 1), corner(8, 3, 1), corner(0, 20, 1), colourA, b.band(4, 8));
    EXPECT_EQ(b.picture(), rows({"........", "........", "........", "........", "........", "........", "........",
                                 "........", "........", "........"}));
    // A band reaching past the buffer still stops at its last row.
    DrawFlatTriangle(corner(0, 0, 1), corner(8, 3, 1), corner(0, 20, 1), colourA, b.band(0, 20));
    const std::string pic = b.picture();
    EXPECT_EQ(pic.substr(8 * 9), rows({"........", "........"}));
    EXPECT_EQ(pic.substr(7 * 9, 9), "AAAAAA..\n");
}

TEST(FlatModel10, FloatDepthInterpolatesAndClipsLeft)
{
    Buffers b(8, 8, bitsOf(6000.1f));
    // Row 0 from x -4 (depth 0) to 4 (depth 8): 1 per pixel; column 0 holds 4.
    DrawFlatTriangleFloatDepth(floatCorner(-4, 0, 0.0f), floatCorner(4, 0, 8.0f), floatCorner(-4, 8, 0.0f), colourA, b.band(0, 8));
    EXPECT_EQ(b.picture(), rows({"AAAA....", "AAA.....", "AA......", "A.......", "........", "........", "........",
                                 "........", "........", "........"}));
    EXPECT_EQ(b.floatDepthAt(0, 0), 4.0f);
    EXPECT_EQ(b.floatDepthAt(3, 0), 7.0f);
    EXPECT_EQ(b.floatDepthAt(1, 2), 5.0f);  // short edge at 8 - 2 = 6, x 2
}

TEST(FlatModel10, DrawsTheWholeAreaWhateverBandItIsGiven)
{
    Buffers b(8, 8, bitsOf(6000.1f));
    // Entirely in the lower half, with a target band of the upper half only.
    DrawFlatTriangleFloatDepth(floatCorner(1, 5, 1.0f), floatCorner(7, 5, 1.0f), floatCorner(1, 8, 1.0f), colourA, b.band(0, 4));
    // Across every edge of the area: clipped by rows and columns, guard rows untouched.
    DrawFlatTriangleFloatDepth(floatCorner(-30, -30, 2.0f), floatCorner(60, -30, 2.0f), floatCorner(-30, 60, 2.0f), colourB, b.band(0, 4));
    EXPECT_EQ(b.picture(), rows({"BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BAAAAAAB", "BAAAABBB",
                                 "BAABBBBB", "........", "........"}));
    EXPECT_EQ(b.floatDepthAt(3, 6), 1.0f);
    EXPECT_EQ(b.floatDepthAt(0, 0), 2.0f);
}

TEST(FlatModel10, SkippedOnlyWhenEveryXOrEveryYIsNegative)
{
    struct Case {
        int x0, y0, x1, y1, x2, y2;
        bool drawn;
    };
    // The skipped ones would show nothing anyway; the drawn ones must show pixels.
    const Case cases[] = {
        {-1, 0, -9, 5, -3, 7, false},
        {0, -1, 7, -9, 3, -3, false},
        {-1, 0, 6, 5, -3, 7, true},
        {0, -1, 7, 6, 3, -3, true},
    };
    for (const Case& c : cases) {
        Buffers b(8, 8, bitsOf(6000.1f));
        DrawFlatTriangleFloatDepth(floatCorner(c.x0, c.y0, 1.0f), floatCorner(c.x1, c.y1, 1.0f), floatCorner(c.x2, c.y2, 1.0f), colourA, b.band(0, 8));
        EXPECT_EQ(b.picture().find('A') != std::string::npos, c.drawn) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST(FlatModel10, EqualFloatDepthKeepsTheOldPixel)
{
    Buffers b(8, 8, bitsOf(0.5f));
    DrawFlatSpanFloatDepth(2, 0, 0.5f, 8, 0.5f, colourA, b.band(0, 8));
    DrawFlatSpanFloatDepth(3, 0, 0.25f, 8, 0.25f, colourA, b.band(0, 8));
    EXPECT_EQ(b.picture().substr(2 * 9, 18), rows({"........", "AAAAAAAA"}));
}

// ---------------------------------------------------------------------------
// Against the slow reference of support/filled_reference.h, bit for bit.

namespace {

using namespace support::filled;

// Two halves of a 4 x 4 square, drawn by the flat model and by the reference.
TEST(FlatAgainstReference, TwoHalvesOfASquare)
{
    // The first half: spans 4, 3, 2, 1 from column 0; the second: nothing,
    // column 3, columns 2..3, columns 1..3; row 4 untouched.
    const char* square[] = {"aaaa", "aaab", "aabb", "abbb", "...."};
    for (int who = 0; who < 2; ++who) {
        Pair p(0, depthFill(1));
        ref::Maps m;
        const TriangleVertex first[3] = {vertex(0, 0, 5), vertex(4, 0, 5), vertex(0, 4, 5)};
        const TriangleVertex second[3] = {vertex(4, 0, 5), vertex(4, 4, 5), vertex(0, 4, 5)};
        m.faceColour = 'a';
        if (who == 0) {
            drawReal(1, first[0], first[1], first[2], m, p.real(0, H));
            m.faceColour = 'b';
            drawReal(1, second[0], second[1], second[2], m, p.real(0, H));
        } else {
            ref::triangle(1, first[0], first[1], first[2], m, p.reference(0, H));
            m.faceColour = 'b';
            ref::triangle(1, second[0], second[1], second[2], m, p.reference(0, H));
        }
        const std::vector<uint32_t>& f = who == 0 ? p.frame : p.refFrame;
        std::string got, want;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 4; ++x)
                got += f[size_t(y) * W + x] ? char(f[size_t(y) * W + x]) : '.';
            got += '\n';
            want += std::string(square[y]) + '\n';
        }
        EXPECT_EQ(got, want) << (who == 0 ? "real" : "reference");
    }
}

}  // namespace
