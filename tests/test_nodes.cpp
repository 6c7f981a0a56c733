// Model 14: one white pixel per vertex at its rounded position, off-buffer and
// unrepresentable positions skipped, depth untouched.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "raster/internal/nodes.h"
#include "support/canvas.h"
#include "support/compare.h"

namespace {

constexpr int32_t depthSentinel = 0x13880000;

// One spare row below the area, shown last in the picture.
struct Canvas : support::Canvas {
    Canvas() : support::Canvas(8, 4, 0, depthSentinel, {1, 0, 0}) {}
    // '#' white, '.' untouched, '?' anything else; the spare row last.
    std::string picture() const { return support::Canvas::picture(0x00FFFFFF, 0); }
};

}  // namespace

TEST(DrawNodes, RoundsToNearestEvenAndSkipsVerticesOffTheBuffer)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec3 vertex;
        const char* picture;
    } cases[] = {
        {{-0.5f, 1, 0}, "........\n#.......\n........\n........\n........\n"},  // ties to even: column 0
        {{-0.6f, 1, 0}, "........\n........\n........\n........\n........\n"},  // column -1
        {{6.5f, 0.5f, 0}, "......#.\n........\n........\n........\n........\n"},
        {{7.49f, 3.4f, 0}, "........\n........\n........\n.......#\n........\n"},
        {{7.5f, 2, 0}, "........\n........\n........\n........\n........\n"},   // column 8 = width
        {{1, 3.5f, 0}, "........\n........\n........\n........\n........\n"},   // row 4 = height
        {{2, -0.5f, 0}, "..#.....\n........\n........\n........\n........\n"},
        {{nan, 1, 0}, "........\n........\n........\n........\n........\n"},
        {{1, nan, 0}, "........\n........\n........\n........\n........\n"},
        {{1e30f, 1, 0}, "........\n........\n........\n........\n........\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertex.x << ", " << c.vertex.y);
        Canvas canvas;
        DrawNodes(&c.vertex, 1, canvas.whole());
        EXPECT_EQ(canvas.picture(), c.picture);
    }
}

TEST(DrawNodes, EveryVertexWithoutDepth)
{
    // Two vertices on one pixel give one pixel; depth plays no part.
    const Vec3 vertices[] = {{1, 1, 5}, {1.2f, 0.8f, -100}, {4, 2, 1e9f}, {6, 3, -1e9f}};
    Canvas canvas;
    DrawNodes(vertices, 4, canvas.whole());
    EXPECT_EQ(canvas.picture(), "........\n.#......\n....#...\n......#.\n........\n");
    for (int32_t z : canvas.depth)
        ASSERT_EQ(z, depthSentinel);

    Canvas empty;
    DrawNodes(vertices, 0, empty.whole());
    EXPECT_EQ(empty.picture(), Canvas().picture());
}

// ---------------------------------------------------------------------------
// Against the slow references of support/, bit for bit.

namespace {

using namespace support;

TEST(DrawNodes, RoundingAndTheAreaEdges)
{
    const int w = 8, h = 6;
    const struct {
        float x, y;
        int px, py;  // -1: not drawn
    } cases[] = {
        {-0.5f, 2, 0, 2}, {-0.6f, 2, -1, -1}, {7.4f, 5.4f, 7, 5}, {7.5f, 1, -1, -1},  // 7.5 -> 8
        {6.5f, 5.5f, -1, -1}, {2.5f, 0.5f, 2, 0}, {3.5f, -0.5f, 4, 0}, {1e10f, 1, -1, -1}, {-1e10f, 1, -1, -1},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> frame(size_t(w * h), 0);
        std::vector<int32_t> depth(size_t(w * h), 99);
        const RasterTarget t{frame.data(), depth.data(), w, h, 0, h, 0, w};
        const Vec3 v{c.x, c.y, 12345.0f};
        DrawNodes(&v, 1, t);
        std::vector<uint32_t> expected(size_t(w * h), 0);
        if (c.px >= 0)
            expected[size_t(c.py * w + c.px)] = 0x00FFFFFF;
        EXPECT_SAME_BUFFER(expected, frame, w, h, "vertex " << c.x << ", " << c.y);
        EXPECT_TRUE(std::all_of(depth.begin(), depth.end(), [](int32_t d) { return d == 99; }));
    }
}


// ---------------------------------------------------------------------------
// The dispatch: the current model over the screen buffers


}  // namespace
