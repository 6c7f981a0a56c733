// The skeleton: screen metrics and buffers, vector routines, the rotation
// angles, the mesh store, one message per pass and the drawn panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/simd.h"
#include "mesh/mesh_store.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "platform/common/font.h"
#include "panel/panel_draw.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "core/vector.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

namespace {
// Compares byte by byte, so it works for floats, structs and pixels alike. A zero byte count
// returns true without reading p. A null p with a non-zero count would be dereferenced, so check
// the pointer first.
bool allZero(const void* p, size_t bytes)
{
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < bytes; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

// Null passes this test, since 0 % 64 is 0, so alignment means something only after a separate
// non-null check.
bool aligned64(const void* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; }

class ScreenTest : public ::testing::Test {
protected:
    // The screen is a global shared by the tests. Releasing it here, not at the end of each body,
    // also covers a body that a failed ASSERT leaves early.
    void TearDown() override { releaseScreen(); }
};
}  // namespace

// Each size first loses its lowest bit, then the render area is what remains after 400 columns and
// 100 rows are taken off, and the centre is half of that. For 1366 x 767: the height becomes 766,
// the render area 966 x 666 and the centre (483, 333).
TEST_F(ScreenTest, OddDisplaySizesAreRoundedDownBeforeTheLayout)
{
    struct Case {
        int displayW, displayH;
        int screenW, screenH, renderW, renderH, centreX, centreY;
    } cases[] = {
        {1024, 768, 1024, 768, 624, 668, 312, 334},
        {1025, 769, 1024, 768, 624, 668, 312, 334},
        {801, 601, 800, 600, 400, 500, 200, 250},
        {1366, 767, 1366, 766, 966, 666, 483, 333},
        {403, 103, 402, 102, 2, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.displayW) + "x" + std::to_string(c.displayH));
        // Called again for every case with no release in between, so a second initScreen has to
        // replace the whole layout left by the one before.
        ASSERT_TRUE(initScreen(c.displayW, c.displayH));
        EXPECT_EQ(screen.screenWidth, c.screenW);
        EXPECT_EQ(screen.screenHeight, c.screenH);
        EXPECT_EQ(screen.renderWidth, c.renderW);
        EXPECT_EQ(screen.renderHeight, c.renderH);
        EXPECT_EQ(screen.centreX, c.centreX);
        EXPECT_EQ(screen.centreY, c.centreY);
        // The limits are plain offsets from the render size and are not clamped. A width of 624
        // gives 621, 618 and 617, while the smallest case, 2 wide, gives -1, -4 and -5.
        EXPECT_EQ(screen.outlineMaxX, float(c.renderW - 3));
        EXPECT_EQ(screen.outlineMaxY, float(c.renderH - 3));
        EXPECT_EQ(screen.dragMaxX, c.renderW - 6);
        EXPECT_EQ(screen.dragMaxY, c.renderH - 6);
        EXPECT_EQ(screen.areaStartMaxX, float(c.renderW - 7));
        EXPECT_EQ(screen.areaStartMaxY, float(c.renderH - 7));
    }
}

// The sizes fail by width, by height or by both, with zero and negative input included. A refused
// size must also leave the frame and pick buffers null, so a caller cannot mistake a failed layout
// for a usable one.
TEST_F(ScreenTest, DisplaysWithoutARenderAreaAreRefused)
{
    // 401 becomes 400: nothing is left beside the panel. 101 becomes 100.
    const int sizes[][2] = {{401, 768}, {400, 768}, {100, 100}, {1024, 101}, {0, 0}, {-2, 768}};
    for (const auto& s : sizes) {
        EXPECT_FALSE(initScreen(s[0], s[1])) << s[0] << "x" << s[1];
        EXPECT_EQ(screen.frameBuffer, nullptr);
        EXPECT_EQ(screen.pickBuffer, nullptr);
    }
}

// In a Windows bitmap header a negative height means that the first row in memory is the top row;
// a positive one would show the picture upside down. The render bitmap follows the rounded
// display, 1025 x 769 giving 624 x 668, while the other two are expected at fixed sizes.
TEST_F(ScreenTest, BitmapDescriptionsAreTopDown32BitOnePlane)
{
    ASSERT_TRUE(initScreen(1025, 769));
    struct Case {
        const BitmapDescription* d;
        int32_t width, height;
    } cases[] = {{&renderDescription, 624, -668}, {&panelDescription, 400, -250}, {&profileDescription, 400, -430}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.d->headerSize, 40u);
        EXPECT_EQ(c.d->width, c.width);
        EXPECT_EQ(c.d->height, c.height);
        EXPECT_EQ(c.d->planes, 1);
        EXPECT_EQ(c.d->bitCount, 32);
        EXPECT_EQ(c.d->compression, 0u);
    }
}

TEST_F(ScreenTest, BuffersAreZeroedAlignedAndPickBufferKeepsItsTail)
{
    ASSERT_TRUE(initScreen(801, 601));  // render area 400 x 500
    // 400 x 500 pixels at 4 bytes are 800000 bytes, and the 65536 spare bytes bring the pick
    // buffer to 865536.
    EXPECT_EQ(pickBufferBytes(), 400u * 500 * 4 + 65536);
    struct Buffer {
        const char* name;
        const void* p;
        size_t bytes;
    } buffers[] = {
        {"frame", screen.frameBuffer, 400u * 500 * 4},   {"depth", screen.zBuffer, 400u * 500 * 4},
        {"pick", screen.pickBuffer, 400u * 500 * 4 + 65536}, {"shadow", screen.shadowMask, 400u * 500},
        {"panel", screen.panelBitmap, 400u * 250 * 4},
    };
    for (const Buffer& b : buffers) {
        // Must be fatal: null would pass the alignment check and then be read by allZero.
        ASSERT_NE(b.p, nullptr) << b.name;
        EXPECT_TRUE(aligned64(b.p)) << b.name;
        EXPECT_TRUE(allZero(b.p, b.bytes)) << b.name;
    }
    // The spare tail is writable to its last byte (a sanitizer build checks the bound).
    screen.pickBuffer[pickBufferBytes() - 1] = 0xAB;
    EXPECT_EQ(screen.pickBuffer[pickBufferBytes() - 1], 0xAB);
}

TEST(Allocation, ZeroedAlignedAndRefusesSizesThatWouldWrap)
{
    // 63 and 65 lie on either side of one 64-byte unit. Zero bytes must still give a real pointer,
    // so callers can treat null purely as failure.
    for (size_t bytes : {size_t(0), size_t(1), size_t(63), size_t(65), size_t(100000)}) {
        void* p = platform::allocateZeroed(bytes);
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_TRUE(aligned64(p)) << bytes;
        EXPECT_TRUE(allZero(p, bytes)) << bytes;
        platform::release(p);
    }
    EXPECT_EQ(platform::allocateZeroed(SIZE_MAX), nullptr);
    // The next multiple of 64 above SIZE_MAX - 32 is 2 to the power of the pointer width, which
    // wraps to 0. An unchecked round-up would hand back a tiny block for a huge request.
    EXPECT_EQ(platform::allocateZeroed(SIZE_MAX - 32), nullptr);
    platform::release(nullptr);
}

// ---- Vectors ----

TEST(Vectors, NormalizeThreeFourZero)
{
    Vec3 v{3, 4, 0};
    vec3Normalize(v);
    // The tolerance is relative, so it is multiplied by each expected value: about 0.0003 for 0.6.
    // The z lane is compared exactly, because zero times any finite scale stays zero.
    const float tolerance = 1.0f / 2048;  // relative error 2^-11
    EXPECT_NEAR(v.x, 0.6f, 0.6f * tolerance);
    EXPECT_NEAR(v.y, 0.8f, 0.8f * tolerance);
    EXPECT_EQ(v.z, 0.0f);
}

// The stride is 16 floats, so of the 48 floats only lanes 0 to 3 of each group of 16 may change.
// All four lanes count towards the length: (1, 2, 2, 4) has length 5 and becomes (0.2, 0.4, 0.4,
// 0.8).
TEST(Vectors, StridedNormalizeTouchesOnlyEverySixtyFourthByte)
{
    // Three vectors 64 bytes apart; the floats between them are sentinels.
    float block[48];
    for (float& f : block)
        f = -7.0f;
    const float lanes[3][4] = {{1, 2, 2, 4}, {0, 0, 0, 2}, {-3, 0, 4, 0}};
    const float unit[3][4] = {{0.2f, 0.4f, 0.4f, 0.8f}, {0, 0, 0, 1}, {-0.6f, 0, 0.8f, 0}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(&block[i * 16], lanes[i], 16);
    vec4NormalizeStrided(reinterpret_cast<Vec4*>(block), 3);
    for (int i = 0; i < 48; ++i) {
        if (i % 16 < 4)
            EXPECT_NEAR(block[i], unit[i / 16][i % 16], 1e-6f) << i;
        else
            EXPECT_EQ(block[i], -7.0f) << i;
    }
}

// Exact comparison works here because the inputs and results are small integers or halves, which
// floats hold without rounding. The second cross product is 3*7 - 4*6 = -3, 4*5 - 2*7 = 6 and 2*6
// - 3*5 = -3.
TEST(Vectors, CrossDotAndScale)
{
    const Vec3 c = vec3Cross(Vec3{1, 0, 0}, Vec3{0, 1, 0});
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 1.0f);
    const Vec3 d = vec3Cross(Vec3{2, 3, 4}, Vec3{5, 6, 7});
    EXPECT_EQ(d.x, -3.0f);
    EXPECT_EQ(d.y, 6.0f);
    EXPECT_EQ(d.z, -3.0f);
    EXPECT_EQ(vec3Dot(Vec3{1, -2, 3}, 4, 5, 6), 12.0f);
    const Vec3 s = vec3Sub(Vec3{1, 2, 3}, Vec3{0.5f, -2, 3});
    EXPECT_EQ(s.x, 0.5f);
    EXPECT_EQ(s.y, 4.0f);
    EXPECT_EQ(s.z, 0.0f);
    Mat3 m{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    mat3Scale(m, -0.5f);
    EXPECT_EQ(m.m[0], -0.5f);
    EXPECT_EQ(m.m[8], -4.5f);
}

TEST(Vectors, IdentityTransformCopiesTheArray)
{
    const Mat3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    const std::vector<Vec3> src = {{1.5f, -2.25f, 3e7f}, {-1e-20f, 65504.0f, 0.1f}, {7, 8, 9}};
    // One element more than the source, filled with -1, to catch a transform that writes a whole
    // extra vector.
    std::vector<Vec3> dst(src.size() + 1, Vec3{-1, -1, -1});
    mat3TransformArray(identity, src.data(), dst.data(), src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        EXPECT_EQ(dst[i].x, src[i].x) << i;
        EXPECT_EQ(dst[i].y, src[i].y) << i;
        EXPECT_EQ(dst[i].z, src[i].z) << i;
    }
    EXPECT_EQ(dst.back().x, -1.0f);  // nothing past n
}

// Pins the multiplication order. For x, 1*1 + 1*4 + 2*7 = 19; treating v as a column would give 1
// + 2 + 6 = 9. The matrix is not symmetric, so a transposed routine cannot pass.
TEST(Vectors, RowVectorTimesMatrix)
{
    // v' = x row0 + y row1 + z row2.
    const Mat3 m{{1, 2, 3, 4, 5, 6, 7, 8, 10}};
    const Vec3 v{1, 1, 2};
    Vec3 out;
    mat3TransformArray(m, &v, &out, 1);
    EXPECT_EQ(out.x, 19.0f);
    EXPECT_EQ(out.y, 23.0f);
    EXPECT_EQ(out.z, 29.0f);
}

// The expected points follow k v + (P.v + P.w) d, with k = P.d + P.w. In the first case k is 1 and
// P.v + P.w is 3, so (1, 2, 3) gains (0, 0, 3) and becomes (1, 2, 6). The result is compared as it
// stands, with no division by k.
TEST(Vectors, ShadowMatrixProjectsAlongTheDirection)
{
    struct Case {
        Vec3 d;
        Vec4 p;
        Vec3 v, expected;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 1, 0}, {1, 2, 3}, {1, 2, 6}},
        // k = P.d + P.w = 2; P.v + P.w = 4: 2 v + 4 d.
        {{1, 0, 0}, {0, 1, 0, 2}, {1, 2, 3}, {6, 4, 6}},
    };
    for (const Case& c : cases) {
        const Mat4 m = shadowMatrix(c.d, c.p);
        Vec3 out;
        mat4TransformPoints(m, &c.v, &out, 1);
        EXPECT_EQ(out.x, c.expected.x);
        EXPECT_EQ(out.y, c.expected.y);
        EXPECT_EQ(out.z, c.expected.z);
    }
}

TEST(Vectors, Fill32WritesExactlyN)
{
    // 15, 16 and 17 sit around a block of sixteen words, where a routine working in blocks hands
    // over to its remainder. Four guard words on each side catch a write too early or too late,
    // and n = 0 must leave all eight intact.
    for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(100)}) {
        std::vector<uint32_t> buffer(n + 8, 0xDEADBEEF);
        fill32(buffer.data() + 4, 0x01020304, n);
        for (size_t i = 0; i < buffer.size(); ++i) {
            const bool inside = i >= 4 && i < 4 + n;
            EXPECT_EQ(buffer[i], inside ? 0x01020304u : 0xDEADBEEFu) << "n " << n << " at " << i;
        }
    }
}

// ---- Rotation ----

namespace {
class RotationTest : public ::testing::Test {
protected:
    // Button states and rotation are globals that outlast a test, so both are put back before each
    // one. Otherwise a "cust" or stopped state would leak into the next test.
    void SetUp() override
    {
        resetProgramState();
        rotation = RotationState{};
    }
    // Writes the table directly, without going through a click. The tests call rotationSettings()
    // afresh for each step, so a state set here counts from the next call.
    void setState(int button, int state) { buttonTable[button].state = uint8_t(state); }
};
}  // namespace

TEST_F(RotationTest, OneStepPerFrameAboutTheChosenAxis)
{
    advanceRotation(rotationSettings());
    EXPECT_EQ(rotation.angleY, 1);
    setState(btnRotary, 2);  // "z   "
    // Angles run from 0 to 255, so one step from 255 has to come round to 0 and not reach 256.
    rotation.angleZ = 255;
    advanceRotation(rotationSettings());
    EXPECT_EQ(rotation.angleZ, 0);
    EXPECT_EQ(rotation.angleY, 1);
    EXPECT_EQ(rotation.angleX, 0);
    setState(btnRotary, 1);  // "x   "
    advanceRotation(rotationSettings());
    EXPECT_EQ(rotation.angleX, 1);
}

TEST_F(RotationTest, StopAndEditingFreezeTheTurn)
{
    setState(btnRunStop, 0);
    advanceRotation(rotationSettings());
    EXPECT_EQ(rotation.angleY, 0);
    // Turned back on so that the second check can fail only because of the edit mode.
    setState(btnRunStop, 1);
    setState(btnEditMesh, 2);  // "face"
    advanceRotation(rotationSettings());
    EXPECT_EQ(rotation.angleY, 0);
}

// Horizontal travel sets angle X and vertical travel angle Y, each a quarter of the pixels,
// rounded down and wrapped at 256. So 7 down gives 1, 4 left gives -1, stored as 255, and 8 up
// gives 254. The other angle staying 0 also shows that advanceRotation adds no automatic step in
// this mode.
TEST_F(RotationTest, CustomDragQuarterOfTheTravel)
{
    setState(btnRotary, 3);  // "cust"
    struct Case {
        int startX, startY, x, y;
        int angleX, angleY;
    } cases[] = {
        {100, 50, 140, 50, 10, 0},    // 40 right
        {100, 50, 96, 50, 255, 0},    // 4 left wraps
        {100, 50, 103, 57, 0, 1},     // rounded down
        {200, 300, 200, 292, 0, 254}, // 8 up
    };
    for (const Case& c : cases) {
        rotation = RotationState{};
        beginCustomDrag(rotationSettings(), c.startX, c.startY);
        moveCustomDrag(rotationSettings(), c.x, c.y);
        advanceRotation(rotationSettings());
        EXPECT_EQ(rotation.angleX, c.angleX) << c.x << "," << c.y;
        EXPECT_EQ(rotation.angleY, c.angleY) << c.x << "," << c.y;
    }
}

// By the quarter rule, 40 right and 40 down would give 10 and 10. Both stay 0, because a press at
// x = 0 does not start a drag.
TEST_F(RotationTest, DragFromColumnZeroIsNotRegistered)
{
    setState(btnRotary, 3);
    beginCustomDrag(rotationSettings(), 0, 50);
    moveCustomDrag(rotationSettings(), 40, 90);
    advanceRotation(rotationSettings());
    EXPECT_EQ(rotation.angleX, 0);
    EXPECT_EQ(rotation.angleY, 0);
}

// The drag travels (20, 8), giving angles 5 and 2. If the release were not honoured, the later
// move to (300, 300) would turn both to 72. Angle Z is not driven by the mouse and keeps its
// value.
TEST_F(RotationTest, CustomKeepsThePoseAfterReleaseAndFollowsWhileEditing)
{
    setState(btnRotary, 3);
    setState(btnEditMesh, 1);
    rotation.angleZ = 77;
    beginCustomDrag(rotationSettings(), 10, 10);
    moveCustomDrag(rotationSettings(), 30, 18);
    endCustomDrag();
    moveCustomDrag(rotationSettings(), 300, 300);  // no drag any more
    advanceRotation(rotationSettings());
    EXPECT_EQ(rotation.angleX, 5);
    EXPECT_EQ(rotation.angleY, 2);
    EXPECT_EQ(rotation.angleZ, 77);
}

TEST_F(RotationTest, DragOutsideCustomModeIsIgnored)
{
    // Pressed while the rotary button is still in its default state, so no start point is kept.
    // Had it been, the 40 pixels to the right would give angle X 10.
    beginCustomDrag(rotationSettings(), 100, 100);
    setState(btnRotary, 3);
    moveCustomDrag(rotationSettings(), 140, 100);  // the press came before "cust": no start
    advanceRotation(rotationSettings());
    EXPECT_EQ(rotation.angleX, 0);
}

// ---- Mesh store ----

namespace {
class MeshStoreTest : public ::testing::Test {
protected:
    // Releases the arrays first, then clears the counts, so the next test does not start with
    // counts that describe arrays no longer there.
    void TearDown() override
    {
        releaseStore();
        mesh.vertexCount = mesh.faceCount = 0;
    }
    // Fills the used part of every array with a non-zero pattern, so that stale contents show up
    // after a reallocation. The sizes come from the current counts: call it after allocateStore
    // and before changing the counts, or it writes past the arrays.
    static void scribble()
    {
        const size_t v = mesh.vertexCount, f = mesh.faceCount;
        std::memset(mesh.vertices, 0x5A, v * 12);
        std::memset(mesh.faces, 0x5A, f * sizeof(Face));
        std::memset(mesh.edges, 0x5A, 3 * f * sizeof(Edge));
        std::memset(mesh.faceNormals, 0x5A, f * 12);
        std::memset(mesh.vertexNormals, 0x5A, v * 12);
        std::memset(mesh.rotatedNormals, 0x5A, v * 12);
        std::memset(mesh.viewVertices, 0x5A, v * 12);
        std::memset(mesh.texCoords, 0x5A, v * 4);
        mesh.edgeCount = 9;
    }
    // Every array zeroed over its whole capacity, the four-lane spare included.
    static void expectZeroedStore(size_t v, size_t f)
    {
        // The 4 extra bytes let a four-lane store of 16 bytes land on the last 12-byte vector
        // without leaving the array.
        EXPECT_TRUE(allZero(mesh.vertices, v * 12 + 4));
        EXPECT_TRUE(allZero(mesh.faces, f * sizeof(Face) + 65536));
        EXPECT_TRUE(allZero(mesh.edges, f * 12 + 65536));
        expectZeroedDerived(v, f);
    }
    // Kept apart from the vertex and face checks because recreateDerived must clear just these
    // arrays and the edge count, leaving the other two alone.
    static void expectZeroedDerived(size_t v, size_t f)
    {
        EXPECT_TRUE(allZero(mesh.edges, f * 12 + 65536));
        EXPECT_TRUE(allZero(mesh.faceNormals, f * 12 + 4));
        EXPECT_TRUE(allZero(mesh.vertexNormals, v * 12 + 4));
        EXPECT_TRUE(allZero(mesh.rotatedNormals, v * 12 + 4));
        EXPECT_TRUE(allZero(mesh.viewVertices, v * 12 + 4));
        EXPECT_TRUE(allZero(mesh.texCoords, v * 4 + 20));
        EXPECT_EQ(mesh.edgeCount, 0u);
    }
};
}  // namespace

TEST_F(MeshStoreTest, SecondAllocationReplacesEveryArray)
{
    mesh.vertexCount = 40;
    mesh.faceCount = 70;
    allocateStore();
    expectZeroedStore(40, 70);
    EXPECT_EQ(mesh.vertexCapacity, 40u);
    EXPECT_EQ(mesh.faceCapacity, 70u);
    // Counted in edges, not bytes: 3 * 70 + 16384 = 16594, which at 4 bytes each is the 70 * 12 +
    // 65536 = 66376 bytes checked above.
    EXPECT_EQ(mesh.edgeCapacity, 3u * 70 + 16384);
    scribble();

    // Vertices grow while faces shrink, so the capacities must follow the new counts in both
    // directions; keeping the larger old face array would fail.
    mesh.vertexCount = 1000;
    mesh.faceCount = 3;
    allocateStore();
    expectZeroedStore(1000, 3);
    EXPECT_EQ(mesh.vertexCapacity, 1000u);
    EXPECT_EQ(mesh.faceCapacity, 3u);
    EXPECT_EQ(mesh.edgeCapacity, 3u * 3 + 16384);
}

TEST_F(MeshStoreTest, RecreateDerivedKeepsVerticesAndFaces)
{
    mesh.vertexCount = 4;
    mesh.faceCount = 4;
    allocateStore();
    scribble();
    Vec3* vertices = mesh.vertices;
    Face* faces = mesh.faces;
    // Unchanged pointers show that the arrays were not reallocated. The last field of the last
    // face and vertex then shows that their contents survived to the end.
    recreateDerived();
    EXPECT_EQ(mesh.vertices, vertices);
    EXPECT_EQ(mesh.faces, faces);
    EXPECT_EQ(mesh.faces[3].c, 0x5A5A5A5Au);
    EXPECT_EQ(std::memcmp(&mesh.vertices[3].z, "\x5A\x5A\x5A\x5A", 4), 0);
    expectZeroedDerived(4, 4);
}

TEST_F(MeshStoreTest, EmptyMeshStillGetsArraysAndReleaseClearsThem)
{
    mesh.vertexCount = 0;
    mesh.faceCount = 0;
    allocateStore();
    EXPECT_NE(mesh.vertices, nullptr);
    EXPECT_NE(mesh.faces, nullptr);
    EXPECT_NE(mesh.texCoords, nullptr);
    // TearDown releases again after this, so releaseStore has to accept a store that is already
    // empty.
    releaseStore();
    const void* arrays[] = {mesh.vertices,      mesh.faces,          mesh.edges,         mesh.faceNormals,
                            mesh.vertexNormals, mesh.rotatedNormals, mesh.viewVertices, mesh.texCoords};
    for (const void* a : arrays)
        EXPECT_EQ(a, nullptr);
}

// ---- Main loop and panel, on a started program ----

namespace {
const std::string samplePath = std::string(QUENMARA_SOURCE_DIR) + "/samples/tetrahedron.asc";

// Runs the real startup with the sample mesh before each test and shutdown after it. Hooks,
// display size and message queue are set first, so startup sees the same surroundings every time.
class StartedProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::setPumpHook(nullptr);
        headless::setDialogAnswerSource(nullptr);
        headless::setDisplaySize(1024, 768);
        platform::clearMessages();
        StartupOptions options;
        options.objectFile = samplePath;
        int exitCode = -1;
        // A fatal failure in SetUp makes googletest skip the test body, though TearDown and its
        // shutdown still run.
        ASSERT_TRUE(startup(options, exitCode)) << "exit code " << exitCode;
    }
    void TearDown() override
    {
        platform::clearMessages();
        shutdown();
    }
    static void postMove(int x, int y)
    {
        platform::Message m;
        m.type = platform::MessageType::MouseMove;
        m.x = int16_t(x);
        m.y = int16_t(y);
        platform::postMessage(m);
    }
    // Counts by taking the messages out, so the queue is empty afterwards and a second call
    // returns 0.
    static int waiting()
    {
        int n = 0;
        platform::Message m;
        while (platform::takeMessage(m))
            ++n;
        return n;
    }
};
}  // namespace

TEST_F(StartedProgram, OnePassHandlesOneMessage)
{
    postMove(10, 40);
    postMove(11, 40);
    postMove(12, 40);
    int exitCode = -1;
    EXPECT_TRUE(runPass(exitCode));
    // Three posted and one handled leaves two. This holds only if startup itself leaves nothing in
    // the queue.
    EXPECT_EQ(waiting(), 2);
}

TEST_F(StartedProgram, QuitBehindOtherMessagesWaitsItsTurn)
{
    postMove(10, 40);
    postMove(11, 40);
    // The quit keeps its place in the queue: two passes handle the moves and leave exitCode at -1,
    // and the third takes the quit, returns false and stores 7.
    platform::postQuit(7);
    int exitCode = -1;
    EXPECT_TRUE(runPass(exitCode));
    EXPECT_TRUE(runPass(exitCode));
    EXPECT_EQ(exitCode, -1);
    EXPECT_FALSE(runPass(exitCode));
    EXPECT_EQ(exitCode, 7);
}

TEST_F(StartedProgram, EscapeAndCloseBothPostQuitWithZero)
{
    // Neither message ends the loop directly. Handling it posts a quit, which the following pass
    // takes, hence two passes per type. Starting exitCode at -1 shows that the 0 was really
    // written.
    for (auto type : {platform::MessageType::KeyDown, platform::MessageType::Close}) {
        platform::Message m;
        m.type = type;
        m.key = platform::VK_ESCAPE;
        platform::postMessage(m);
        int exitCode = -1;
        EXPECT_TRUE(runPass(exitCode));   // handles the key or the close command
        EXPECT_FALSE(runPass(exitCode));  // takes the quit message
        EXPECT_EQ(exitCode, 0);
    }
}

TEST_F(StartedProgram, PanelOutlinesAndStateColumn)
{
    drawPanel();
    const uint32_t* panel = screen.panelBitmap;
    auto at = [panel](int x, int y) { return panel[y * panelWidth + x]; };
    // The four points are the corners of the first button's outline, with both end coordinates
    // included: columns 2 and 85, rows 2 and 20.
    EXPECT_EQ(at(2, 2), 0x0000FF00u);
    EXPECT_EQ(at(85, 20), 0x0000FF00u);
    EXPECT_EQ(at(2, 20), 0x0000FF00u);
    EXPECT_EQ(at(85, 2), 0x0000FF00u);
    EXPECT_EQ(at(3, 3), 0u) << "inside the outline, above the label's ink";

    // "rotary" shows "y   " with its glyph cell at x = 95, y = 2: compare the cell
    // with the font table itself, and the gap from the outline (86..94) is empty.
    std::string picture;
    bool same = true;
    for (int r = 0; r < 16; ++r) {
        // The font holds blocks of 16 characters, 256 bytes each. Within a block, every 16 bytes
        // are one pixel row across all its characters, in reverse order. For 'y', code 121, the
        // block is 7 and the column 15 - 9 = 6, so row 0 is byte 1798 and row 1 byte 1814.
        const uint8_t bits = panelFont[('y' / 16) * 256 + r * 16 + (15 - 'y' % 16)];
        for (int i = 0; i < 8; ++i) {
            // A cleared bit is ink, and bit 0 is the leftmost pixel.
            const bool ink = !(bits & (1u << i));
            const uint32_t p = at(95 + i, 2 + r);
            // Mismatches are gathered instead of reported one by one, so a failure prints the
            // whole cell as a picture.
            same = same && p == (ink ? 0x00FFFFFFu : 0u);
            picture += p == 0x00FFFFFFu ? '#' : '.';
        }
        for (int x = 86; x <= 94; ++x)
            EXPECT_EQ(at(x, 2 + r), 0u) << x << "," << 2 + r;
        picture += '\n';
    }
    EXPECT_TRUE(same) << "cell at (95, 2):\n" << picture;

    // "dr. model" has no state labels: nothing right of its outline.
    const Button& model = buttonTable[btnDrawModel];
    for (int y = model.y1; y <= model.y2; ++y)
        for (int x = model.x2 + 1; x < 130; ++x)
            EXPECT_EQ(at(x, y), 0u) << x << "," << y;
}

TEST_F(StartedProgram, PassPresentsRenderAreaPanelAndTitle)
{
    int exitCode = 0;
    ASSERT_TRUE(runPass(exitCode));
    // Fatal, because the lookup below uses 1024 as its row length and reads up to row 797; another
    // client size would make it read wrong or outside pixels.
    ASSERT_EQ(platform::clientWidth(), 1024);
    ASSERT_EQ(platform::clientHeight(), 798);
    const uint32_t* client = platform::clientPixels();
    auto at = [client](int x, int y) { return client[y * 1024 + x]; };
    // The panel at (screenWidth - 400, 0): the first outline's corner.
    EXPECT_EQ(at(624 + 2, 2), 0x0000FF00u);
    // Right of the panel's bottom and below the render area: the background.
    EXPECT_EQ(at(1000, 700), layoutBackground);
    // Row 797 is the last of the client area, far below the 668 rows of the render area.
    EXPECT_EQ(at(10, 797), layoutBackground);
    // The model name's cells start at (10, 10): black background in its first cell.
    EXPECT_EQ(at(10, 10), 0u);
}

// The vector paths are what a normal x86-64 build runs; only a build that asks
// for the scalar ones (QUENMARA_SIMD=OFF) may go without them.
TEST(Build, VectorPathsFollowTheSimdOption)
{
#if defined(__SSE2__) && !defined(QUENMARA_NO_SIMD)
    EXPECT_EQ(QUENMARA_SSE2, 1);
#else
    // A scalar build must define the macro as 0; leaving it undefined would stop this line from
    // compiling.
    EXPECT_EQ(QUENMARA_SSE2, 0);
#endif
}
