// Subdivision in the work area: shared midpoints, faces outside kept in place,
// T-junctions, the facing test, the half-open area, the size limit, the way back
// through the inverse rotation; the work area's outline, handles and dragging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "mesh/mesh_store.h"
#include "shell/startup.h"
#include "mesh/subdivide.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/commands.h"
#include "pipeline/frame.h"
#include "core/screen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/window_proc.h"
#include "support/mesh.h"
#include "support/mesh_reference.h"

namespace {

constexpr Mat3 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};

// A 240 x 380 render area; identity rotation, so vertices come back as the
// working positions themselves.
class SubdivideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initScreen(640, 480));
        resetProgramState();
        initView();
        view.viewRotation = identity;
        initWorkArea();
    }
    void TearDown() override
    {
        releaseStore();
        mesh = Mesh{};
        releaseScreen();
        resetProgramState();
        workArea = WorkArea{};
    }

    // Positions are given as the last frame's view positions.
    static void setMesh(const std::vector<Vec3>& drawn, const std::vector<Face>& faces)
    {
        support::loadMesh(drawn, faces, &Mesh::viewVertices);
        for (size_t i = 0; i < drawn.size(); ++i)
            mesh.rotatedNormals[i] = Vec3{0, 0, -1};
    }
    static void setArea(float x1, float y1, float x2, float y2)
    {
        workArea.x1 = x1;
        workArea.y1 = y1;
        workArea.x2 = x2;
        workArea.y2 = y2;
    }
    static std::string faceList()
    {
        std::string s;
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face& face = mesh.faces[f];
            s += "(" + std::to_string(face.a) + "," + std::to_string(face.b) + "," + std::to_string(face.c) + ")";
        }
        return s;
    }
    static void expectVertex(uint32_t i, float x, float y, float z)
    {
        EXPECT_EQ(mesh.vertices[i].x, x) << "vertex " << i;
        EXPECT_EQ(mesh.vertices[i].y, y) << "vertex " << i;
        EXPECT_EQ(mesh.vertices[i].z, z) << "vertex " << i;
    }
};

TEST_F(SubdivideTest, SquareInsideGivesEightFacesAndNineVertices)
{
    setMesh({{10, 10, 1}, {30, 10, 1}, {30, 30, 3}, {10, 30, 3}}, {{0, 1, 2}, {0, 2, 3}});
    setArea(0, 0, 100, 100);
    subdivideInArea(facingVerticesOnly());
    ASSERT_EQ(mesh.vertexCount, 9);
    ASSERT_EQ(mesh.faceCount, 8);
    // Midpoints in the order met: (0,1), (1,2), (0,2); then (0,2) again, (2,3), (0,3).
    EXPECT_EQ(faceList(), "(6,0,4)(5,4,1)(6,4,5)(5,2,6)(8,0,6)(7,6,2)(8,6,7)(7,3,8)");
    expectVertex(0, 10, 10, 1);
    expectVertex(3, 10, 30, 3);
    expectVertex(4, 20, 10, 1);
    expectVertex(5, 30, 20, 2);
    expectVertex(6, 20, 20, 2);
    expectVertex(7, 20, 30, 3);
    expectVertex(8, 10, 20, 2);
}

TEST_F(SubdivideTest, MidpointIsFirstPlusHalfTheDifferenceInTheOrientationFirstMet)
{
    // Between x = 1 and x = 2^24 + 2 the three forms round differently:
    // 1 + (2^24 + 1) / 2 -> 1 + 2^24 / 2 = 8388609 (met as (0, 1)),
    // (2^24 + 2) + (1 - 2^24 - 2) / 2 -> 2^24 + 2 - 2^23 = 8388610 (met as (1, 0)).
    struct Case {
        std::vector<Face> faces;
        const char* order;
        float midpoint;
    };
    const Case cases[] = {
        {{{1, 0, 2}, {0, 1, 2}}, "(5,1,3)(4,3,0)(5,3,4)(4,2,5)(4,0,3)(5,3,1)(4,3,5)(5,2,4)", 8388610.0f},
        {{{0, 1, 2}, {1, 0, 2}}, "(5,0,3)(4,3,1)(5,3,4)(4,2,5)(4,1,3)(5,3,0)(4,3,5)(5,2,4)", 8388609.0f},
    };
    for (const Case& c : cases) {
        setMesh({{1, 0, 0}, {16777218.0f, 0, 0}, {5, 5, 0}}, c.faces);
        setArea(0, 0, 10, 10);
        subdivideInArea(facingVerticesOnly());
        ASSERT_EQ(mesh.vertexCount, 6);
        EXPECT_EQ(faceList(), c.order);
        EXPECT_EQ(mesh.vertices[3].x, c.midpoint) << c.order;
    }
}

TEST_F(SubdivideTest, FacesOutsideKeepTheirPlaceAndOneCornerInsideLeavesATJunction)
{
    //  0 ---- 1 ---- 4
    //  |  f0 / | f2 /
    //  |   /   |  /      only vertex 0 lies in the area
    //  | / f1  | /
    //  2 ---- 3
    setMesh({{10, 10, 0}, {100, 10, 0}, {10, 100, 0}, {100, 100, 0}, {200, 10, 0}},
            {{1, 4, 3}, {0, 1, 2}, {1, 3, 2}});
    setArea(5, 5, 50, 50);
    subdivideInArea(facingVerticesOnly());
    ASSERT_EQ(mesh.vertexCount, 8);
    ASSERT_EQ(mesh.faceCount, 6);
    // Face (1,4,3) stays first; face (1,3,2) stays after the four new faces and
    // keeps edge (1,2) whole although its midpoint 6 now exists.
    EXPECT_EQ(faceList(), "(1,4,3)(7,0,5)(6,5,1)(7,5,6)(6,2,7)(1,3,2)");
    expectVertex(5, 55, 10, 0);
    expectVertex(6, 55, 55, 0);
    expectVertex(7, 10, 55, 0);
}

TEST_F(SubdivideTest, FacingModeAndTheSignOfZ)
{
    struct Case {
        const char* name;
        int facing;  // "t&d wh|pos" state
        float z;     // rotated normal z of every corner
        bool split;
    };
    const Case cases[] = {
        {"whole, facing away", 0, 1.0f, true},
        {"posi, facing away", 1, 1.0f, false},
        {"posi, +0", 1, 0.0f, false},
        {"posi, -0", 1, -0.0f, true},
        {"posi, facing the viewer", 1, -0.5f, true},
    };
    for (const Case& c : cases) {
        setMesh({{10, 10, 0}, {20, 10, 0}, {10, 20, 0}}, {{0, 1, 2}});
        for (int i = 0; i < 3; ++i)
            mesh.rotatedNormals[i].z = c.z;
        buttonTable[btnAreaWholePos].state = uint8_t(c.facing);
        setArea(0, 0, 100, 100);
        subdivideInArea(facingVerticesOnly());
        EXPECT_EQ(mesh.faceCount, c.split ? 4 : 1) << c.name;
        EXPECT_EQ(mesh.vertexCount, c.split ? 6 : 3) << c.name;
    }
}

TEST_F(SubdivideTest, AreaIsHalfOpenWhateverTheCornerOrder)
{
    // One corner under test, the other two far outside the area.
    struct Case {
        const char* name;
        float x, y;
        bool split;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"left edge", 20, 50, true},       {"top edge", 50, 30, true},
        {"right edge", 80, 50, false},     {"bottom edge", 50, 90, false},
        {"top-left corner", 20, 30, true}, {"just inside right", 79.99f, 89.99f, true},
        {"NaN x", nan, 50, false},         {"NaN y", 50, nan, false},
    };
    for (const Case& c : cases) {
        for (int order = 0; order < 2; ++order) {
            setMesh({{c.x, c.y, 0}, {500, 500, 0}, {600, 500, 0}}, {{0, 1, 2}});
            if (order == 0)
                setArea(20, 30, 80, 90);
            else
                setArea(80, 90, 20, 30);
            subdivideInArea(facingVerticesOnly());
            EXPECT_EQ(mesh.faceCount, c.split ? 4 : 1) << c.name << ", order " << order;
        }
    }
}

TEST_F(SubdivideTest, MapsBackThroughTheInverseRotation)
{
    // A quarter turn about z: (x, y, z) is drawn at (-y, x, z), so the drawn
    // point (a, b, c) comes from (b, -a, c).
    view.viewRotation = Mat3{{0, 1, 0, -1, 0, 0, 0, 0, 1}};
    setMesh({{10, 20, 5}, {30, 20, 5}, {10, 40, 7}}, {{0, 1, 2}});
    setArea(0, 0, 100, 100);
    subdivideInArea(facingVerticesOnly());
    ASSERT_EQ(mesh.vertexCount, 6);
    expectVertex(0, 20, -10, 5);
    expectVertex(1, 20, -30, 5);
    expectVertex(2, 40, -10, 7);
    expectVertex(3, 20, -20, 5);  // midpoint drawn at (20, 20, 5)
    expectVertex(4, 30, -20, 6);  // (20, 30, 6)
    expectVertex(5, 30, -10, 6);  // (10, 30, 6)
}

TEST_F(SubdivideTest, SameResultAsTheLinearMidpointSearch)
{
    // The plain reference: the table searched entry by entry in either orientation.
    const auto reference = [](std::vector<Vec3> p, const std::vector<Face>& faces, const WorkArea& a) {
        const float x0 = std::fmin(a.x1, a.x2), x1 = std::fmax(a.x1, a.x2);
        const float y0 = std::fmin(a.y1, a.y2), y1 = std::fmax(a.y1, a.y2);
        struct Entry {
            uint16_t a, b, m;
        };
        std::vector<Entry> table;
        std::vector<Face> out;
        const auto in = [&](uint16_t i) { return x0 <= p[i].x && p[i].x < x1 && y0 <= p[i].y && p[i].y < y1; };
        const auto mid = [&](uint16_t a, uint16_t b) {
            for (const Entry& e : table)
                if ((e.a == a && e.b == b) || (e.a == b && e.b == a))
                    return e.m;
            const uint16_t m = uint16_t(p.size());
            p.push_back({p[a].x + (p[b].x - p[a].x) / 2, p[a].y + (p[b].y - p[a].y) / 2,
                         p[a].z + (p[b].z - p[a].z) / 2});
            table.push_back({a, b, m});
            return m;
        };
        for (const Face& f : faces) {
            if (!(in(f.a) || in(f.b) || in(f.c))) {
                out.push_back(f);
                continue;
            }
            const uint16_t m01 = mid(f.a, f.b), m12 = mid(f.b, f.c), m20 = mid(f.a, f.c);
            out.push_back({m20, f.a, m01});
            out.push_back({m12, m01, f.b});
            out.push_back({m20, m01, m12});
            out.push_back({m12, f.c, m20});
        }
        return std::make_pair(p, out);
    };

    // A jittered grid with both diagonals' orientations, half inside the area.
    std::vector<Vec3> drawn;
    std::vector<Face> faces;
    uint32_t seed = 12345;
    const auto jitter = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) - 0.5f;
    };
    const int side = 15;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            drawn.push_back({10.0f * float(c) + jitter(), 10.0f * float(r) + jitter(), jitter() * 100.0f});
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            const uint16_t k = uint16_t(r * side + c);
            if ((r + c) % 2) {
                faces.push_back({k, uint16_t(k + 1), uint16_t(k + side)});
                faces.push_back({uint16_t(k + side + 1), uint16_t(k + side), uint16_t(k + 1)});
            } else {
                faces.push_back({uint16_t(k + side), k, uint16_t(k + side + 1)});
                faces.push_back({uint16_t(k + 1), uint16_t(k + side + 1), k});
            }
        }
    setMesh(drawn, faces);
    setArea(95.5f, 30.2f, 20.7f, 110.1f);
    const auto [points, expectedFaces] = reference(drawn, faces, workArea);
    subdivideInArea(facingVerticesOnly());
    ASSERT_EQ(mesh.vertexCount, points.size());
    ASSERT_EQ(mesh.faceCount, expectedFaces.size());
    EXPECT_GT(mesh.faceCount, faces.size());
    EXPECT_LT(mesh.faceCount, 4 * faces.size());
    EXPECT_EQ(std::memcmp(mesh.faces, expectedFaces.data(), expectedFaces.size() * sizeof(Face)), 0);
    EXPECT_EQ(std::memcmp(mesh.vertices, points.data(), points.size() * sizeof(Vec3)), 0);
}

TEST_F(SubdivideTest, ResultBeyondTheLimitIsRefusedWithItsCount)
{
    // Faces (i, i+1, i+3) around a ring: 48000 distinct edges, so every face
    // split adds three vertices of its own.
    const auto ring = [](uint32_t n) {
        std::vector<Face> faces(n);
        for (uint32_t i = 0; i < n; ++i)
            faces[i] = Face{uint16_t(i), uint16_t((i + 1) % n), uint16_t((i + 3) % n)};
        return faces;
    };
    const auto points = [](uint32_t n) {
        std::vector<Vec3> p(n);
        for (uint32_t i = 0; i < n; ++i)
            p[i] = Vec3{10.0f + float(i % 100), 10.0f + float(i / 100), 0};
        return p;
    };
    setArea(0, 0, 200, 200);

    setMesh(points(16000), ring(16000));
    subdivideInArea(facingVerticesOnly());
    EXPECT_EQ(mesh.vertexCount, 64000);
    EXPECT_EQ(mesh.faceCount, 64000);
    uint32_t highest = 0;
    for (uint32_t f = 0; f < mesh.faceCount; ++f)
        highest = std::max({highest, mesh.faces[f].a, mesh.faces[f].b, mesh.faces[f].c});
    EXPECT_EQ(highest, 63999);

    // A result beyond the limit in either count: nothing changes, and the
    // reason names the count. 16000 faces split into 64000, on 64000 or
    // 64001 vertices (vertex 16000 of the second mesh is used by no face).
    const struct {
        std::vector<Vec3> points;
        uint32_t limit;
        const char* why;
    } over[] = {{points(16000), 63999, "64,000 faces, at most 63,999"},
                {points(16001), 64000, "64,001 vertices, at most 64,000"}};
    for (const auto& c : over) {
        setMesh(c.points, ring(16000));
        const Vec3* before = mesh.vertices;
        EXPECT_EQ(subdivideInArea(facingVerticesOnly(), c.limit), c.why);
        EXPECT_EQ(mesh.vertexCount, c.points.size());
        EXPECT_EQ(mesh.faceCount, 16000u);
        EXPECT_EQ(mesh.vertices, before);
        EXPECT_EQ(mesh.faces[0].c, 3u);  // still (0, 1, 3)
    }
    // Past the old 16000 and within the store's limit: split.
    setMesh(points(16001), ring(16001));
    EXPECT_EQ(subdivideInArea(facingVerticesOnly()), "");
    EXPECT_EQ(mesh.vertexCount, 64004u);
    EXPECT_EQ(mesh.faceCount, 64004u);
}

TEST_F(SubdivideTest, DoTriangButtonSubdividesAndRefreshes)
{
    setMesh({{10, 10, 0}, {30, 10, 0}, {30, 30, 0}, {10, 30, 0}}, {{0, 1, 2}, {0, 2, 3}});
    setArea(0, 0, 100, 100);
    advanceButton(buttonTable[btnDoTriangulate]);
    dispatchCommand();
    ASSERT_EQ(mesh.vertexCount, 9);
    ASSERT_EQ(mesh.faceCount, 8);
    // A square split into a 3 x 3 grid: 9 - E + 8 = 1, so 16 edges.
    EXPECT_EQ(mesh.edgeCount, 16u);
    // Re-normalised: the square spans -1 .. 1 around its centre.
    EXPECT_EQ(mesh.vertices[0].x, -1.0f);
    EXPECT_EQ(mesh.vertices[2].x, 1.0f);
    EXPECT_EQ(mesh.vertices[6].x, 0.0f);
    EXPECT_GE(mesh.vertexCapacity, 9u);
    EXPECT_GE(mesh.faceCapacity, 8u);
}

TEST_F(SubdivideTest, OutlineAndHandles)
{
    setArea(10.4f, 20.6f, 30.0f, 40.0f);
    drawWorkArea();
    const int w = screen.renderWidth;
    const auto pixel = [&](int x, int y) { return screen.frameBuffer[y * w + x]; };
    const auto pick = [&](int x, int y) {
        uint32_t id;
        std::memcpy(&id, screen.pickBuffer + (size_t(y) * w + x) * 4, 4);
        return id;
    };
    // Corners round to (10, 21) and (30, 40); the handles are 6 x 6 yellow
    // squares from (x - 3, y - 3) to (x + 2, y + 2), drawn over the outline.
    std::string rows;
    for (int y = 16; y <= 25; ++y) {
        for (int x = 5; x <= 20; ++x) {
            const uint32_t p = pixel(x, y);
            rows += p == 0x00FFFF00u ? 'o' : (p == 0x0000FF00u ? '#' : (p == 0 ? '.' : '?'));
        }
        rows += '\n';
    }
    EXPECT_EQ(rows,
              "................\n"
              "................\n"
              "..oooooo........\n"
              "..oooooo........\n"
              "..oooooo........\n"
              "..oooooo########\n"
              "..oooooo........\n"
              "..oooooo........\n"
              ".....#..........\n"
              ".....#..........\n");
    EXPECT_EQ(pixel(10, 30), 0x0000FF00u);
    EXPECT_EQ(pixel(30, 30), 0x0000FF00u);
    EXPECT_EQ(pixel(20, 40), 0x0000FF00u);
    EXPECT_EQ(pick(7, 18), firstCornerId);
    EXPECT_EQ(pick(12, 23), firstCornerId);
    EXPECT_EQ(pick(13, 23), 0u);
    EXPECT_EQ(pick(27, 37), secondCornerId);
    EXPECT_EQ(pick(32, 42), secondCornerId);
    EXPECT_EQ(pixel(32, 42), 0x00FFFF00u);
    EXPECT_EQ(pixel(33, 43), 0u);
}

TEST_F(SubdivideTest, HandleDraggedThroughThePointerAndClamped)
{
    buttonTable[btnSetTextureArea].state = 0;  // "on  "
    drawWorkArea();
    const auto send = [](platform::MessageType type, int x, int y) {
        platform::Message m;
        m.type = type;
        m.x = int16_t(x);
        m.y = int16_t(y);
        windowProcedure(m);
    };
    // The second handle sits at (233, 373); the press converts with (x - 1, y - 30).
    send(platform::MessageType::LeftDown, 234, 403);
    EXPECT_EQ(workArea.grabbed, AreaCorner::Second);
    send(platform::MessageType::MouseMove, 101, 80);
    EXPECT_EQ(workArea.x2, 100.0f);
    EXPECT_EQ(workArea.y2, 50.0f);
    EXPECT_EQ(workArea.x1, 7.0f);
    send(platform::MessageType::MouseMove, -40, 2000);  // clamped to 6 .. 234, 6 .. 374
    EXPECT_EQ(workArea.x2, 6.0f);
    EXPECT_EQ(workArea.y2, 374.0f);
    send(platform::MessageType::LeftUp, 50, 50);
    EXPECT_EQ(workArea.grabbed, AreaCorner::None);
    send(platform::MessageType::MouseMove, 101, 80);
    EXPECT_EQ(workArea.x2, 6.0f);

    // A press off the handle, or with "set t.area" off, grabs nothing.
    send(platform::MessageType::LeftDown, 120, 200);
    EXPECT_EQ(workArea.grabbed, AreaCorner::None);
    buttonTable[btnSetTextureArea].state = 1;
    send(platform::MessageType::LeftDown, 9, 38);  // over the first handle (8, 8)
    EXPECT_EQ(workArea.grabbed, AreaCorner::None);
    buttonTable[btnSetTextureArea].state = 0;
    send(platform::MessageType::LeftDown, 9, 38);
    EXPECT_EQ(workArea.grabbed, AreaCorner::First);
    send(platform::MessageType::LeftUp, 9, 38);
}

}  // namespace

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

using SubdivideAgainstReference = MeshAreaTest;

TEST_F(SubdivideAgainstReference, RandomMeshesAndAreasWithALinearMidpointTable)
{
    Random rnd(7006);
    size_t split = 0, kept = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int n = rnd.integer(3, 150);
        std::vector<Vec3> drawn, normals;
        for (int i = 0; i < n; ++i) {
            // Some whole pixels, so that corners land on the area's edges too.
            if (rnd.integer(0, 3) == 0)
                drawn.push_back(Vec3{float(rnd.integer(0, 240)), float(rnd.integer(0, 380)), rnd.uniform(-99, 99)});
            else
                drawn.push_back(Vec3{rnd.uniform(0, 240), rnd.uniform(0, 380), rnd.uniform(-99, 99)});
            const int sign = rnd.integer(0, 3);
            normals.push_back(Vec3{0, 0, sign == 0 ? -0.0f : (sign == 1 ? 0.0f : (sign == 2 ? -0.5f : 0.5f))});
        }
        const std::vector<Face> faces = randomFaces(rnd, n, rnd.integer(1, 2 * n));
        loadMesh(std::vector<Vec3>(size_t(n), Vec3{0, 0, 0}), faces);
        std::memcpy(mesh.viewVertices, drawn.data(), drawn.size() * sizeof(Vec3));
        std::memcpy(mesh.rotatedNormals, normals.data(), normals.size() * sizeof(Vec3));
        workArea.x1 = float(rnd.integer(0, 240));
        workArea.y1 = float(rnd.integer(0, 380));
        workArea.x2 = float(rnd.integer(0, 240));
        workArea.y2 = float(rnd.integer(0, 380));
        const bool facing = rnd.integer(0, 1) == 1;
        setState(btnAreaWholePos, facing ? 1 : 0);
        view.viewRotation = rotationFromAngles(rnd.integer(0, 255), rnd.integer(0, 255), rnd.integer(0, 255));

        const reference::Subdivided want = reference::subdivide(drawn, normals, faces, workArea.x1, workArea.y1, workArea.x2,
                                                        workArea.y2, facing, view.viewRotation);
        split += (want.faces.size() - faces.size()) / 3;
        kept += faces.size() - (want.faces.size() - faces.size()) / 3;
        subdivideInArea(facingVerticesOnly());
        expectSameFaces(want.faces, mesh.faces, mesh.faceCount, "face");
        expectSameVertices(want.vertices, mesh.vertices, mesh.vertexCount, "vertex");
    }
    // Both kinds of face occur often enough to matter.
    EXPECT_GT(split, 500u);
    EXPECT_GT(kept, 500u);
}

TEST_F(SubdivideAgainstReference, InverseIsAdjugateOverDeterminant)
{
    Random rnd(7007);
    for (int k = 0; k < 200; ++k) {
        Mat3 m;
        for (float& e : m.m)
            e = rnd.uniform(-300, 300);
        Mat3 got;
        ASSERT_TRUE(invertMatrix(m, got));
        const Mat3 want = reference::inverse(m);
        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE(sameBits(want.m[i], got.m[i])) << k << " element " << i;
    }
}


// "do triang." on a mesh whose split would pass the store's maximum: a box
// that says why, and the mesh as it was. 4194304 faces on one triangle split
// into four each, 16777216 faces.
TEST_F(SubdivideTest, DoTriangBeyondTheStoreSaysWhyInABox)
{
    constexpr uint32_t faces = 4194304;
    setMesh({{10, 10, 0}, {30, 10, 0}, {10, 30, 0}}, std::vector<Face>(faces, Face{0, 1, 2}));
    setArea(0, 0, 200, 200);
    headless::clearMessageBoxes();
    advanceButton(buttonTable[btnDoTriangulate]);
    dispatchCommand();
    ASSERT_EQ(headless::messageBoxes().size(), 1u);
    EXPECT_EQ(headless::messageBoxes()[0], "do triang.: the result would have 16,777,216 faces, at most 16,777,215.");
    EXPECT_EQ(mesh.faceCount, faces);
    EXPECT_EQ(mesh.vertexCount, 3u);
}

}  // namespace
