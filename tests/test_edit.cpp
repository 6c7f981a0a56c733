// Mesh editing: markers and pick entries of the three modes, none near the
// border, picking, the commit through the inverse view matrix, releases away from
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
#include "pipeline/workers.h"
#include "core/screen.h"
#include "platform/platform.h"
#include "shell/window_proc.h"
#include "support/mesh.h"
#include "support/screen.h"
#include "support/mesh_reference.h"
#include "maps/texture.h"

namespace {

using platform::MessageType;

constexpr uint32_t yellow = 0x00FFFF00u;  // red and green full, blue 0

// A 240 x 380 render area, centre (120, 190).
class EditTest : public support::ScreenTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns only from that function; the wrapper makes
        // this one stop too instead of going on without a screen.
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        // The selection is a global that outlives a test, so it is cleared on both sides of each
        // one.
        clearMeshSelection();
    }
    void TearDown() override
    {
        clearMeshSelection();
        ScreenTest::TearDown();
    }

    // Modes are chosen through the button, as in the program, and editMode() reads them back: 1 is
    // vertices, 2 faces, 3 edges.
    static void setMode(int mode) { buttonTable[btnEditMesh].state = uint8_t(mode); }

    // Vertices given by where the last frame drew them.
    static void setDrawn(const std::vector<Vec3>& drawn, const std::vector<Face>& faces)
    {
        // The positions go into viewVertices, which the markers are drawn from. The model
        // positions get unrelated values, (i, -i, 0.5), so a commit that touches the wrong vertex
        // is easy to see: vertex 1 must stay (1, -1, 0.5).
        support::loadMesh(drawn, faces, &Mesh::viewVertices);
        for (size_t i = 0; i < drawn.size(); ++i)
            mesh.vertices[i] = Vec3{float(i), -float(i), 0.5f};
    }

    static uint32_t pixel(int x, int y) { return screen.frameBuffer[y * screen.renderWidth + x]; }
    // The pick buffer is an array of bytes with four to a pixel, row after row; at width 240 the
    // entry of (5, 2) starts at byte (2 x 240 + 5) x 4 = 1940. The copy avoids reading bytes
    // through an integer pointer.
    static uint32_t entry(int x, int y)
    {
        uint32_t value;
        std::memcpy(&value, screen.pickBuffer + (size_t(y) * screen.renderWidth + x) * 4, 4);
        return value;
    }
    // Both ranges include their ends. A '?' marks a pixel that is neither black nor the marker's
    // yellow, so a wrong colour fails the comparison too.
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
    // Takes client coordinates, not view pixels: the window procedure takes 30 off y, and 1 off x
    // for a press.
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


}  // namespace

TEST_F(EditTest, MarkersAndEntriesOfEachMode)
{
    // With these corners the side midpoints are (30, 20), (30, 35) and (20, 35), and the mean is
    // (26.67, 30), so the markers of the three modes fall in different places.
    setDrawn({{20, 20, 0}, {40, 20, 0}, {20, 50, 0}}, {{0, 1, 2}});

    setMode(editVertices);
    drawEditMarkers(editMode());
    // A marker spans centre - 3 to centre + 2 on both axes, so for (20, 20) it fills 17 to 22 and
    // is not symmetric about its centre.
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
    EXPECT_EQ(entry(17, 17), 1u);  // vertex 0 as 1
    EXPECT_EQ(entry(22, 22), 1u);
    // The first column past the marker, where an entry would mean that the pickable square is
    // larger than the drawn one.
    EXPECT_EQ(entry(23, 22), 0u);
    EXPECT_EQ(entry(40, 20), 2u);
    EXPECT_EQ(entry(20, 50), 3u);

    setMode(editFaces);
    // Drawing markers leaves the rest of the frame as it was, so the vertex markers have to be
    // wiped by hand; the pick buffer is cleared by the drawing itself.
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
    EXPECT_EQ(entry(24, 27), 1u);  // face 0 as 1
    EXPECT_EQ(entry(20, 20), 0u);

    setMode(editEdges);
    drawEditMarkers(editMode());
    EXPECT_EQ(entry(30, 20), 1u);  // face 0, side (0, 1): 3 x 0 + 0 + 1
    EXPECT_EQ(entry(30, 35), 2u);  // side (1, 2) at (30, 35)
    EXPECT_EQ(entry(20, 35), 3u);  // side (2, 0)
    EXPECT_EQ(entry(50, 50), 0u);
}

TEST_F(EditTest, ClearsThePickBufferIncludingTheHandles)
{
    // With no vertices no entry is written, so whatever is not zero afterwards was left over from
    // the 0xFF fill.
    setDrawn({}, {});
    const size_t bytes = size_t(screen.renderWidth) * screen.renderHeight * 4;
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
    // The rule tested is 4 < x < w - 4 after rounding, and the same for y. With w = 240, 235 is
    // drawn and 236 is not. Halves go to the even neighbour, so 4.5 becomes 4 and is refused.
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
            // Rounds as the markers do, so the pixel looked at is the marker's own centre.
            const int cx = int(std::nearbyint(c.x)), cy = int(std::nearbyint(c.y));
            EXPECT_EQ(pixel(cx, cy) == yellow, c.drawn);
            // Every marker drawn has an entry, the degenerate face's and its edges' too.
            pickMeshElement(editMode(), cx, cy);
            EXPECT_EQ(meshElementSelected(editMode()), c.drawn);
            // The selection holds vertex indices, so it is dropped before the arrays they refer to
            // are released.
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
    // (19, 21) lies off the centre but inside the marker, which reaches from 17 to 22. Row 380
    // equals the height, the first row outside.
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
        // Starts from no selection, so a result of None or an index comes from this pick and not
        // from the case before.
        clearMeshSelection();
        pickMeshElement(editMode(), c.x, c.y);
        EXPECT_EQ(meshEditDrag.kind, c.kind);
        if (c.kind == MeshEditKind::None)
            continue;
        // The number of indices that carry meaning for the kind; the remaining zeros in the table
        // are filler and are not compared.
        const int corners = c.kind == MeshEditKind::Vertex ? 1 : (c.kind == MeshEditKind::Edge ? 2 : 3);
        for (int k = 0; k < corners; ++k)
            EXPECT_EQ(meshEditDrag.indices[k], c.indices[k]) << "corner " << k;
        // A press sets start and current to the same point, so the drag begins with a distance of
        // zero.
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
    // One point on empty background and others past each of the four sides, among them x = w, the
    // first column outside.
    const struct {
        int x, y;
    } releases[] = {{100, 100}, {-5, 20}, {w, 20}, {20, -1}, {20, h + 50}, {600, 100}};
    for (const auto& r : releases) {
        // Selects again on each pass, as a release ends the drag. The entries from the single
        // drawing above still serve.
        pickMeshElement(editMode(), 20, 20);
        ASSERT_TRUE(meshElementSelected(editMode()));
        // Without this shift, a commit that wrongly went through might not be told apart from one
        // that was refused.
        mesh.viewVertices[0].x = 100;  // where the drag left it
        commitMeshEdit(editMode(), r.x, r.y);
        EXPECT_EQ(std::memcmp(mesh.vertices, before.data(), 3 * sizeof(Vec3)), 0) << r.x << ", " << r.y;
    }
}

TEST_F(EditTest, CommitUndoesTheCentreAndTheViewMatrix)
{
    // A quarter turn about z at zoom 2: (x, y, z) is drawn at (-2y, 2x, 2z).
    view.viewMatrix = Mat3{{0, 2, 0, -2, 0, 0, 0, 0, 2}};
    // Vertex 0 is the one to be committed; its depth of 8 must come back as 4, since the zoom
    // applies to z as well.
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

    // The frame computes viewVertices, from which the markers are placed, so it has to come before
    // the drawing of the markers.
    renderFrame(frameSettings());
    drawEditMarkers(editMode());
    const Vec3* p = mesh.viewVertices;
    // Adds in the same order as the marker's mean, so that rounding leads to the same pixel.
    const int mx = int(std::nearbyint(((p[0].x + p[1].x) + p[2].x) / 3.0f));
    const int my = int(std::nearbyint(((p[0].y + p[1].y) + p[2].y) / 3.0f));
    // Copied by value, because p points into viewVertices and the next frame writes over them.
    std::vector<float> depthBefore = {p[0].z, p[1].z, p[2].z};
    // The press converts with (x - 1, y - 30), the drag with (x, y - 30).
    send(MessageType::LeftDown, mx + 1, my + 30);
    ASSERT_TRUE(meshElementSelected(editMode()));
    // The press converted mx + 1 to view column mx, and this move gives mx + 10, so the drag is
    // exactly 10 pixels wide and has no vertical part.
    send(MessageType::MouseMove, mx + 10, my + 30);
    // The frame carries the drag into viewVertices, which the commit reads, and the fresh markers
    // put one under the release point. Without both steps the release would commit the old place
    // or miss.
    renderFrame(frameSettings());
    drawEditMarkers(editMode());
    send(MessageType::LeftUp, mx + 10, my + 30);
    EXPECT_FALSE(meshElementSelected(editMode()));

    const Mat3 r = rotationFromAngles(20, 45, 7);
    // (10 / z, 0, 0) times the transposed rotation: column 0 of the rotation.
    const float s = 10.0f / 150.0f;
    // About 0.067 model units along the model direction that the view shows as x: elements 0, 3
    // and 6 of the rotation are the first entries of its rows.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(mesh.vertices[i].x, before[i].x + s * r.m[0], 2e-6f);
        EXPECT_NEAR(mesh.vertices[i].y, before[i].y + s * r.m[3], 2e-6f);
        EXPECT_NEAR(mesh.vertices[i].z, before[i].z + s * r.m[6], 2e-6f);
        const Vec3 v = mesh.vertices[i];
        // The view z of the new position, from the third column of the rotation times the zoom. A
        // drag across the screen must not push the face nearer or further away.
        const float depth = (v.x * r.m[2] + v.y * r.m[5] + v.z * r.m[8]) * 150.0f;
        EXPECT_NEAR(depth, depthBefore[size_t(i)], 1e-4f);
    }
}

TEST_F(EditTest, DragPositionIsClamped)
{
    setDrawn({{20, 20, 0}}, {});
    setMode(editVertices);
    drawEditMarkers(editMode());
    // Client (21, 50) becomes view (20, 20), the centre of the marker.
    send(MessageType::LeftDown, 21, 50);
    ASSERT_TRUE(meshElementSelected(editMode()));
    // The limits are 6 and the size less 6, here 234 and 374. Both lie within the range in which
    // markers are drawn, so a vertex dragged to the limit still has a marker to be released on.
    // The last move checks that a point inside is only converted: 130 - 30 = 100.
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
    const uint32_t one = 1;
    std::memcpy(screen.pickBuffer + (39 * w + (w - 1)) * 4, &one, 4);
    std::memcpy(screen.pickBuffer + (40 * w) * 4, &one, 4);
    send(MessageType::LeftDown, 0, 70);
    EXPECT_FALSE(meshElementSelected(editMode()));
    send(MessageType::LeftUp, 0, 70);
    // Client column 1 is view column 0 and finds the planted entry, which shows that the first
    // press failed because of its position and not for want of an entry.
    send(MessageType::LeftDown, 1, 70);
    EXPECT_TRUE(meshElementSelected(editMode()));
}

TEST_F(EditTest, SelectionDroppedWhenTheObjectOrTheModeChanges)
{
    // Vertex i is drawn at (20 + 20i, 40), which puts vertex 5 at x = 120. Its index is past the
    // end of a mesh of four vertices.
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
    // Taken after the object has changed but before the release, so the comparison shows what the
    // release alone does.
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
    // The face marker is centred on ((20 + 40 + 60) / 3, 40) = (40, 40), and the release reads
    // view (41, 40), inside it. The mesh is therefore left alone because the selection was
    // dropped, not because the release missed a marker.
    drawEditMarkers(editMode());
    const std::vector<Vec3> kept(mesh.vertices, mesh.vertices + 6);
    send(MessageType::LeftUp, 41, 70);  // over the face marker of (0, 1, 2)
    EXPECT_EQ(std::memcmp(mesh.vertices, kept.data(), 6 * sizeof(Vec3)), 0);
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

using EditAgainstReference = MeshAreaTest;

// A small mesh, and one with enough markers that the frame draws them in row
// strips on the pool (its markers overlap many deep, so their order shows), on
// one thread, four and fifteen.
TEST_F(EditAgainstReference, MarkersOfEachModeMatchAPlainDrawing)
{
    Random rnd(7009);
    const int w = screen.renderWidth, h = screen.renderHeight;
    for (const int n : {60, 20000}) {
    std::vector<Vec3> drawn;
    // The coordinates are multiples of one half from -4 to w + 4 and h + 4, so rounding of halves
    // and the border rule are both met often.
    for (int i = 0; i < n; ++i)  // some within 4 pixels of the border, some half pixels
        drawn.push_back(Vec3{float(rnd.integer(-8, 2 * w + 8)) / 2, float(rnd.integer(-8, 2 * h + 8)) / 2, 0});
    const std::vector<Face> faces = randomFaces(rnd, n, n == 60 ? 40 : 17000);
    for (int mode = 1; mode <= 3; ++mode) {
        loadMesh(std::vector<Vec3>(size_t(n), Vec3{0, 0, 0}), faces);
        // The model positions were loaded as zeros, so markers placed from them instead of the
        // view positions would not match.
        std::memcpy(mesh.viewVertices, drawn.data(), size_t(n) * sizeof(Vec3));
        std::vector<uint32_t> frame(size_t(w) * h, 0x01020304u);
        // The buffer can be larger than the view. The first w x h entries are expected to be
        // cleared, while the bytes behind them must keep their 0xAB.
        std::vector<uint8_t> pick(pickBufferBytes(), 0xAB);
        std::fill(pick.begin(), pick.begin() + size_t(w) * h * 4, 0);
        // Squares are painted in order of their ids, so on an overlap the later element wins in
        // both frame and pick entry. Strips drawn on several threads must end with the same
        // winner.
        const auto square = [&](float fx, float fy, uint32_t id) {
            const int x = int(std::nearbyint(fx)), y = int(std::nearbyint(fy));
            if (!(4 < x && x < w - 4 && 4 < y && y < h - 4))
                return;
            for (int r = y - 3; r <= y + 2; ++r)
                for (int c = x - 3; c <= x + 2; ++c) {
                    frame[size_t(r) * w + c] = 0x00FFFF00u;
                    std::memcpy(&pick[(size_t(r) * w + c) * 4], &id, 4);
                }
        };
        if (mode == 1) {
            for (int k = 0; k < n; ++k)
                square(drawn[k].x, drawn[k].y, uint32_t(k + 1));
        } else {
            for (uint32_t i = 0; i < faces.size(); ++i) {
                const Face& f = faces[i];
                const Vec3 &a = drawn[f.a], &b = drawn[f.b], &c = drawn[f.c];
                if (mode == 2) {
                    square(((a.x + b.x) + c.x) / 3, ((a.y + b.y) + c.y) / 3, i + 1);
                } else {
                    // The first corner is repeated at the end, so side e runs from ends[e] to
                    // ends[e + 1] without a wrap. Ids count three to a face: side 1 of face 2 is 3
                    // x 2 + 1 + 1 = 8.
                    const uint32_t ends[4] = {f.a, f.b, f.c, f.a};
                    for (uint32_t e = 0; e < 3; ++e) {
                        const Vec3 &p = drawn[ends[e]], &q = drawn[ends[e + 1]];
                        square((p.x + q.x) / 2, (p.y + q.y) / 2, 3 * i + e + 1);
                    }
                }
            }
        }
        setState(btnEditMesh, mode);
        for (const int threads : {1, 4, 15}) {
            // Both buffers get the same fill before each run, so a run can't pass on the pixels
            // the previous one left behind.
            std::fill(screen.frameBuffer, screen.frameBuffer + size_t(w) * h, 0x01020304u);
            std::memset(screen.pickBuffer, 0xAB, pickBufferBytes());
            setRenderThreadCount(threads);
            // The single-threaded run takes the plain drawing and the others take the strips, so
            // both paths are held to one expected picture.
            if (threads == 1)
                drawEditMarkers(editMode());
            else
                drawEditMarkersInStrips(editMode());
            // Set back before the assertions, since a failing ASSERT leaves the function at once
            // and would carry the count into later tests.
            setRenderThreadCount(0);
            ASSERT_EQ(0, std::memcmp(frame.data(), screen.frameBuffer, frame.size() * 4))
                << n << " vertices, mode " << mode << ", " << threads << " threads";
            ASSERT_EQ(0, std::memcmp(pick.data(), screen.pickBuffer, pick.size()))
                << n << " vertices, mode " << mode << ", " << threads << " threads";
        }
    }
    }
}

TEST_F(EditAgainstReference, CommitMapsTheDrawnPositionsBackThroughTheInverseViewMatrix)
{
    Random rnd(7010);
    for (int trial = 0; trial < 12; ++trial) {
        // Twelve trials run through the modes 1, 2, 3 four times.
        const int mode = 1 + trial % 3;
        view.zoom = rnd.uniform(20, 400);
        view.viewRotation = rotationFromAngles(rnd.integer(0, 255), rnd.integer(0, 255), rnd.integer(0, 255));
        // The view matrix is the rotation with each element multiplied by the zoom, so undoing it
        // needs a true inverse; a transpose alone would leave the zoom in.
        view.viewMatrix = view.viewRotation;
        for (float& e : view.viewMatrix.m)
            e = e * view.zoom;
        std::vector<Vec3> drawn = {{60, 70, 5.5f}, {100, 90, -3}, {80, 140, 12.25f}, {30, 30, 0}};
        loadMesh(std::vector<Vec3>(4, Vec3{9, 9, 9}), {{0, 1, 2}});
        std::memcpy(mesh.viewVertices, drawn.data(), 4 * sizeof(Vec3));
        setState(btnEditMesh, mode);
        drawEditMarkers(editMode());
        // The press picks at the element's marker; the drawn positions then carry
        // a drag, and the release lands on a marker again.
        const int px = mode == 1 ? 60 : (mode == 2 ? 80 : 80), py = mode == 1 ? 70 : (mode == 2 ? 100 : 80);
        pickMeshElement(editMode(), px, py);
        ASSERT_TRUE(meshElementSelected(editMode())) << "mode " << mode;
        // Whole pixels, so adding them to the drawn positions brings in no rounding of its own.
        const float dx = float(rnd.integer(-5, 5)), dy = float(rnd.integer(-5, 5));
        const int corners = mode == 1 ? 1 : (mode == 3 ? 2 : 3);
        // The element's corners are vertices 0 to corners - 1 in each mode. The markers are not
        // drawn again after the shift, so the release at the press point still finds one.
        for (int k = 0; k < corners; ++k) {
            mesh.viewVertices[k].x += dx;
            mesh.viewVertices[k].y += dy;
        }
        commitMeshEdit(editMode(), px, py);
        const Mat3 back = reference::inverse(view.viewMatrix);
        for (int k = 0; k < 4; ++k) {
            const Vec3 d = mesh.viewVertices[k];
            // The centre comes off before the matrix is undone; z has no centre. Vertices outside
            // the element must keep the 9s they were loaded with.
            const Vec3 want = k < corners ? support::rowTimes(Vec3{d.x - float(screen.centreX), d.y - float(screen.centreY), d.z}, back)
                                          : Vec3{9, 9, 9};
            ASSERT_TRUE(sameBits(want, mesh.vertices[k])) << "mode " << mode << " vertex " << k << " want "
                                                          << show(want) << " got " << show(mesh.vertices[k]);
        }
        // commitMeshEdit is called directly here, without the window procedure's release, so the
        // test itself leaves no selection for the next trial.
        clearMeshSelection();
    }
}


platform::Message pointerMessage(platform::MessageType type, int x, int y)
{
    platform::Message m;
    m.type = type;
    m.x = int16_t(x);
    m.y = int16_t(y);
    return m;
}

TEST_F(EditAgainstReference, RightDragStepsAreSixteenBitDifferences)
{
    using platform::MessageType;
    // Each cell holds its own index, so a scroll by a wrong distance or direction shows up in the
    // comparison.
    for (uint32_t i = 0; i < uint32_t(mapCells); ++i)
        textureImage[i] = i;
    std::vector<uint32_t> want(textureImage, textureImage + mapCells);
    // Clears any position or button left from an earlier test, which the first move would
    // otherwise be measured against.
    pointer = PointerState{};
    // Each move scrolls by the previous position minus the current one.
    const int path[][2] = {{100, 200}, {97, 204}, {-3, 204}, {-3, -1}, {32767, -1}, {-32768, 3}, {-32768, 3}};
    windowProcedure(pointerMessage(MessageType::RightDown, path[0][0], path[0][1]));
    for (int k = 1; k < 7; ++k) {
        windowProcedure(pointerMessage(MessageType::MouseMove, path[k][0], path[k][1]));
        // The subtraction wraps at 16 bits. From 32767 to -32768 it is 65535, which becomes -1, so
        // that jump scrolls by one column; from -3 to 32767 it is -32770, which becomes 32766.
        const int dx = int16_t(int16_t(path[k - 1][0]) - int16_t(path[k][0]));
        const int dy = int16_t(int16_t(path[k - 1][1]) - int16_t(path[k][1]));
        // A step of 512 or more on either axis is expected to scroll nothing at all, not even
        // along the other axis.
        if (dx > -512 && dx < 512 && dy > -512 && dy < 512)
            reference::scroll(want, dx, dy);
        ASSERT_EQ(0, std::memcmp(want.data(), textureImage, sizeof(uint32_t) * mapCells)) << "move " << k;
    }
    windowProcedure(pointerMessage(MessageType::RightUp, 0, 0));
    // With the button up, a move must leave the texture as it was.
    windowProcedure(pointerMessage(MessageType::MouseMove, 10, 10));
    ASSERT_EQ(0, std::memcmp(want.data(), textureImage, sizeof(uint32_t) * mapCells)) << "after release";
    makeStripeTexture();
}

TEST_F(EditAgainstReference, PressPicksAtXMinusOneDragFollowsAtXAndIsClamped)
{
    using platform::MessageType;
    const int w = screen.renderWidth, h = screen.renderHeight;
    loadMesh({{50, 60, 0}, {0, 0, 0}}, {{0, 1, 1}});
    // Set directly, so the marker's place does not depend on a frame having been rendered.
    mesh.viewVertices[0] = Vec3{50, 60, 0};
    setState(btnEditMesh, 1);
    drawEditMarkers(editMode());
    // Marker columns 47..52 and rows 57..62 in view pixels; the press converts
    // with (x - 1, y - 30): client x 48 is view 47, client x 47 is view 46.
    windowProcedure(pointerMessage(MessageType::LeftDown, 47, 57 + 30));
    EXPECT_FALSE(meshElementSelected(editMode()));
    windowProcedure(pointerMessage(MessageType::LeftDown, 48, 57 + 30));
    ASSERT_TRUE(meshElementSelected(editMode()));
    EXPECT_EQ(meshEditDrag.startX, 47);
    EXPECT_EQ(meshEditDrag.startY, 57);
    struct Move {
        int x, y, wantX, wantY;
    };
    // The first move shows that a drag keeps x as it is, where the press took 1 off. The later
    // ones go past each limit, land exactly on (w - 6, h - 6), and stop one pixel inside the lower
    // one.
    const Move moves[] = {{48, 87, 48, 57}, {2, 20, 6, 6}, {w + 50, h + 80, w - 6, h - 6}, {-5, 5000, 6, h - 6},
                          {w - 6, 30 + h - 6, w - 6, h - 6}, {7, 37, 7, 7}};
    for (const Move& m : moves) {
        windowProcedure(pointerMessage(MessageType::MouseMove, m.x, m.y));
        EXPECT_EQ(meshEditDrag.currentX, m.wantX) << m.x << "," << m.y;
        EXPECT_EQ(meshEditDrag.currentY, m.wantY) << m.x << "," << m.y;
    }
    // The release converts with (x, y - 30): client x 53 is view 53, past the
    // marker, so nothing is committed; client x 52 lands on it.
    view.viewMatrix = Mat3{{2, 0, 0, 0, 0, 4, 0, -8, 0}};
    const Vec3 before = mesh.vertices[0];
    windowProcedure(pointerMessage(MessageType::LeftUp, 53, 60 + 30));
    EXPECT_FALSE(meshElementSelected(editMode()));
    // Although nothing was committed, the release still ended the selection, which is why the next
    // press has to pick again.
    EXPECT_TRUE(sameBits(mesh.vertices[0], before));
    windowProcedure(pointerMessage(MessageType::LeftDown, 50, 60 + 30));
    ASSERT_TRUE(meshElementSelected(editMode()));
    // A drag that moves (a release where it started leaves the vertex alone).
    windowProcedure(pointerMessage(MessageType::MouseMove, 52, 62 + 30));
    windowProcedure(pointerMessage(MessageType::LeftUp, 52, 62 + 30));
    EXPECT_FALSE(meshElementSelected(editMode()));
    // The expected point is (50, 60), not the (52, 62) of the release: the commit reads
    // viewVertices, and no frame was rendered after the move to carry the drag into them.
    const Vec3 want =
        support::rowTimes(Vec3{50 - float(screen.centreX), 60 - float(screen.centreY), 0}, reference::inverse(view.viewMatrix));
    EXPECT_TRUE(sameBits(mesh.vertices[0], want)) << show(mesh.vertices[0]) << " want " << show(want);
}

TEST_F(EditAgainstReference, AreaCornerGrabbedAtXMinusOneAndMovedClamped)
{
    using platform::MessageType;
    setState(btnSetTextureArea, 0);
    workArea.x1 = 20, workArea.y1 = 30, workArea.x2 = 200, workArea.y2 = 300;
    // Old mesh entries are wiped first, so the press below can find nothing but the handles.
    std::memset(screen.pickBuffer, 0, pickBufferBytes());
    drawWorkArea();
    // Second corner's handle: view columns 197..202, rows 297..302.
    windowProcedure(pointerMessage(MessageType::LeftDown, 203, 300 + 30));
    EXPECT_EQ(workArea.grabbed, AreaCorner::Second);
    // Converts to (999, -28) and is held to the limits, w - 6 on the right and 6 at the top.
    windowProcedure(pointerMessage(MessageType::MouseMove, 1000, 2));
    EXPECT_EQ(workArea.x2, float(screen.renderWidth - 6));
    EXPECT_EQ(workArea.y2, 6.0f);
    // Here the move takes 1 off x as well, giving (100, 100), unlike the drag of a mesh element,
    // which uses x unchanged.
    windowProcedure(pointerMessage(MessageType::MouseMove, 101, 130));
    EXPECT_EQ(workArea.x2, 100.0f);
    EXPECT_EQ(workArea.y2, 100.0f);
    windowProcedure(pointerMessage(MessageType::LeftUp, 101, 130));
    EXPECT_EQ(workArea.grabbed, AreaCorner::None);
    // After the release neither corner follows the pointer; x1 was not grabbed at any point and
    // still has its starting value.
    windowProcedure(pointerMessage(MessageType::MouseMove, 150, 150));
    EXPECT_EQ(workArea.x2, 100.0f);
    EXPECT_EQ(workArea.x1, 20.0f);
}


}  // namespace
