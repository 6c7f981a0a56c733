// The frame pipeline: rotation from the angles, the motion-blur pass against a
// literal transcription of its rule, the live mesh-edit drag, the clamped
// segment outline, and renderFrame's transforms and depth fill.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "sources/profile.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "sources/teaset.h"
#include "support/screen.h"

namespace {

// ---- Rotation ----

struct RotationCase {
    int angleY, angleX, angleZ;
    float expected[9];
};

TEST(RotationMatrix, QuarterTurnsAndIdentity)
{
    const RotationCase cases[] = {
        {0, 0, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // About y: the object's x axis goes to the view's -z.
        {64, 0, 0, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        // About x: y goes to +z, z to -y.
        {0, 64, 0, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        // About z: x goes to +y.
        {0, 0, 64, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        // Half turn about y.
        {128, 0, 0, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
    };
    for (const RotationCase& c : cases) {
        const Mat3 m = rotationFromAngles(c.angleY, c.angleX, c.angleZ);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m.m[i], c.expected[i], 1e-6f)
                << "angles " << c.angleY << " " << c.angleX << " " << c.angleZ << " element " << i;
    }
    // At 0 every sine is exactly 0: the identity is exact, not merely close.
    const Mat3 identity = rotationFromAngles(0, 0, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(identity.m[i], cases[0].expected[i]) << "element " << i;
}

TEST(RotationMatrix, EighthTurnAboutYIsStoredInSinglePrecision)
{
    // 32 steps fall just short of pi / 4, so the float sine and cosine differ by
    // one unit; products with the other angles' exact 0 and 1 keep them.
    const Mat3 m = rotationFromAngles(32, 0, 0);
    EXPECT_EQ(m.m[0], 0.707106829f);   // cos
    EXPECT_EQ(m.m[2], -0.707106769f);  // -sin
    EXPECT_EQ(m.m[6], 0.707106769f);
    EXPECT_EQ(m.m[8], 0.707106829f);
    EXPECT_EQ(m.m[4], 1.0f);
}

// ---- Motion blur ----

uint8_t avgByte(uint8_t a, uint8_t b) { return uint8_t((a + b + 1) / 2); }

// The rule as written: groups of four in memory order, in place, bytes alike.
void blurTranscription(std::vector<uint32_t>& px, int w, int h)
{
    auto byteOf = [&](int i, int k) { return uint8_t(px[size_t(i)] >> (8 * k)); };
    for (int x = 0; x < w; ++x)
        px[size_t(x)] = 0;
    const int groups = w * (h - 4) / 4;
    for (int g = 0; g < groups; ++g) {
        const int p = w + 4 * g;
        uint32_t out[4];
        for (int j = 0; j < 4; ++j) {
            out[j] = 0;
            for (int k = 0; k < 4; ++k) {
                const uint8_t v = avgByte(byteOf(p + j + w, k), byteOf(p + j - w, k));
                const uint8_t hz = avgByte(byteOf(p + j - 4, k), byteOf(p + j + 4, k));
                const uint8_t a = avgByte(v, hz);
                out[j] |= uint32_t(a > 0 ? a - 1 : 0) << (8 * k);
            }
        }
        for (int j = 0; j < 4; ++j)
            px[size_t(p + j)] = out[j];
    }
    for (int x = 0; x < w; ++x)
        px[size_t((h - 3) * w + x)] = 0;
}

std::vector<uint32_t> noise(int w, int h, uint32_t seed)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (uint32_t& p : px) {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    return px;
}

TEST(MotionBlur, MatchesTranscriptionInBothForms)
{
    const struct {
        int w, h;
        uint32_t seed;
    } cases[] = {{8, 8, 1}, {12, 10, 7}, {4, 6, 3}, {16, 5, 11}, {8, 4, 5}};
    for (const auto& c : cases) {
        const std::vector<uint32_t> start = noise(c.w, c.h, c.seed);
        std::vector<uint32_t> expected = start, vector = start, scalar = start;
        blurTranscription(expected, c.w, c.h);
        motionBlurPass(vector.data(), c.w, c.h);
        motionBlurPassScalar(scalar.data(), c.w, c.h);
        EXPECT_EQ(vector, expected) << c.w << "x" << c.h;
        EXPECT_EQ(scalar, expected) << c.w << "x" << c.h;
        // The two bottom rows keep their contents.
        for (int i = (c.h - 2) * c.w; i < c.h * c.w; ++i)
            EXPECT_EQ(vector[size_t(i)], start[size_t(i)]);
    }
}

TEST(MotionBlur, FadesAFlatFrameAndReadsUpdatedNeighbours)
{
    // 8 x 8 of bytes 100: row 1 averages a zero row above (50) with 100 below
    // (75), then with its left and right neighbours.
    const int w = 8, h = 8;
    std::vector<uint32_t> px(size_t(w) * h, 0x64646464u);
    motionBlurPass(px.data(), w, h);
    auto blue = [&](int x, int y) { return int(px[size_t(y * w + x)] & 0xFF); };
    // (1, 1): vertical avg(100, 0) = 50; left neighbour is row 0's cleared tail
    // (0), right neighbour 100: avg 50; avg(50, 50) - 1 = 49.
    EXPECT_EQ(blue(1, 1), 49);
    // (5, 1): left neighbour (1, 1) was already updated to 49, right is (1, 2)
    // still 100: avg(49, 100) = 75; avg(50, 75) = 63; minus 1.
    EXPECT_EQ(blue(5, 1), 62);
    // (1, 2): above is updated (1, 1) = 49, below 100: 75; left is (5, 1) = 62,
    // right (5, 2) = 100: 81; avg(75, 81) = 78, minus 1.
    EXPECT_EQ(blue(1, 2), 77);
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(px[size_t(x)], 0u);
        EXPECT_EQ(px[size_t(5 * w + x)], 0u);       // row h - 3
        EXPECT_EQ(px[size_t(6 * w + x)], 0x64646464u);  // rows h - 2, h - 1 kept
    }
}

TEST(MotionBlur, SaturatesAtZero)
{
    std::vector<uint32_t> px(8 * 8, 0);
    motionBlurPass(px.data(), 8, 8);
    for (uint32_t p : px)
        EXPECT_EQ(p, 0u);
}

// ---- Mesh-edit drag ----

TEST(MeshEditDrag, OffsetsTheDraggedElementOnly)
{
    struct Case {
        const char* name;
        MeshEditDrag drag;
        std::vector<int> moved;
        float dx, dy;
    };
    const Case cases[] = {
        {"none", {MeshEditKind::None, {1, 2, 3}, 10, 10, 20, 30}, {}, 0, 0},
        {"vertex", {MeshEditKind::Vertex, {2, 0, 0}, 10, 10, 20, 30}, {2}, 10, 20},
        {"edge", {MeshEditKind::Edge, {0, 3, 1}, 10, 10, 4, 10}, {0, 3}, -6, 0},
        {"face", {MeshEditKind::Face, {1, 2, 3}, 100, 50, 90, 65}, {1, 2, 3}, -10, 15},
        // Indices from an object replaced during the drag are ignored.
        {"stale", {MeshEditKind::Face, {4, 9, 1}, 0, 0, 5, 5}, {1}, 5, 5},
    };
    for (const Case& c : cases) {
        Vec3 positions[5];
        for (int i = 0; i < 5; ++i)
            positions[i] = Vec3{float(i), float(10 * i), float(100 + i)};
        applyMeshEditDrag(c.drag, positions, 4);
        for (int i = 0; i < 5; ++i) {
            bool moved = false;
            for (int m : c.moved)
                moved |= m == i;
            EXPECT_EQ(positions[i].x, float(i) + (moved ? c.dx : 0)) << c.name << " vertex " << i;
            EXPECT_EQ(positions[i].y, float(10 * i) + (moved ? c.dy : 0)) << c.name << " vertex " << i;
            EXPECT_EQ(positions[i].z, float(100 + i)) << c.name << " vertex " << i;
        }
    }
}

// ---- With the screen buffers (240 x 380 render area) ----

class FrameTest : public support::ScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        meshEditDrag = MeshEditDrag{};
    }
    static void setModel(int model) { buttonTable[btnDrawModel].state = uint8_t(model); }
    static uint32_t pixel(int x, int y) { return screen.frameBuffer[y * screen.renderWidth + x]; }

    // The rows of the picture between the given columns and rows as characters.
    static std::string picture(int x0, int x1, int y0, int y1)
    {
        std::string s;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                s += pixel(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
};

TEST_F(FrameTest, SegmentOutlineIsClampedIntoTheView)
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    // Partly off screen to the left, top and bottom.
    const Vec3 partly[] = {{-50.0f, -20.0f, 0.0f}, {30.4f, 500.0f, 0.0f}, {10.0f, 40.0f, 0.0f}};
    drawSegmentOutline(partly, 3);
    // Corners (1, 1) and (30, h - 3): x 30.4 rounds to 30.
    EXPECT_EQ(picture(0, 32, 0, 2),
              ".................................\n"
              ".##############################..\n"
              ".#............................#..\n");
    EXPECT_EQ(picture(0, 32, h - 4, h - 2),
              ".#............................#..\n"
              ".##############################..\n"
              ".................................\n");

    // Wholly beyond the right edge: squeezed onto column w - 3, nothing outside.
    std::memset(screen.frameBuffer, 0, size_t(w) * h * 4);
    const Vec3 beyond[] = {{1000.0f, 10.0f, 0.0f}, {2000.0f, 20.0f, 0.0f}};
    drawSegmentOutline(beyond, 2);
    EXPECT_EQ(pixel(w - 3, 10), 0x0000FF00u);
    EXPECT_EQ(pixel(w - 3, 20), 0x0000FF00u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x != w - 3) {
                ASSERT_EQ(pixel(x, y), 0u) << x << "," << y;
            }
}

TEST_F(FrameTest, TransformsAtAnglesZeroAndFillsDepthPerModel)
{
    mesh.vertexCount = 3;
    mesh.faceCount = 1;
    allocateStore();
    mesh.vertices[0] = {0.5f, -0.25f, 1.0f};
    mesh.vertices[1] = {-1.0f, 0.0f, 0.125f};
    mesh.vertices[2] = {0.0f, 1.0f, -0.5f};
    for (int i = 0; i < 3; ++i)
        mesh.vertexNormals[i] = {0.0f, 0.6f, -0.8f};
    mesh.faces[0] = {0, 1, 2};

    const struct {
        int model;
        uint32_t far;
    } fills[] = {{14, 0x13880000u}, {10, 0x45BB80CDu}, {13, 0x13880000u}, {1, 0x13880000u}};
    for (const auto& f : fills) {
        setModel(f.model);
        renderFrame(frameSettings());
        // zoom 190 (380 / 2), centre (120, 190).
        EXPECT_EQ(mesh.viewVertices[0].x, 215.0f);
        EXPECT_EQ(mesh.viewVertices[0].y, 142.5f);
        EXPECT_EQ(mesh.viewVertices[0].z, 190.0f);
        EXPECT_EQ(mesh.viewVertices[1].x, -70.0f);
        EXPECT_EQ(mesh.viewVertices[1].y, 190.0f);
        EXPECT_EQ(mesh.viewVertices[1].z, 23.75f);
        EXPECT_EQ(mesh.viewVertices[2].y, 380.0f);
        EXPECT_EQ(mesh.viewVertices[2].z, -95.0f);
        EXPECT_EQ(mesh.rotatedNormals[1].y, 0.6f);
        EXPECT_EQ(mesh.rotatedNormals[1].z, -0.8f);
        const size_t n = size_t(screen.renderWidth) * screen.renderHeight;
        EXPECT_EQ(uint32_t(screen.zBuffer[0]), f.far) << "model " << f.model;
        EXPECT_EQ(uint32_t(screen.zBuffer[n - 1]), f.far) << "model " << f.model;
    }
    EXPECT_EQ(view.viewMatrix.m[0], 190.0f);
    EXPECT_EQ(view.viewMatrix.m[1], 0.0f);
}

TEST_F(FrameTest, DragMovesBeforeTheCentreShiftAndKeepsDepth)
{
    mesh.vertexCount = 2;
    mesh.faceCount = 0;
    allocateStore();
    mesh.vertices[0] = {0.0f, 0.0f, 0.5f};
    mesh.vertices[1] = {0.1f, 0.0f, 0.0f};
    setModel(14);
    meshEditDrag = MeshEditDrag{MeshEditKind::Vertex, {0, 0, 0}, 50, 60, 57, 40};
    renderFrame(frameSettings());
    EXPECT_EQ(mesh.viewVertices[0].x, 127.0f);
    EXPECT_EQ(mesh.viewVertices[0].y, 170.0f);
    EXPECT_EQ(mesh.viewVertices[0].z, 95.0f);
    EXPECT_EQ(mesh.viewVertices[1].x, 139.0f);
    EXPECT_EQ(mesh.viewVertices[1].y, 190.0f);
}

TEST_F(FrameTest, ClearsOrBlursThePreviousFrame)
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    const size_t n = size_t(w) * h;
    setModel(14);  // draws nothing without vertices
    const std::vector<uint32_t> start = noise(w, h, 99);
    std::memcpy(screen.frameBuffer, start.data(), n * 4);
    std::vector<uint32_t> expected = start;
    blurTranscription(expected, w, h);
    buttonTable[btnMotionBlur].state = 0;  // "on  "
    renderFrame(frameSettings());
    EXPECT_EQ(std::memcmp(screen.frameBuffer, expected.data(), n * 4), 0);
    buttonTable[btnMotionBlur].state = 1;  // "off "
    renderFrame(frameSettings());
    EXPECT_EQ(pixel(10, h - 1), 0u);
    EXPECT_EQ(pixel(10, 100), 0u);
}

TEST_F(FrameTest, TeaSetControlPointsFollowTheViewAndTheirOverlayClearsPicks)
{
    const TeaSetSelection saved = teaSet.selection;
    Vec3 point = {0.5f, 0.25f, -1.0f};
    teaSet.frameControlPoints[0] = Vec3{0, 0, 0};
    teaSet.selection = TeaSetSelection{nullptr, &point, 0, 1};
    setModel(14);
    const size_t pickBytes = size_t(screen.renderWidth) * screen.renderHeight * 4;
    std::memset(screen.pickBuffer, 0xAB, pickBytes + 8);

    renderFrame(frameSettings());  // "bezier sr." on "main": neither step runs
    EXPECT_EQ(teaSet.frameControlPoints[0].x, 0.0f);
    EXPECT_EQ(screen.pickBuffer[0], 0xAB);

    buttonTable[btnBezier].state = 1;
    renderFrame(frameSettings());  // control points moved; "b. derives" still off
    EXPECT_EQ(teaSet.frameControlPoints[0].x, 215.0f);
    EXPECT_EQ(teaSet.frameControlPoints[0].y, 237.5f);
    EXPECT_EQ(teaSet.frameControlPoints[0].z, -190.0f);
    EXPECT_EQ(screen.pickBuffer[0], 0xAB);

    buttonTable[btnBezierDerives].state = 0;  // "on  "
    renderFrame(frameSettings());
    EXPECT_EQ(screen.pickBuffer[0], 0);
    EXPECT_EQ(screen.pickBuffer[pickBytes - 1], 0);
    EXPECT_EQ(screen.pickBuffer[pickBytes], 0xAB);
    teaSet.selection = saved;
    teaSet.frameControlPoints[0] = Vec3{0, 0, 0};
}

}  // namespace
