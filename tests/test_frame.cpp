// The frame pipeline: rotation from the angles, the motion-blur pass against a
// slow group-by-group walk, the live mesh-edit drag, the clamped segment
// outline, renderFrame's transforms and depth fill, and the rotation steps.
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
#include "support/frame_reference.h"
#include "support/render_area.h"
#include "support/mesh_reference.h"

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

std::vector<uint32_t> noise(int w, int h, uint32_t seed)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (uint32_t& p : px) {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    return px;
}

TEST(MotionBlur, MatchesTheGroupWalkInBothForms)
{
    const struct {
        int w, h;
        uint32_t seed;
    } cases[] = {{8, 8, 1}, {12, 10, 7}, {4, 6, 3}, {16, 5, 11}, {8, 4, 5}};
    for (const auto& c : cases) {
        const std::vector<uint32_t> start = noise(c.w, c.h, c.seed);
        std::vector<uint32_t> expected = start, vector = start, scalar = start;
        support::motionBlurReference(expected, c.w, c.h);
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
    support::motionBlurReference(expected, w, h);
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

// ---------------------------------------------------------------------------
// Against the slow references of support/, bit for bit.

namespace {

using namespace support;

using RenderFrameSmallArea = RenderAreaTest;

// Each angle alone turns about one axis: the matrix holds that angle's sine and
// cosine (each computed in extended precision and stored as a float) at the
// places a turn about that axis puts them, exact 0 and 1 elsewhere.
// Together the three turn about x, then y, then z: within float rounding the
// matrix is the product of the three single-axis matrices.
TEST(RotationMatrix, SingleAnglesExactlyAndTheirProductTogether)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(angleStep), 0x3CC90FDAu);
    using X = long double;
    const auto sine = [](int a) { return float(std::sin(X(a) * X(angleStep))); };
    const auto cosine = [](int a) { return float(std::cos(X(a) * X(angleStep))); };
    for (int a = 0; a < 256; ++a) {
        const float s = sine(a), c = cosine(a);
        const Mat3 expected[3] = {
            {{c, 0, -s, 0, 1, 0, s, 0, c}},  // about y
            {{1, 0, 0, 0, c, s, 0, -s, c}},  // about x
            {{c, s, 0, -s, c, 0, 0, 0, 1}},  // about z
        };
        const Mat3 got[3] = {rotationFromAngles(a, 0, 0), rotationFromAngles(0, a, 0), rotationFromAngles(0, 0, a)};
        for (int axis = 0; axis < 3; ++axis)
            for (int e = 0; e < 9; ++e)
                ASSERT_EQ(got[axis].m[e], expected[axis].m[e])  // exact; a zero may carry either sign
                    << "angle " << a << " axis " << axis << " element " << e;
    }
    const auto product = [](const Mat3& p, const Mat3& q) {
        Mat3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[3 * i + j] = float(double(p.m[3 * i]) * q.m[j] + double(p.m[3 * i + 1]) * q.m[3 + j] +
                                       double(p.m[3 * i + 2]) * q.m[6 + j]);
        return r;
    };
    support::Rng rng(31);
    for (int i = 0; i < 3000; ++i) {
        const int ay = rng.range(0, 255), ax = rng.range(0, 255), az = rng.range(0, 255);
        const Mat3 expected =
            product(product(rotationFromAngles(0, ax, 0), rotationFromAngles(ay, 0, 0)), rotationFromAngles(0, 0, az));
        const Mat3 got = rotationFromAngles(ay, ax, az);
        for (int e = 0; e < 9; ++e)
            ASSERT_NEAR(got.m[e], expected.m[e], 2e-7) << "angles " << ay << " " << ax << " " << az << " element " << e;
    }
}

TEST(MotionBlur, MatchesTheGroupWalkOnRandomFrames)
{
    const struct {
        int w, h;
    } sizes[] = {{64, 48}, {8, 6}, {12, 10}, {6, 8}, {4, 4}, {300, 12}, {262, 9}};
    for (const auto& sz : sizes) {
        for (int round = 0; round < 7; ++round) {
            Rng rng(uint64_t(sz.w * 100 + sz.h + round));
            std::vector<uint32_t> mine(size_t(sz.w * sz.h));
            for (size_t i = 0; i < mine.size(); ++i) {
                const int column = int(i % size_t(sz.w));
                uint32_t& c = mine[i];
                if (round == 4)
                    c = 0x01000100u * uint32_t(rng.range(0, 2));
                else if (round == 5)  // lone pixels in wide runs of 0
                    c = rng.range(0, 40) == 0 ? rng.next() : 0;
                else if (round == 6)  // bands of picture and of 0, some runs wide
                    c = (column / 70) % 2 == 0 || column % 23 == 0 ? rng.next() : 0;
                else
                    c = rng.next();
            }
            std::vector<uint32_t> theirs = mine;
            motionBlurReference(mine, sz.w, sz.h);
            motionBlurPass(theirs.data(), sz.w, sz.h);
            EXPECT_SAME_BUFFER(mine, theirs, sz.w, sz.h, sz.w << " x " << sz.h << " round " << round);
        }
    }
}

TEST_F(RenderFrameSmallArea, TransformsBlursAndDrawsThePerPixelModels)
{
    for (int round = 0; round < 8; ++round) {
        Rng rng(uint64_t(round) + 900);
        const int model = 15 + round % 3;
        const bool blur = round % 2 == 1;
        buttonTable[btnDrawModel].state = uint8_t(model);
        buttonTable[btnMotionBlur].state = blur ? 0 : 1;
        setRenderThreadCount(round % 4 == 0 ? 1 : 3);
        initView();
        view.zoom = rng.real(10, 30);
        rotation.angleY = rng.range(0, 255);
        rotation.angleX = rng.range(0, 255);
        rotation.angleZ = rng.range(0, 255);
        randomMesh(rng, 30, 40, 0);
        std::vector<Vec3> objectVertices(31), objectNormals(31);
        for (int i = 0; i < 30; ++i) {
            objectVertices[size_t(i)] = Vec3{rng.real(-1.3f, 1.3f), rng.real(-1.3f, 1.3f), rng.real(-1.3f, 1.3f)};
            objectNormals[size_t(i)] = normals[size_t(i)];
        }
        mesh.vertices = objectVertices.data();
        mesh.vertexNormals = objectNormals.data();
        for (int i = 0; i < w * h; ++i) {
            screen.frameBuffer[i] = rng.next();
            screen.zBuffer[i] = int32_t(rng.next());
        }

        // The same frame through the references, on copies: the blur or the clear,
        // the rotation of the angles, the zoomed transform, the models' primitives.
        std::vector<uint32_t> frame = screenFrame();
        std::vector<int32_t> depth(size_t(w * h), int32_t(0x45BB80CD));
        if (blur)
            motionBlurReference(frame, w, h);
        else
            std::fill(frame.begin(), frame.end(), 0u);
        const Mat3 rot = rotationFromAngles(rotation.angleY, rotation.angleX, rotation.angleZ);
        Mat3 zoomed = rot;
        for (float& e : zoomed.m)
            e *= view.zoom;
        std::vector<Vec3> expectedViews(30), expectedNormals(30);
        for (int i = 0; i < 30; ++i) {
            expectedViews[size_t(i)] = rowTimes(objectVertices[size_t(i)], zoomed);
            expectedViews[size_t(i)].x += float(w / 2);
            expectedViews[size_t(i)].y += float(h / 2);
            expectedNormals[size_t(i)] = rowTimes(objectNormals[size_t(i)], rot);
        }

        renderFrame(frameSettings());

        for (int e = 0; e < 9; ++e) {
            ASSERT_EQ(floatBits(view.viewRotation.m[e]), floatBits(rot.m[e])) << "rotation element " << e;
            ASSERT_EQ(floatBits(view.viewMatrix.m[e]), floatBits(zoomed.m[e])) << "view matrix element " << e;
        }
        for (int i = 0; i < 30; ++i) {
            const Vec3 &a = expectedViews[size_t(i)], &b = mesh.viewVertices[i];
            ASSERT_TRUE(floatBits(a.x) == floatBits(b.x) && floatBits(a.y) == floatBits(b.y) && floatBits(a.z) == floatBits(b.z))
                << "view vertex " << i << ": " << a.x << " " << a.y << " " << a.z << " vs " << b.x << " " << b.y << " " << b.z;
            const Vec3 &c = expectedNormals[size_t(i)], &d = mesh.rotatedNormals[i];
            ASSERT_TRUE(floatBits(c.x) == floatBits(d.x) && floatBits(c.y) == floatBits(d.y) && floatBits(c.z) == floatBits(d.z))
                << "rotated normal " << i;
        }
        // The faces over the expected buffers, from the expected positions.
        std::copy(expectedViews.begin(), expectedViews.end(), views.begin());
        std::copy(expectedNormals.begin(), expectedNormals.end(), normals.begin());
        refDispatch(model, frame, depth);
        EXPECT_SAME_BUFFER(frame, screenFrame(), w, h, "frame, round " << round << " model " << model << " blur " << blur);
        EXPECT_SAME_BUFFER(depth, screenDepth(), w, h, "depth, round " << round);
        if (HasFailure())
            return;
    }
}

TEST_F(RenderFrameSmallArea, IntegerDepthFillForTheOtherModels)
{
    randomMesh(*std::make_unique<Rng>(5), 3, 0, 0);
    mesh.vertexCount = 0;
    for (int model : {1, 9, 13, 14, 10}) {
        buttonTable[btnDrawModel].state = uint8_t(model);
        std::fill(screen.zBuffer, screen.zBuffer + w * h, 7);
        renderFrame(frameSettings());
        const int32_t expected = model == 10 ? int32_t(0x45BB80CD) : int32_t(0x13880000);
        EXPECT_TRUE(std::all_of(screen.zBuffer, screen.zBuffer + w * h, [&](int32_t d) { return d == expected; }))
            << "model " << model;
    }
}

// ---- Floor and shadows of model 0

TEST_F(RenderFrameSmallArea, SegmentOutlineIsTheClampedRoundedBoundingRectangle)
{
    const std::vector<std::vector<Vec3>> cases = {
        {{10.2f, 5.5f, 0}, {30.7f, 20.5f, 0}, {12, 40, 0}},  // ties to even
        {{-50, -50, 0}, {200, 300, 0}},                       // clamped to 1 .. w - 3 and 1 .. h - 3
        {{20, 20, 0}},                                        // one point
        {{-80, 10, 0}, {-60, 30, 0}},                         // wholly left of the area
        {{62.5f, 45.5f, 0}, {61.5f, 44.4f, 0}},
    };
    lineTarget.colour = 0x0000FF00;
    for (const auto& pts : cases) {
        std::fill(screen.frameBuffer, screen.frameBuffer + w * h, 0u);
        std::vector<uint32_t> expected(size_t(w * h), 0);
        float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
        for (const Vec3& p : pts) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        const auto clampTo = [](float v, float hi) { return std::min(std::max(v, 1.0f), hi); };
        const int x1 = int(std::nearbyint(clampTo(minX, float(w - 3)))), x2 = int(std::nearbyint(clampTo(maxX, float(w - 3))));
        const int y1 = int(std::nearbyint(clampTo(minY, float(h - 3)))), y2 = int(std::nearbyint(clampTo(maxY, float(h - 3))));
        refDrawLine(expected, w, x2, y2, x1, y2, 0x0000FF00);
        refDrawLine(expected, w, x2, y2, x2, y1, 0x0000FF00);
        refDrawLine(expected, w, x2, y1, x1, y1, 0x0000FF00);
        refDrawLine(expected, w, x1, y2, x1, y1, 0x0000FF00);
        drawSegmentOutline(pts.data(), pts.size());
        EXPECT_SAME_BUFFER(expected, screenFrame(), w, h, "first point " << pts[0].x << ", " << pts[0].y);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

using RotationSteps = MeshAreaTest;

TEST_F(RotationSteps, EachRotaryStateAndCustomDrags)
{
    struct Case {
        int rotary, run, edit;
        int frames;
        int32_t y, x, z;
    };
    const Case cases[] = {
        {0, 1, 0, 3, 3, 0, 0}, {1, 1, 0, 2, 0, 2, 0}, {2, 1, 0, 257, 0, 0, 1}, {0, 0, 0, 5, 0, 0, 0},
        {2, 1, 2, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        rotation = RotationState{};
        setState(btnRotary, c.rotary);
        setState(btnRunStop, c.run);
        setState(btnEditMesh, c.edit);
        for (int f = 0; f < c.frames; ++f)
            advanceRotation(rotationSettings());
        EXPECT_EQ(rotation.angleY, c.y);
        EXPECT_EQ(rotation.angleX, c.x);
        EXPECT_EQ(rotation.angleZ, c.z);
    }
    // Custom: a quarter of the unsigned 16-bit travel, taken mod 256.
    struct Drag {
        int x0, y0, x1, y1;
        int32_t angleX, angleY;
    };
    const Drag drags[] = {{100, 100, 140, 100, 10, 0}, {100, 100, 96, 100, 255, 0}, {100, 100, 99, 107, 255, 1},
                          {0, 100, 200, 300, 0, 0}};
    setState(btnRotary, 3);
    setState(btnEditMesh, 1);
    for (const Drag& d : drags) {
        rotation = RotationState{};
        beginCustomDrag(rotationSettings(), d.x0, d.y0);
        moveCustomDrag(rotationSettings(), d.x1, d.y1);
        advanceRotation(rotationSettings());
        EXPECT_EQ(rotation.angleX, d.angleX) << d.x0 << "->" << d.x1;
        EXPECT_EQ(rotation.angleY, d.angleY) << d.y0 << "->" << d.y1;
        endCustomDrag();
    }
}


}  // namespace
