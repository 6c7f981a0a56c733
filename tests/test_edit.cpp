// Mesh editing: markers and pick entries of the three modes and the border
// rule, picking, the commit through the inverse view matrix, releases away from
// every marker, and selections made stale by a new object or a new edit mode,
// driven through the window procedure where the pointer conversions matter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/edit.h"
#include "mesh/mesh_store.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "platform/platform.h"
#include "shell/window_proc.h"
#include "support/mesh.h"
#include "support/screen.h"

namespace {

using platform::MessageType;

constexpr uint32_t yellow = 0x00FFFF00u;  // red and green full, blue 0

// A 240 x 380 render area, centre (120, 190).
class EditTest : public support::ScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        clearMeshSelection();
    }
    void TearDown() override
    {
        clearMeshSelection();
        ScreenTest::TearDown();
    }

    static void setMode(int mode) { buttonTable[btnEditMesh].state = uint8_t(mode); }

    // Vertices given by where the last frame drew them.
    static void setDrawn(const std::vector<Vec3>& drawn, const std::vector<Face>& faces)
    {
        support::loadMesh(drawn, faces, &Mesh::viewVertices);
        for (size_t i = 0; i < drawn.size(); ++i)
            mesh.vertices[i] = Vec3{float(i), -float(i), 0.5f};
    }

    static uint32_t pixel(int x, int y) { return screen.frameBuffer[y * screen.renderWidth + x]; }
    template <typename T>
    static T entry(int x, int y, size_t width)
    {
        T value{};
        std::memcpy(&value, screen.pickBuffer + (size_t(y) * screen.renderWidth + x) * width, sizeof(T));
        return value;
    }
    static std::string picture(int x0, int x1, int y0, int y1)
    {
        std::string s;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                s += pixel(x, y) == yellow ? 'o' : (pixel(x, y) ? '?' : '.');
            s += '\n';
        }
        return s;
    }
    static void send(MessageType type, int x, int y, uint16_t key = 0)
    {
        platform::Message m;
        m.type = type;
        m.x = int16_t(x);
        m.y = int16_t(y);
        m.key = key;
        windowProcedure(m);
    }
};

struct Face6 {
    uint16_t a, b, c;
};

}  // namespace

TEST_F(EditTest, MarkersAndEntriesOfEachMode)
{
    setDrawn({{20, 20, 0}, {40, 20, 0}, {20, 50, 0}}, {{0, 1, 2}});

    setMode(editVertices);
    drawEditMarkers(editMode());
    EXPECT_EQ(picture(15, 24, 15, 24),
              "..........\n"
              "..........\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..........\n"
              "..........\n");
    EXPECT_EQ(entry<uint16_t>(17, 17, 2), 1);  // vertex 0 as 1
    EXPECT_EQ(entry<uint16_t>(22, 22, 2), 1);
    EXPECT_EQ(entry<uint16_t>(23, 22, 2), 0);
    EXPECT_EQ(entry<uint16_t>(40, 20, 2), 2);
    EXPECT_EQ(entry<uint16_t>(20, 50, 2), 3);

    setMode(editFaces);
    std::memset(screen.frameBuffer, 0, size_t(screen.renderWidth) * screen.renderHeight * 4);
    drawEditMarkers(editMode());
    // At the mean (26.67, 30), rounded to (27, 30); the vertex entries are gone.
    EXPECT_EQ(picture(22, 31, 26, 33),
              "..........\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..oooooo..\n"
              "..........\n");
    const Face6 f = entry<Face6>(24, 27, 6);
    EXPECT_EQ(f.a, 0);
    EXPECT_EQ(f.b, 1);
    EXPECT_EQ(f.c, 2);
    EXPECT_EQ(entry<Face6>(20, 20, 6).a, 0);

    setMode(editEdges);
    drawEditMarkers(editMode());
    EXPECT_EQ(entry<uint32_t>(30, 20, 4), 0x00010000u);  // (0, 1)
    EXPECT_EQ(entry<uint32_t>(30, 35, 4), 0x00020001u);  // (1, 2) at (30, 35)
    EXPECT_EQ(entry<uint32_t>(20, 35, 4), 0x00000002u);  // (2, 0)
    EXPECT_EQ(entry<uint32_t>(50, 50, 4), 0u);
}

TEST_F(EditTest, ClearsThePickBufferIncludingTheHandles)
{
    setDrawn({}, {});
    const size_t bytes = size_t(screen.renderWidth) * screen.renderHeight * 6;
    std::memset(screen.pickBuffer, 0xFF, bytes);
    setMode(editVertices);
    drawEditMarkers(editMode());
    std::vector<uint8_t> zero(bytes, 0);
    EXPECT_EQ(std::memcmp(screen.pickBuffer, zero.data(), bytes), 0);
}

TEST_F(EditTest, NoMarkerWithinFourPixelsOfTheBorder)
{
    const float w = screen.renderWidth, h = screen.renderHeight;
    struct Case {
        float x, y;
        bool drawn;
    };
    const Case cases[] = {
        {4.4f, 100, false}, {5, 100, true},      {4.5f, 100, false},  // 4.5 rounds to 4
        {100, 4, false},    {100, 5, true},      {w - 4, 100, false},
        {w - 5, 100, true}, {100, h - 4, false}, {100, h - 5, true},
    };
    for (const Case& c : cases) {
        for (int mode : {editVertices, editFaces, editEdges}) {
            SCOPED_TRACE(::testing::Message() << "at (" << c.x << ", " << c.y << ") mode " << mode);
            // A degenerate face: its mean and edge midpoints lie on the vertex.
            setDrawn({{c.x, c.y, 0}}, {{0, 0, 0}});
            setMode(mode);
            std::memset(screen.frameBuffer, 0, size_t(w) * size_t(h) * 4);
            drawEditMarkers(editMode());
            const int cx = int(std::nearbyint(c.x)), cy = int(std::nearbyint(c.y));
            EXPECT_EQ(pixel(cx, cy) == yellow, c.drawn);
            // Face (0, 0, 0) and edge (0, 0) have the empty entry; vertex 0 does not.
            pickMeshElement(editMode(), cx, cy);
            EXPECT_EQ(meshElementSelected(editMode()), c.drawn && mode == editVertices);
            clearMeshSelection();
            releaseStore();
        }
    }
    // Where a marker is drawn it is the whole 6 x 6 square.
    setDrawn({{5, 5, 0}}, {});
    setMode(editVertices);
    std::memset(screen.frameBuffer, 0, size_t(w) * size_t(h) * 4);
    drawEditMarkers(editMode());
    EXPECT_EQ(picture(0, 8, 0, 8),
              ".........\n"
              ".........\n"
              "..oooooo.\n"
              "..oooooo.\n"
              "..oooooo.\n"
              "..oooooo.\n"
              "..oooooo.\n"
              "..oooooo.\n"
              ".........\n");
}

TEST_F(EditTest, PickingInEachMode)
{
    setDrawn({{20, 20, 0}, {40, 20, 0}, {20, 50, 0}}, {{0, 1, 2}});
    struct Case {
        int mode;
        int x, y;
        MeshEditKind kind;
        uint16_t indices[3];
    };
    const Case cases[] = {
        {editVertices, 19, 21, MeshEditKind::Vertex, {0, 0, 0}},  // vertex 0 like any other
        {editVertices, 40, 20, MeshEditKind::Vertex, {1, 0, 0}},
        {editFaces, 27, 30, MeshEditKind::Face, {0, 1, 2}},
        {editEdges, 30, 35, MeshEditKind::Edge, {1, 2, 0}},
        {editEdges, 20, 35, MeshEditKind::Edge, {2, 0, 0}},
        // Empty background selects nothing in every mode.
        {editVertices, 100, 100, MeshEditKind::None, {0, 0, 0}},
        {editFaces, 100, 100, MeshEditKind::None, {0, 0, 0}},
        {editEdges, 100, 100, MeshEditKind::None, {0, 0, 0}},
        // Outside the view nothing is read.
        {editVertices, -1, 20, MeshEditKind::None, {0, 0, 0}},
        {editVertices, 20, 380, MeshEditKind::None, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " at (" << c.x << ", " << c.y << ")");
        setMode(c.mode);
        drawEditMarkers(editMode());
        clearMeshSelection();
        pickMeshElement(editMode(), c.x, c.y);
        EXPECT_EQ(meshEditDrag.kind, c.kind);
        if (c.kind == MeshEditKind::None)
            continue;
        const int corners = c.kind == MeshEditKind::Vertex ? 1 : (c.kind == MeshEditKind::Edge ? 2 : 3);
        for (int k = 0; k < corners; ++k)
            EXPECT_EQ(meshEditDrag.indices[k], c.indices[k]) << "corner " << k;
        EXPECT_EQ(meshEditDrag.startX, c.x);
        EXPECT_EQ(meshEditDrag.startY, c.y);
        EXPECT_EQ(meshEditDrag.currentX, c.x);
        EXPECT_EQ(meshEditDrag.currentY, c.y);
    }
}

TEST_F(EditTest, ReleaseAwayFromEveryMarkerLeavesTheMesh)
{
    setDrawn({{20, 20, 0}, {40, 20, 0}, {20, 50, 0}}, {{0, 1, 2}});
    setMode(editVertices);
    drawEditMarkers(editMode());
    const std::vector<Vec3> before(mesh.vertices, mesh.vertices + 3);
    const int w = screen.renderWidth, h = screen.renderHeight;
    const struct {
        int x, y;
    } releases[] = {{100, 100}, {-5, 20}, {w, 20}, {20, -1}, {20, h + 50}, {600, 100}};
    for (const auto& r : releases) {
        pickMeshElement(editMode(), 20, 20);
        ASSERT_TRUE(meshElementSelected(editMode()));
        mesh.viewVertices[0].x = 100;  // where the drag left it
        commitMeshEdit(editMode(), r.x, r.y);
        EXPECT_EQ(std::memcmp(mesh.vertices, before.data(), 3 * sizeof(Vec3)), 0) << r.x << ", " << r.y;
    }
}

TEST_F(EditTest, CommitUndoesTheCentreAndTheViewMatrix)
{
    // A quarter turn about z at zoom 2: (x, y, z) is drawn at (-2y, 2x, 2z).
    view.viewMatrix = Mat3{{0, 2, 0, -2, 0, 0, 0, 0, 2}};
    setDrawn({{130, 170, 8}, {40, 20, 0}, {20, 50, 0}}, {{0, 1, 2}});
    setMode(editVertices);
    drawEditMarkers(editMode());
    pickMeshElement(editMode(), 130, 170);
    // Released on another marker: any marker commits.
    commitMeshEdit(editMode(), 40, 20);
    // (130 - 120, 170 - 190, 8) = (10, -20, 8) comes from (-10, -5, 4).
    EXPECT_EQ(mesh.vertices[0].x, -10.0f);
    EXPECT_EQ(mesh.vertices[0].y, -5.0f);
    EXPECT_EQ(mesh.vertices[0].z, 4.0f);
    EXPECT_EQ(mesh.vertices[1].x, 1.0f);  // untouched
    EXPECT_EQ(mesh.vertices[1].y, -1.0f);
}

TEST_F(EditTest, FaceDraggedTenPixelsMovesByTheInverseRotationOfTenOverZoom)
{
    // The full path: frame, markers, press, move, frame, markers, release.
    mesh.vertexCount = 3;
    mesh.faceCount = 1;
    allocateStore();
    mesh.vertices[0] = {0.1f, 0.2f, 0.3f};
    mesh.vertices[1] = {-0.3f, 0.1f, 0.0f};
    mesh.vertices[2] = {0.0f, -0.3f, 0.2f};
    mesh.faces[0] = {0, 1, 2};
    const std::vector<Vec3> before(mesh.vertices, mesh.vertices + 3);
    buttonTable[btnDrawModel].state = 14;
    rotation.angleY = 20;
    rotation.angleX = 45;
    rotation.angleZ = 7;
    view.zoom = 150.0f;
    setMode(editFaces);

    renderFrame(frameSettings());
    drawEditMarkers(editMode());
    const Vec3* p = mesh.viewVertices;
    const int mx = int(std::nearbyint(((p[0].x + p[1].x) + p[2].x) / 3.0f));
    const int my = int(std::nearbyint(((p[0].y + p[1].y) + p[2].y) / 3.0f));
    std::vector<float> depthBefore = {p[0].z, p[1].z, p[2].z};
    // The press converts with (x - 1, y - 30), the drag with (x, y - 30).
    send(MessageType::LeftDown, mx + 1, my + 30);
    ASSERT_TRUE(meshElementSelected(editMode()));
    send(MessageType::MouseMove, mx + 10, my + 30);
    renderFrame(frameSettings());
    drawEditMarkers(editMode());
    send(MessageType::LeftUp, mx + 10, my + 30);
    EXPECT_FALSE(meshElementSelected(editMode()));

    const Mat3 r = rotationFromAngles(20, 45, 7);
    // (10 / z, 0, 0) times the transposed rotation: column 0 of the rotation.
    const float s = 10.0f / 150.0f;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(mesh.vertices[i].x, before[i].x + s * r.m[0], 2e-6f);
        EXPECT_NEAR(mesh.vertices[i].y, before[i].y + s * r.m[3], 2e-6f);
        EXPECT_NEAR(mesh.vertices[i].z, before[i].z + s * r.m[6], 2e-6f);
        const Vec3 v = mesh.vertices[i];
        const float depth = (v.x * r.m[2] + v.y * r.m[5] + v.z * r.m[8]) * 150.0f;
        EXPECT_NEAR(depth, depthBefore[size_t(i)], 1e-4f);
    }
}

TEST_F(EditTest, DragPositionIsClamped)
{
    setDrawn({{20, 20, 0}}, {});
    setMode(editVertices);
    drawEditMarkers(editMode());
    send(MessageType::LeftDown, 21, 50);
    ASSERT_TRUE(meshElementSelected(editMode()));
    const struct {
        int x, y, expectX, expectY;
    } moves[] = {{0, 0, 6, 6}, {300, 900, 234, 374}, {100, 130, 100, 100}};
    for (const auto& m : moves) {
        send(MessageType::MouseMove, m.x, m.y);
        EXPECT_EQ(meshEditDrag.currentX, m.expectX);
        EXPECT_EQ(meshEditDrag.currentY, m.expectY);
        EXPECT_EQ(meshEditDrag.startX, 20);
        EXPECT_EQ(meshEditDrag.startY, 20);
    }
}

TEST_F(EditTest, PressAtClientColumnZeroPicksNothing)
{
    setDrawn({{100, 100, 0}}, {});
    setMode(editVertices);
    // Entries a read at view column -1 or 0 of row 40 would find.
    const size_t w = screen.renderWidth;
    const uint16_t one = 1;
    std::memcpy(screen.pickBuffer + (39 * w + (w - 1)) * 2, &one, 2);
    std::memcpy(screen.pickBuffer + (40 * w) * 2, &one, 2);
    send(MessageType::LeftDown, 0, 70);
    EXPECT_FALSE(meshElementSelected(editMode()));
    send(MessageType::LeftUp, 0, 70);
    send(MessageType::LeftDown, 1, 70);
    EXPECT_TRUE(meshElementSelected(editMode()));
}

TEST_F(EditTest, SelectionDroppedWhenTheObjectOrTheModeChanges)
{
    std::vector<Vec3> drawn;
    for (int i = 0; i < 6; ++i)
        drawn.push_back(Vec3{20.0f + 20.0f * float(i), 40.0f, 0});
    setDrawn(drawn, {{0, 1, 2}, {3, 4, 5}});
    setMode(editVertices);
    drawEditMarkers(editMode());

    // "cur object" from "hrt " to "tetr" by its hot key during the drag: the
    // tetrahedron has 4 vertices, so vertex 5 is gone.
    buttonTable[btnCurrentObject].state = 1;
    send(MessageType::LeftDown, 121, 70);  // vertex 5 at (120, 40)
    ASSERT_TRUE(meshElementSelected(editMode()));
    send(MessageType::MouseMove, 130, 70);
    send(MessageType::KeyDown, 0, 0, 0x71);
    ASSERT_EQ(mesh.vertexCount, 4);
    EXPECT_EQ(meshEditDrag.kind, MeshEditKind::None);
    const std::vector<Vec3> tetrahedron(mesh.vertices, mesh.vertices + 4);
    send(MessageType::LeftUp, 130, 70);
    EXPECT_EQ(std::memcmp(mesh.vertices, tetrahedron.data(), 4 * sizeof(Vec3)), 0);

    // The edit mode changed by its hot key during a drag.
    setDrawn(drawn, {{0, 1, 2}, {3, 4, 5}});
    drawEditMarkers(editMode());
    send(MessageType::LeftDown, 41, 70);  // vertex 1
    ASSERT_TRUE(meshElementSelected(editMode()));
    send(MessageType::KeyDown, 0, 0, 0x56);  // "edit mesh." to "face"
    ASSERT_EQ(stateOf(btnEditMesh), editFaces);
    EXPECT_EQ(meshEditDrag.kind, MeshEditKind::None);
    drawEditMarkers(editMode());
    const std::vector<Vec3> kept(mesh.vertices, mesh.vertices + 6);
    send(MessageType::LeftUp, 41, 70);  // over the face marker of (0, 1, 2)
    EXPECT_EQ(std::memcmp(mesh.vertices, kept.data(), 6 * sizeof(Vec3)), 0);
}
