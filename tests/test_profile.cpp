// The profile editor and the swept surfaces: counts and face order of every
// surface whatever the profile, the axis and tube radius from the handles, the
// samples, the editor's picking, dragging and turning, and the segment outline.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "shell/startup.h"
#include "mesh/normals.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/commands.h"
#include "core/screen.h"
#include "raster/lines.h"
#include "sources/builtin.h"
#include "sources/profile.h"
#include "support/mesh_reference.h"
#include "pipeline/frame.h"

namespace {

// Editor at client (1024 - 400, 768 - 500) = (624, 268).
constexpr int displayW = 1024, displayH = 768;
constexpr int editorX = displayW - 400, editorY = displayH - 500;

struct Profile8 {
    ProfilePoint p[8];
};

// Segment 0 a straight line along x, evenly parametrised (sample spacing 12);
// segment 1 a bend.
constexpr Profile8 lineProfile{{{0, 200}, {96, 200}, {192, 200}, {288, 200},
                                {300, 100}, {350, 150}, {300, 250}, {380, 300}}};
constexpr Profile8 curvyProfile{{{10, 20}, {300, 50}, {50, 390}, {380, 200},
                                 {200, 10}, {20, 380}, {399, 399}, {0, 0}}};

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initScreen(displayW, displayH));
        resetProgramState();
        profile = ProfileState{};
        std::memset(profileImage, 0, sizeof profileImage);
        setProfile(curvyProfile);
    }
    void TearDown() override
    {
        releaseStore();
        mesh = Mesh{};
        releaseScreen();
        resetProgramState();
    }
    static void setProfile(const Profile8& p) { std::memcpy(profile.profilePoints, p.p, sizeof p.p); }
    static void setObject(int state) { buttonTable[btnCurrentObject].state = uint8_t(state); }
    static void build(int state)
    {
        setObject(state);
        buildSweptSurfaceForState(state);
    }
    static std::vector<Vec3> vertices() { return {mesh.vertices, mesh.vertices + mesh.vertexCount}; }
    static uint32_t pixel(int x, int y) { return profileImage[y * 400 + x]; }
};

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float distance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Vec3 ringCentre(int ring)
{
    Vec3 c{0, 0, 0};
    for (int j = 0; j < 24; ++j) {
        const Vec3& v = mesh.vertices[24 * ring + j];
        c = Vec3{c.x + v.x / 24, c.y + v.y / 24, c.z + v.z / 24};
    }
    return c;
}

}  // namespace

TEST_F(ProfileTest, CountsWhateverTheProfileAndNothingNonFinite)
{
    const struct {
        const char* name;
        Profile8 points;
        ProfilePoint h0, h1;
    } profiles[] = {
        {"curvy", curvyProfile, {15, 15}, {30, 30}},
        {"line", lineProfile, {15, 15}, {30, 30}},
        {"all points on one spot", {{{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}}}, {15, 15}, {30, 30}},
        {"handles on one spot", curvyProfile, {40, 40}, {40, 40}},
        {"everything at the origin", {}, {0, 0}, {0, 0}},
    };
    const struct {
        int state;
        uint16_t vertices, faces;
    } surfaces[] = {{3, 1152, 2208}, {4, 1104, 2064}, {5, 1152, 2160}};
    for (const auto& pr : profiles)
        for (const auto& s : surfaces) {
            // "pipe" and "r.sp" start from a store too small for them.
            loadTetrahedron();
            refreshDerived();
            setProfile(pr.points);
            profile.axisHandles[0] = pr.h0;
            profile.axisHandles[1] = pr.h1;
            build(s.state);
            const std::string what = std::string(pr.name) + ", state " + std::to_string(s.state);
            ASSERT_EQ(mesh.vertexCount, s.vertices) << what;
            ASSERT_EQ(mesh.faceCount, s.faces) << what;
            int bad = 0;
            for (uint32_t i = 0; i < mesh.vertexCount; ++i)
                bad += !finite(mesh.vertices[i]) || !finite(mesh.vertexNormals[i]);
            for (uint32_t i = 0; i < mesh.faceCount; ++i) {
                const Face& f = mesh.faces[i];
                bad += f.a >= mesh.vertexCount || f.b >= mesh.vertexCount || f.c >= mesh.vertexCount;
                bad += !finite(mesh.faceNormals[i]);
            }
            EXPECT_EQ(bad, 0) << what;
            EXPECT_GT(mesh.edgeCount, 0u) << what;
        }
}

TEST_F(ProfileTest, FaceOrderOfEachSurface)
{
    const struct {
        int state;
        uint16_t face;
        Face expected;
    } cases[] = {
        // "r.s.": the first pair, the first closing pair, segment 1's first face.
        {3, 0, {0, 24, 1}}, {3, 1, {1, 24, 25}}, {3, 1058, {0, 1, 552}}, {3, 1059, {552, 1, 553}},
        {3, 1104, {576, 600, 577}}, {3, 2207, {1128 + 22, 576 + 23, 1151}},
        // "pipe": the first pair, the ring closure, segment 1 and its last face.
        {4, 0, {0, 24, 1}}, {4, 1, {24, 25, 1}}, {4, 46, {0, 23, 24}}, {4, 47, {24, 23, 47}},
        {4, 1056, {576, 600, 577}}, {4, 2063, {1080, 1079, 1103}},
        // "r.sp": the tube, then segment 1 revolved from 576 on.
        {5, 47, {24, 23, 47}}, {5, 1055, {528, 527, 551}}, {5, 1056, {576, 600, 577}},
        {5, 2159, {1150, 599, 1151}},
    };
    for (const auto& c : cases) {
        build(c.state);
        const Face& f = mesh.faces[c.face];
        EXPECT_TRUE(f.a == c.expected.a && f.b == c.expected.b && f.c == c.expected.c)
            << "state " << c.state << " face " << c.face << ": " << f.a << ' ' << f.b << ' ' << f.c;
    }
}

TEST_F(ProfileTest, AxisRotationAtTheHandlesOfStartUp)
{
    // Handles (15, 15) and (30, 30): u = (1, 1, 0) / sqrt 2. R(u, 0) turns by
    // 90 degrees, R(u, 90) is the identity.
    const float h = std::sqrt(0.5f);
    const Vec3 u{h, h, 0};
    const struct {
        int degrees;
        Vec3 expected;  // (100, 0, 0) x R(u, degrees)
    } cases[] = {{0, {50, 50, -70.710678f}}, {90, {100, 0, 0}}, {180, {50, 50, 70.710678f}}, {270, {0, 100, 0}}};
    for (const auto& c : cases) {
        const Mat3 r = axisRotation(u, c.degrees);
        const Vec3 p{100.0f * r.m[0], 100.0f * r.m[1], 100.0f * r.m[2]};
        EXPECT_NEAR(distance(p, c.expected), 0.0f, 1e-4f) << c.degrees << " degrees";
    }

    // Every control point at (100, 0): each copy of the revolution is one point
    // of a circle about the axis through the origin, centre (50, 50, 0), radius
    // 50 sqrt 2; normalised, copies 0, 6, 12 and 18 lie at these places.
    setProfile({{{100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0}, {100, 0}}});
    build(3);
    const struct {
        int copy;
        Vec3 expected;
    } copies[] = {{0, {0, 0, -1}}, {6, {h, -h, 0}}, {12, {0, 0, 1}}, {18, {-h, h, 0}}};
    for (int segment = 0; segment < 2; ++segment)
        for (const auto& c : copies)
            EXPECT_NEAR(distance(mesh.vertices[576 * segment + 24 * c.copy], c.expected), 0.0f, 1e-4f)
                << "segment " << segment << " copy " << c.copy;
}

TEST_F(ProfileTest, TubeRadiusIsTheHandleDistance)
{
    // Segment 0 runs along x with samples 12 apart; rings 0 to 22 are circles of
    // radius |(15, 15) - (30, 30)| = 21.2132 about it. Normalisation scales
    // radius and spacing alike, so their ratio stays 21.2132 / 12.
    setProfile(lineProfile);
    for (int state : {4, 5}) {
        build(state);
        const Vec3 c0 = ringCentre(0), c1 = ringCentre(1);
        const float spacing = distance(c0, c1);
        for (int j = 0; j < 24; j += 5)
            EXPECT_NEAR(distance(mesh.vertices[j], c0) / spacing, 21.2132034f / 12.0f, 1e-3f) << "state " << state;
    }
}

TEST_F(ProfileTest, MovingBothHandlesByOneOffsetChangesNothing)
{
    for (int state : {3, 4, 5}) {
        profile.axisHandles[0] = {15, 15};
        profile.axisHandles[1] = {30, 30};
        build(state);
        const std::vector<Vec3> before = vertices();
        profile.axisHandles[0] = {215, 115};
        profile.axisHandles[1] = {230, 130};
        build(state);
        const std::vector<Vec3> after = vertices();
        ASSERT_EQ(before.size(), after.size());
        EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(Vec3)), 0) << "state " << state;
    }
}

TEST_F(ProfileTest, SamplesStartAtOneTwentyFourthAndEndOnTheLastPoint)
{
    drawProfile();
    for (int segment = 0; segment < 2; ++segment) {
        const ProfilePoint* p = curvyProfile.p + 4 * segment;
        const double t = 1.0 / 24, s = 1 - t;
        const double w[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
        double x = 0, y = 0;
        for (int k = 0; k < 4; ++k) {
            x += w[k] * p[k].x;
            y += w[k] * p[k].y;
        }
        const Vec3& first = profile.profileSamples[24 * segment];
        EXPECT_NEAR(first.x, x, 1e-3) << "segment " << segment;
        EXPECT_NEAR(first.y, y, 1e-3) << "segment " << segment;
        EXPECT_FALSE(first.x == p[0].x && first.y == p[0].y);
        const Vec3& last = profile.profileSamples[24 * segment + 23];
        EXPECT_EQ(last.x, float(p[3].x));
        EXPECT_EQ(last.y, float(p[3].y));
        EXPECT_EQ(last.z, 0.0f);
        EXPECT_EQ(pixel(p[3].x, p[3].y), profileSampleColour);
    }
}

TEST_F(ProfileTest, ImageLayersAndIds)
{
    // Point 2 to 3 a horizontal handle line; segment 1 evenly along y = 100, so
    // its sample t = 12/24 is at (172, 100), away from handle lines and markers.
    setProfile({{{10, 390}, {20, 390}, {100, 300}, {300, 300}, {100, 100}, {148, 100}, {196, 100}, {244, 100}}});
    profile.axisHandles[0] = {15, 15};
    profile.axisHandles[1] = {30, 30};
    drawProfile();
    const struct {
        int x, y;
        uint32_t value;
    } cases[] = {
        {200, 200, 0xFF1F1F1Fu},                     // background
        {200, 300, 0x0000FF00u},                     // handle line 2 to 3
        {22, 22, 0x0000FF00u},                       // axis line
        {172, 100, 0x00FFFFFFu},                     // a sample
        {100 - 5, 300 - 2, 0x02FF0000u},             // marker of point 2, first corner
        {300 - 1, 300 + 2, 0x03FF0000u},             // marker of point 3, last corner
        {10, 15, 0xFD00FFFFu},                       // axis handle 0 at (15, 15)
        {25, 30, 0xFE00FFFFu},                       // axis handle 1 at (30, 30)
        {5, 388, 0x00FF0000u},                       // point 0 at (10, 390): x 5 .. 9
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixel(c.x, c.y), c.value) << c.x << ", " << c.y;
    // A marker near the edge is clamped inside: point at (0, 0) fills 0..4 by 3..7.
    profile.profilePoints[7] = {0, 0};
    drawProfile();
    EXPECT_EQ(pixel(0, 3), 0x07FF0000u);
    EXPECT_EQ(pixel(4, 7), 0x07FF0000u);
}

TEST_F(ProfileTest, PressPicksByIdOrStartsTurning)
{
    setProfile({{{10, 390}, {20, 390}, {100, 300}, {300, 300}, {100, 100}, {148, 100}, {196, 100}, {244, 100}}});
    setObject(3);
    drawProfile();
    const struct {
        int px, py;  // relative to the editor's corner
        int dragId;
        bool turning;
    } cases[] = {
        {200, 300, 0, false},                   // on a handle line: point 0
        {172, 100, 0, false},                   // on a curve: point 0
        {193, 100, 6, false},                   // marker of point 6
        {25, 30, 0xFE, false},                  // axis handle 1
        {200, 200, -1, false},                  // background
        {-1, 50, -1, true},                     // left of the editor
        {50, 401, -1, true},                    // below it
        {400, 400, -1, false},                  // the last counted corner reads (399, 399)
    };
    for (const auto& c : cases) {
        profileLeftRelease();
        profileLeftPress(currentObject(), editorX + c.px, editorY + c.py);
        EXPECT_EQ(profile.dragId, c.dragId) << c.px << ", " << c.py;
        EXPECT_EQ(profile.turning, c.turning) << c.px << ", " << c.py;
    }
    // Not a swept surface: the press does nothing.
    profileLeftRelease();
    setObject(2);
    profileLeftPress(currentObject(), editorX + 200, editorY + 300);
    profileLeftPress(currentObject(), 0, 0);
    EXPECT_EQ(profile.dragId, -1);
    EXPECT_FALSE(profile.turning);
}

TEST_F(ProfileTest, DraggedPointsStayOnTheImage)
{
    build(3);
    const struct {
        int x, y;  // client position of the move
        ProfilePoint expected;
    } moves[] = {
        {editorX + 123, editorY + 45, {123, 45}},
        {3000, editorY + 45, {399, 45}},  // far right of the window
        {editorX + 7, 5000, {7, 399}},
        {3000, 3000, {399, 399}},
        {editorX - 1, editorY + 10, {399, 399}},  // left of the editor: ignored
        {editorX + 10, editorY - 1, {399, 399}},  // above it: ignored
    };
    // Point 3 of segment 0 is the end of the first curve.
    const ProfilePoint p3 = profile.profilePoints[3];
    profileLeftPress(currentObject(), editorX + std::min<int>(p3.x, 395) - 3, editorY + std::min<int>(std::max<int>(p3.y, 5), 395));
    ASSERT_EQ(profile.dragId, 3);
    for (const auto& m : moves) {
        profilePointerMove(currentObject(), m.x, m.y);
        EXPECT_EQ(profile.profilePoints[3].x, m.expected.x) << m.x << ", " << m.y;
        EXPECT_EQ(profile.profilePoints[3].y, m.expected.y) << m.x << ", " << m.y;
        EXPECT_EQ(profile.profileSamples[23].x, float(m.expected.x));
        EXPECT_EQ(profile.profileSamples[23].y, float(m.expected.y));
    }
    EXPECT_EQ(mesh.vertexCount, 1152);
    // Nothing was drawn below the image's 400 rows.
    int written = 0;
    for (int i = 400 * 400; i < 400 * 430; ++i)
        written += profileImage[i] != 0;
    EXPECT_EQ(written, 0);

    // An axis handle is dragged the same way; the release ends every drag.
    profileLeftRelease();
    profileLeftPress(currentObject(), editorX + 10, editorY + 15);
    ASSERT_EQ(profile.dragId, 0xFD);
    profilePointerMove(currentObject(), 3000, 3000);
    EXPECT_EQ(profile.axisHandles[0].x, 399);
    EXPECT_EQ(profile.axisHandles[0].y, 399);
    profileLeftRelease();
    profilePointerMove(currentObject(), editorX + 20, editorY + 20);
    EXPECT_EQ(profile.axisHandles[0].x, 399);
}

TEST_F(ProfileTest, TurningSetsTheCurrentSegmentsAngles)
{
    build(3);
    const struct {
        int x, y;
        uint32_t a0, a1;
    } cases[] = {{300, 100, 44, 0}, {300, 50, 44, 206}, {-1, 400, 255, 44}, {256, 356, 0, 0}};
    profileLeftPress(currentObject(), 0, 0);  // outside the editor
    ASSERT_TRUE(profile.turning);
    for (const auto& c : cases) {
        profilePointerMove(currentObject(), c.x, c.y);
        EXPECT_EQ(profile.segmentAngles[0][0], c.a0) << c.x << ", " << c.y;
        EXPECT_EQ(profile.segmentAngles[0][1], c.a1) << c.x << ", " << c.y;
        EXPECT_EQ(profile.segmentAngles[0][2], 0u);
    }
    EXPECT_EQ(profile.segmentAngles[1][0], 0u);
    // "cur.segm." makes segment 1 current; the next turn goes there.
    nextProfileSegment(currentObject());
    EXPECT_EQ(profile.currentSegment, 1);
    profilePointerMove(currentObject(), 300, 100);
    EXPECT_EQ(profile.segmentAngles[1][0], 44u);
    profileLeftRelease();
    profilePointerMove(currentObject(), 10, 10);
    EXPECT_EQ(profile.segmentAngles[1][0], 44u);
    nextProfileSegment(currentObject());
    EXPECT_EQ(profile.currentSegment, 0);
    // Not a swept surface: "cur.segm." does nothing.
    setObject(1);
    nextProfileSegment(currentObject());
    EXPECT_EQ(profile.currentSegment, 0);
}

TEST_F(ProfileTest, TurnRotatesOnlyItsPartAboutThePartsCentre)
{
    // Both segments the same curve: the two parts coincide until one is turned.
    setProfile({{{10, 20}, {300, 50}, {50, 390}, {380, 200}, {10, 20}, {300, 50}, {50, 390}, {380, 200}}});
    build(3);
    for (int i = 0; i < 576; ++i)
        ASSERT_NEAR(distance(mesh.vertices[i], mesh.vertices[576 + i]), 0.0f, 1e-5f);
    // a0 = 128 turns segment 0 by 180 degrees about z through its own centre,
    // which is also segment 1's: x and y of the two parts sum to a constant.
    profile.segmentAngles[0][0] = 128;
    build(3);
    const float sx = mesh.vertices[0].x + mesh.vertices[576].x, sy = mesh.vertices[0].y + mesh.vertices[576].y;
    for (int i = 0; i < 576; i += 7) {
        const Vec3 &a = mesh.vertices[i], &b = mesh.vertices[576 + i];
        EXPECT_NEAR(a.x + b.x, sx, 1e-4f) << i;
        EXPECT_NEAR(a.y + b.y, sy, 1e-4f) << i;
        EXPECT_NEAR(a.z, b.z, 1e-4f) << i;
    }
}

TEST_F(ProfileTest, CommandsBuildAndEdgesStayValid)
{
    setObject(3);
    pendingCommand = 15;
    dispatchCommand();
    EXPECT_EQ(mesh.vertexCount, 1152);
    EXPECT_EQ(mesh.vertexCapacity, 1440u);
    EXPECT_EQ(mesh.faceCapacity, 2304u);
    const uint32_t edges = mesh.edgeCount;
    EXPECT_GT(edges, 0u);
    pendingCommand = 12;
    dispatchCommand();
    EXPECT_EQ(profile.currentSegment, 1);
    EXPECT_EQ(mesh.edgeCount, edges);  // no refreshDerived: the same surface's edges

    // A drag held while "cur object" moves on to the heart still rebuilds "r.s."
    // into the heart's store; its edges are then those of the surface.
    profileLeftPress(currentObject(), editorX + 10, editorY + 15);  // axis handle 0
    ASSERT_EQ(profile.dragId, 0xFD);
    setObject(1);
    loadHeart();
    refreshDerived();
    profilePointerMove(currentObject(), editorX + 40, editorY + 40);
    EXPECT_EQ(mesh.vertexCount, 1152);
    int bad = 0;
    for (uint32_t i = 0; i < mesh.edgeCount; ++i)
        bad += mesh.edges[i].a >= mesh.vertexCount || mesh.edges[i].b >= mesh.vertexCount;
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(mesh.edgeCount, edges);
}

TEST_F(ProfileTest, OutlineCoversTheCurrentSegmentsRun)
{
    // Frame of 624 x 668; the run of "pipe" segment 1 is vertices 552 to 1103.
    build(4);
    profile.currentSegment = 1;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i)
        mesh.viewVertices[i] = Vec3{300, 300, 0};
    for (uint32_t i = 552; i < 1104; ++i)
        mesh.viewVertices[i] = Vec3{float(50 + i % 11), float(70 + i % 13), 0};
    std::memset(screen.frameBuffer, 0, size_t(screen.renderWidth) * screen.renderHeight * 4);
    drawCurrentSegmentOutline(currentObject());
    const auto at = [](int x, int y) { return screen.frameBuffer[y * screen.renderWidth + x]; };
    EXPECT_EQ(at(50, 70), lineTarget.colour);
    EXPECT_EQ(at(60, 82), lineTarget.colour);
    EXPECT_EQ(at(55, 70), lineTarget.colour);
    EXPECT_EQ(at(55, 75), 0u);
    EXPECT_EQ(at(300, 300), 0u);

    // A store with fewer vertices than the run: the outline stops at the count.
    for (uint32_t i = 560; i < 1104; ++i)
        mesh.viewVertices[i] = Vec3{200, 200, 0};
    mesh.vertexCount = 560;
    std::memset(screen.frameBuffer, 0, size_t(screen.renderWidth) * screen.renderHeight * 4);
    drawCurrentSegmentOutline(currentObject());
    int lit = 0;
    for (int y = 0; y < screen.renderHeight; ++y)
        for (int x = 0; x < screen.renderWidth; ++x)
            lit += at(x, y) != 0 && (x > 60 || y > 82);
    EXPECT_EQ(lit, 0);
}

TEST(ProfileHeadless, F2ThreeTimesReachesTheRevolutionAndDragsSurviveAnyPosition)
{
    // Edges counted by hand: a revolution part has 24 x 23 edges along the
    // samples, 24 x 24 around and 24 x 23 diagonals (1680); a tube part of n
    // rings in faces has 24 n around and 24 (n - 1) along and across (1608 for
    // 23 rings, 1536 for 22).
    // The process id keeps suites running at once apart.
    const std::string base = ::testing::TempDir() + "quenmara_profile_headless_" + std::to_string(::getpid());
    std::ofstream(base + ".script") << "frames 1\nkey F2\nkey F2\nkey F2\nstats\nshot " << base
                                    << ".png\nkey F2\nstats\nkey F2\nstats\nkey F9\n"
                                       // axis handle 0 at (15, 15), dragged far past the corner
                                       "down 634 283\nmove 3000 3000\nmove 5 5\nup 5 5\n"
                                       "down 5 5\nmove 300 200\nup 300 200\nstats\nkey F2\nstats\n";
    const std::string command = std::string("'") + QUENMARA_HEADLESS + "' --display 1024x768 --script '" + base +
                                ".script' '" + QUENMARA_SOURCE_DIR + "/samples/tetrahedron.asc' >'" + base +
                                ".out' 2>&1 </dev/null";
    const int raw = std::system(command.c_str());
    std::ifstream in(base + ".out");
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out;
    const std::regex expected(
        "frame [0-9]+ model 17 object 3 vertices 1152 faces 2208 edges 3360\n"
        "frame [0-9]+ model 17 object 4 vertices 1104 faces 2064 edges 3144\n"
        "frame [0-9]+ model 17 object 5 vertices 1152 faces 2160 edges 3288\n"
        "frame [0-9]+ model 17 object 5 vertices 1152 faces 2160 edges 3288\n"
        "frame [0-9]+ model 17 object 0 vertices 4 faces 4 edges 6\n");
    EXPECT_TRUE(std::regex_match(out, expected)) << out;
    std::ifstream png(base + ".png", std::ios::binary);
    EXPECT_TRUE(png.good());
    for (const char* ending : {".script", ".out", ".png"})
        std::remove((base + ending).c_str());
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

class ProfileAgainstReference : public MeshAreaTest {
protected:
    void SetUp() override
    {
        MeshAreaTest::SetUp();
        saved = profile;
        profile = ProfileState{};
        const ProfilePoint points[8] = {{40, 300}, {90, 120}, {200, 380}, {260, 60},
                                        {300, 90}, {330, 200}, {280, 350}, {390, 390}};
        std::copy(points, points + 8, profile.profilePoints);
        profile.axisHandles[0] = {15, 15};
        profile.axisHandles[1] = {30, 52};
        profile.segmentAngles[0][0] = 44, profile.segmentAngles[0][1] = 200, profile.segmentAngles[0][2] = 0;
        profile.segmentAngles[1][0] = 3, profile.segmentAngles[1][1] = 17, profile.segmentAngles[1][2] = 0;
    }
    void TearDown() override
    {
        profile = saved;
        MeshAreaTest::TearDown();
    }
    ProfileState saved;

    static std::vector<Vec3> samples()
    {
        std::vector<Vec3> out;
        for (int s = 0; s < 2; ++s) {
            const ProfilePoint* p = profile.profilePoints + 4 * s;
            for (int k = 1; k <= 24; ++k) {
                const float t = float(k) / 24, u = 1 - t;
                const float w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
                out.push_back(Vec3{((w0 * float(p[0].x) + w1 * float(p[1].x)) + w2 * float(p[2].x)) + w3 * float(p[3].x),
                                   ((w0 * float(p[0].y) + w1 * float(p[1].y)) + w2 * float(p[2].y)) + w3 * float(p[3].y),
                                   0});
            }
        }
        return out;
    }
    static Vec3 handleDifference()
    {
        return Vec3{float(profile.axisHandles[1].x) - float(profile.axisHandles[0].x),
                    float(profile.axisHandles[1].y) - float(profile.axisHandles[0].y), 0};
    }
    // Centre of the part's bounding box out, the frame rotation with a1, a2, a0 as
    // the y, x and z angles, the centre back.
    static void turn(Vec3* v, size_t n, const uint32_t a[3])
    {
        Vec3 lo = v[0], hi = v[0];
        for (size_t i = 0; i < n; ++i) {
            lo = Vec3{v[i].x < lo.x ? v[i].x : lo.x, v[i].y < lo.y ? v[i].y : lo.y, v[i].z < lo.z ? v[i].z : lo.z};
            hi = Vec3{v[i].x > hi.x ? v[i].x : hi.x, v[i].y > hi.y ? v[i].y : hi.y, v[i].z > hi.z ? v[i].z : hi.z};
        }
        const Vec3 c{(hi.x + lo.x) / 2, (hi.y + lo.y) / 2, (hi.z + lo.z) / 2};
        const Mat3 m = rotationFromAngles(int(a[1]), int(a[2]), int(a[0]));
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = support::rowTimes(Vec3{v[i].x - c.x, v[i].y - c.y, v[i].z - c.z}, m);
            v[i] = Vec3{p.x + c.x, p.y + c.y, p.z + c.z};
        }
    }
    static void revolution(const Vec3* s, Vec3* out, const uint32_t a[3])
    {
        const Vec3 u = reference::unit(handleDifference());
        for (int k = 0; k < 24; ++k)
            for (int c = 0; c < 24; ++c)
                out[24 * k + c] = support::rowTimes(s[c], axisRotation(u, 15 * k));
        turn(out, 576, a);
    }
    static void revolutionFaces(int base, std::vector<Face>& f)
    {
        auto v = [base](int k, int c) { return uint16_t(base + 24 * k + c); };
        for (int k = 0; k <= 22; ++k)
            for (int c = 0; c <= 22; ++c) {
                f.push_back({v(k, c), v(k + 1, c), v(k, c + 1)});
                f.push_back({v(k, c + 1), v(k + 1, c), v(k + 1, c + 1)});
            }
        for (int c = 0; c <= 22; ++c) {
            f.push_back({v(0, c), v(0, c + 1), v(23, c)});
            f.push_back({v(23, c), v(0, c + 1), v(23, c + 1)});
        }
    }
    static void tube(const Vec3* S, int rings, Vec3* out, const uint32_t a[3])
    {
        const Vec3 h = handleDifference();
        const float L = std::sqrt(h.x * h.x + h.y * h.y);
        for (int r = 0; r < rings; ++r) {
            const Vec3 step{S[r + 1].x - S[r].x, S[r + 1].y - S[r].y, 0};
            const Vec3 d = reference::unit(step);
            const Vec3 q{step.x / 2, step.y / 2, L};
            for (int j = 0; j < 24; ++j) {
                const Vec3 p = support::rowTimes(q, axisRotation(d, 15 * (j + 1)));
                out[24 * r + j] = Vec3{p.x + S[r].x, p.y + S[r].y, p.z};
            }
        }
        turn(out, size_t(24) * rings, a);
    }
    static void tubeFaces(int base, int rows, std::vector<Face>& f)
    {
        auto v = [base](int r, int j) { return uint16_t(base + 24 * r + j); };
        for (int r = 0; r < rows; ++r) {
            for (int j = 0; j <= 22; ++j) {
                f.push_back({v(r, j), v(r + 1, j), v(r, j + 1)});
                f.push_back({v(r + 1, j), v(r + 1, j + 1), v(r, j + 1)});
            }
            f.push_back({v(r, 0), v(r, 23), v(r + 1, 0)});
            f.push_back({v(r + 1, 0), v(r, 23), v(r + 1, 23)});
        }
    }
};

// R(u, theta) takes C = sin theta and S = cos theta (a turn by 90 degrees less
// theta about u): at 0 degrees a quarter turn, at 90 the identity, at 270 the
// reflection-like 2 u u^T - I. Worked for an axis along x and for (0.6, 0.8, 0).
TEST_F(ProfileAgainstReference, AxisRotationAtTheQuarterTurns)
{
    const struct {
        Vec3 u;
        int degrees;
        float m[9];
    } cases[] = {
        {{1, 0, 0}, 0, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {{1, 0, 0}, 90, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{1, 0, 0}, 180, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {{1, 0, 0}, 270, {1, 0, 0, 0, -1, 0, 0, 0, -1}},
        // C = 0, S = 1: x^2, xy + zS, xz - yS; xy - zS, y^2, yz + xS; xz + yS, yz - xS, z^2.
        {{0.6f, 0.8f, 0}, 0, {0.36f, 0.48f, -0.8f, 0.48f, 0.64f, 0.6f, 0.8f, -0.6f, 0}},
        {{0.6f, 0.8f, 0}, 90, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{0.6f, 0.8f, 0}, 180, {0.36f, 0.48f, 0.8f, 0.48f, 0.64f, -0.6f, -0.8f, 0.6f, 0}},
        // C = -1, S = 0: 2 x^2 - 1 = -0.28, 2 x y = 0.96, 2 y^2 - 1 = 0.28, 2 z^2 - 1 = -1.
        {{0.6f, 0.8f, 0}, 270, {-0.28f, 0.96f, 0, 0.96f, 0.28f, 0, 0, 0, -1}},
    };
    for (const auto& c : cases) {
        const Mat3 got = axisRotation(c.u, c.degrees);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(got.m[i], c.m[i], 1e-6) << show(c.u) << " " << c.degrees << " element " << i;
    }
}

TEST_F(ProfileAgainstReference, SamplesAreCubicBezierPoints)
{
    drawProfile();
    expectSameVertices(samples(), profile.profileSamples, 48, "sample");
}

TEST_F(ProfileAgainstReference, SurfacesMatchAConstructionRingByRing)
{
    const std::vector<Vec3> S = samples();
    for (int which = 0; which < 3; ++which) {
        std::vector<Vec3> v(1152);
        std::vector<Face> f;
        uint16_t keep = 1152;
        if (which == 0) {
            revolution(&S[0], &v[0], profile.segmentAngles[0]);
            revolution(&S[24], &v[576], profile.segmentAngles[1]);
            revolutionFaces(0, f);
            revolutionFaces(576, f);
        } else if (which == 1) {
            tube(&S[0], 24, &v[0], profile.segmentAngles[0]);
            tube(&S[24], 23, &v[576], profile.segmentAngles[1]);
            tubeFaces(0, 22, f);
            tubeFaces(576, 21, f);
            keep = 1104;
        } else {
            tube(&S[0], 24, &v[0], profile.segmentAngles[0]);
            tubeFaces(0, 22, f);
            revolution(&S[24], &v[576], profile.segmentAngles[1]);
            revolutionFaces(576, f);
        }
        v.resize(keep);
        reference::normalizeObject(v);
        mesh.vertexCount = 1440;
        mesh.faceCount = 2304;
        allocateStore();
        drawProfile();
        if (which == 0)
            buildRevolution();
        else if (which == 1)
            buildPipe();
        else
            buildRevolutionPipe();
        const char* names[] = {"r.s.", "pipe", "r.sp"};
        expectSameFaces(f, mesh.faces, mesh.faceCount, names[which]);
        expectSameVertices(v, mesh.vertices, mesh.vertexCount, names[which]);
    }
}


}  // namespace
