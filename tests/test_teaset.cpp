// The tea set: the control-point tables, patch tessellation, the pieces' vertex
// counts before and after welding, closed seams, and the control-net overlay.
// Expected weld counts come from tools/teaset_weld_counts.py, which evaluates
// the patches and welds them in exact rational arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/mesh_store.h"
#include "panel/panel_draw.h"
#include "core/screen.h"
#include "sources/teaset.h"
#include "sources/teaset_data.h"
#include "weld_reference.h"
#include "support/mesh_reference.h"

namespace {

struct PieceTables {
    const char* name;
    TeaSetPiece piece;
    int firstPatch, patchCount, pointCount;
    const Vec3* points;
};

const PieceTables pieces[] = {
    {"teapot", TeaSetPiece::pot, teapotFirstPatch, teapotPatchCount, teapotPointCount, teapotPoints},
    {"teacup", TeaSetPiece::cup, teacupFirstPatch, teacupPatchCount, teacupPointCount, teacupPoints},
    {"teaspoon", TeaSetPiece::spoon, teaspoonFirstPatch, teaspoonPatchCount, teaspoonPointCount, teaspoonPoints},
};

bool sameVec(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class TeaSetMesh : public ::testing::Test {
protected:
    void SetUp() override { makeTeaSetIndicesZeroBased(); }
    void TearDown() override
    {
        releaseStore();
        mesh = Mesh{};
    }
};

}  // namespace

TEST(TeaSetTables, PublishedNumbers)
{
    // First and last control points of each piece as published, also after a
    // build has normalised them in place.
    buildTeaSet(TeaSetPiece::pot, 0.0009f);
    restoreTeaSetControlPoints();
    EXPECT_TRUE(sameVec(teapotPoints[0], {1.4f, 0.0f, 2.4f}));
    EXPECT_TRUE(sameVec(teapotPoints[305], {1.425f, -0.798f, 0.0f}));
    EXPECT_TRUE(sameVec(teacupPoints[0], {0.409091f, 0.772727f, 0.0f}));
    EXPECT_TRUE(sameVec(teacupPoints[250], {-0.409091f, 0.363636f, 0.0454545f}));
    EXPECT_TRUE(sameVec(teaspoonPoints[0], {-0.000107143f, 0.205357f, 0.0f}));
    EXPECT_TRUE(sameVec(teaspoonPoints[255], {-0.000357143f, -1.0f, 0.0178571f}));
}

TEST(TeaSetTables, IndicesMadeZeroBasedOnce)
{
    makeTeaSetIndicesZeroBased();
    std::vector<uint16_t> before(&teaSetPatchIndices[0][0], &teaSetPatchIndices[0][0] + teaSetPatchTotal * 16);
    makeTeaSetIndicesZeroBased();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), &teaSetPatchIndices[0][0]));

    // Published: the teapot's second patch begins 4 17 18 19; lid patches 21 to 24
    // start with point 204 four times and bottom patches 29 to 32 with 270.
    auto firstFour = [](int teapotPatch) {
        const uint16_t* patch = teaSetPatchIndices[teapotFirstPatch + teapotPatch];
        return std::vector<uint16_t>(patch, patch + 4);
    };
    EXPECT_EQ(firstFour(1), (std::vector<uint16_t>{3, 16, 17, 18}));
    for (int p = 20; p < 24; ++p)
        EXPECT_EQ(firstFour(p), std::vector<uint16_t>(4, 203)) << p;
    for (int p = 28; p < 32; ++p)
        EXPECT_EQ(firstFour(p), std::vector<uint16_t>(4, 269)) << p;

    // Every index in range; every point used except the teapot's 205, 206, 216, 223.
    for (const PieceTables& piece : pieces) {
        SCOPED_TRACE(piece.name);
        std::set<int> unused;
        for (int k = 0; k < piece.pointCount; ++k)
            unused.insert(k);
        for (int p = 0; p < piece.patchCount; ++p) {
            for (uint16_t index : teaSetPatchIndices[piece.firstPatch + p]) {
                ASSERT_LT(index, piece.pointCount);
                unused.erase(index);
            }
        }
        const std::set<int> expected =
            piece.piece == TeaSetPiece::pot ? std::set<int>{204, 205, 215, 222} : std::set<int>{};
        EXPECT_EQ(unused, expected);
    }
}

TEST(TeaSetWeldTolerance, BitPatternsByState)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(teaSetWeldTolerance(0)), 0x3C1374BCu);
    EXPECT_EQ(std::bit_cast<uint32_t>(teaSetWeldTolerance(1)), 0x3A6BEDFAu);
    EXPECT_EQ(std::bit_cast<uint32_t>(teaSetWeldTolerance(2)), 0x38BCBE62u);
}

TEST(TessellatePatch, GridOrientationAndFaces)
{
    // A flat net, column c at x = c / 3 and row r at y = r / 3: the surface is
    // the plane x = u, y = v, so vertex 9 i + j lies at (i / 8, j / 8).
    Vec3 net[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            net[4 * r + c] = Vec3{float(c) / 3.0f, float(r) / 3.0f, 0.25f};
    Vec3 vertices[82] = {};
    Face faces[129] = {};
    Vec3* vertexOut = vertices;
    Face* faceOut = faces;
    const PatchCounts counts = tessellatePatch(net, 8, 8, vertexOut, faceOut);
    EXPECT_EQ(counts.vertices, 81);
    EXPECT_EQ(counts.faces, 128);
    EXPECT_EQ(vertexOut, vertices + 81);
    EXPECT_EQ(faceOut, faces + 128);
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) {
            const Vec3& v = vertices[9 * i + j];
            EXPECT_NEAR(v.x, i / 8.0, 1e-6) << i << " " << j;
            EXPECT_NEAR(v.y, j / 8.0, 1e-6) << i << " " << j;
            EXPECT_EQ(v.z, 0.25f);
        }
    }
    const Face expected[] = {{0, 9, 1}, {9, 10, 1}, {1, 10, 2}, {10, 11, 2}};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(faces[k].a == expected[k].a && faces[k].b == expected[k].b && faces[k].c == expected[k].c) << k;
    // The last cell, k = 9 * 7 + 7 = 70.
    EXPECT_TRUE(faces[126].a == 70 && faces[126].b == 79 && faces[126].c == 71);
    EXPECT_TRUE(faces[127].a == 79 && faces[127].b == 80 && faces[127].c == 71);

    // Nothing for a grid without cells.
    const PatchCounts none = tessellatePatch(net, 0, 8, vertexOut, faceOut);
    EXPECT_EQ(none.vertices, 0);
    EXPECT_EQ(vertexOut, vertices + 81);
}

TEST(TessellatePatch, CornersAreControlPoints)
{
    makeTeaSetIndicesZeroBased();
    for (const PieceTables& piece : pieces) {
        for (int p = 0; p < piece.patchCount; ++p) {
            Vec3 net[16];
            for (int k = 0; k < 16; ++k)
                net[k] = piece.points[teaSetPatchIndices[piece.firstPatch + p][k]];
            Vec3 vertices[81];
            Face faces[128];
            Vec3* vertexOut = vertices;
            Face* faceOut = faces;
            tessellatePatch(net, 8, 8, vertexOut, faceOut);
            SCOPED_TRACE(std::string(piece.name) + " patch " + std::to_string(p));
            EXPECT_TRUE(sameVec(vertices[0], net[0]));    // u = 0, v = 0
            EXPECT_TRUE(sameVec(vertices[72], net[3]));   // u = 1, v = 0
            EXPECT_TRUE(sameVec(vertices[8], net[12]));   // u = 0, v = 1
            EXPECT_TRUE(sameVec(vertices[80], net[15]));  // u = 1, v = 1
        }
    }
}

TEST_F(TeaSetMesh, CountsBeforeAndAfterTheWeld)
{
    struct Case {
        TeaSetPiece piece;
        uint16_t unwelded, faces;
        uint16_t welded[3];  // at 0.009, 0.0009, 0.00009
    } cases[] = {
        {TeaSetPiece::pot, 32 * 81, 32 * 128, {1797, 2081, 2081}},
        {TeaSetPiece::cup, 26 * 81, 26 * 128, {1575, 1711, 1711}},
        // Two pairs of spoon vertices lie within 5e-10 of 0.009 apart in exact
        // arithmetic (and are not near); the single-precision weld agrees.
        {TeaSetPiece::spoon, 16 * 81, 16 * 128, {453, 1022, 1046}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.piece));
        buildTeaSet(c.piece, 0.0f);  // nothing is near at tolerance 0
        EXPECT_EQ(mesh.vertexCount, c.unwelded);
        EXPECT_EQ(mesh.faceCount, c.faces);
        for (int state = 0; state < 3; ++state) {
            buildTeaSet(c.piece, teaSetWeldTolerance(state));
            EXPECT_EQ(mesh.vertexCount, c.welded[state]) << "tolerance state " << state;
            EXPECT_EQ(mesh.faceCount, c.faces);
        }
    }
}

// After the weld at 0.0009 no two edges of the list join the same two points,
// and no two surviving vertices are near each other.
TEST_F(TeaSetMesh, TeapotSeamsClose)
{
    using Point = std::tuple<float, float, float>;
    auto duplicatedEdges = [] {
        std::set<std::pair<Point, Point>> seen;
        int duplicates = 0;
        for (uint32_t e = 0; e < mesh.edgeCount; ++e) {
            const Vec3& a = mesh.vertices[mesh.edges[e].a];
            const Vec3& b = mesh.vertices[mesh.edges[e].b];
            Point pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z};
            if (pb < pa)
                std::swap(pa, pb);
            duplicates += !seen.insert({pa, pb}).second;
        }
        return duplicates;
    };

    buildTeaSet(TeaSetPiece::pot, 0.0f);
    EXPECT_GT(duplicatedEdges(), 0);  // open seams: every seam edge is there twice

    const float t = teaSetWeldTolerance(1);
    buildTeaSet(TeaSetPiece::pot, t);
    EXPECT_EQ(duplicatedEdges(), 0);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        for (uint32_t j = 0; j < i; ++j)
            ASSERT_FALSE(reference::near(mesh.vertices[i], mesh.vertices[j], t)) << j << " near " << i;
    }
    // The lid knob and the bottom leave faces with two equal corners.
    int degenerate = 0;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        degenerate += face.a == face.b || face.b == face.c || face.c == face.a;
    }
    EXPECT_GT(degenerate, 0);
    EXPECT_EQ(mesh.faceCount, 4096);
}

TEST_F(TeaSetMesh, WeldMatchesEveryPairReferenceOnTheTeapot)
{
    buildTeaSet(TeaSetPiece::pot, 0.0f);
    std::vector<Vec3> vertices(mesh.vertices, mesh.vertices + mesh.vertexCount);
    std::vector<Face> faces(mesh.faces, mesh.faces + mesh.faceCount);
    for (int state = 0; state < 3; ++state) {
        const float t = teaSetWeldTolerance(state);
        std::vector<Vec3> expectedVertices = vertices;
        std::vector<Face> expectedFaces = faces;
        reference::weld(expectedVertices, expectedFaces, t);
        buildTeaSet(TeaSetPiece::pot, t);
        ASSERT_EQ(mesh.vertexCount, expectedVertices.size());
        EXPECT_EQ(std::memcmp(mesh.vertices, expectedVertices.data(), expectedVertices.size() * sizeof(Vec3)), 0);
        EXPECT_EQ(std::memcmp(mesh.faces, expectedFaces.data(), expectedFaces.size() * sizeof(Face)), 0);
    }
}

TEST_F(TeaSetMesh, ControlPointsNormalisedAndSelectionKept)
{
    buildTeaSet(TeaSetPiece::cup, 0.0009f);
    EXPECT_EQ(teaSet.selection.points, teacupPoints);
    EXPECT_EQ(teaSet.selection.patchCount, 26);
    EXPECT_EQ(teaSet.selection.pointCount, 251);
    float largest = 0, lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int k = 0; k < teacupPointCount; ++k) {
        const float c[3] = {teacupPoints[k].x, teacupPoints[k].y, teacupPoints[k].z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
            largest = std::max(largest, std::fabs(c[a]));
        }
    }
    EXPECT_NEAR(largest, 1.0f, 1e-6f);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(lo[a] + hi[a], 0.0f, 1e-6f) << a;
    // Every vertex lies within the cube of the normalised net.
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        EXPECT_LE(std::fabs(mesh.vertices[v].x), 1.0f + 1e-6f);
        EXPECT_LE(std::fabs(mesh.vertices[v].y), 1.0f + 1e-6f);
        EXPECT_LE(std::fabs(mesh.vertices[v].z), 1.0f + 1e-6f);
    }
    // The same piece again starts from its normalised points and gives the same mesh.
    const uint16_t count = mesh.vertexCount;
    buildTeaSet(TeaSetPiece::cup, 0.0009f);
    EXPECT_EQ(mesh.vertexCount, count);
}

// ---- The overlay, in a 40 x 40 render area ----

class TeaSetOverlay : public ::testing::Test {
protected:
    static constexpr uint32_t frameSentinel = 0x11111111;
    static constexpr uint32_t pickSentinel = 0xDEADBEEF;

    void SetUp() override
    {
        ASSERT_TRUE(initScreen(440, 140));
        ASSERT_EQ(screen.renderWidth, 40);
        ASSERT_EQ(screen.renderHeight, 40);
        saved = teaSet.selection;
        for (int k = 0; k < 16; ++k)
            indices[0][k] = uint16_t(k);
        // Net points 9 pixels apart from (6, 6); two moved to the area's limits.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                points[4 * r + c] = Vec3{6.0f + 9 * c, 6.0f + 9 * r, 0.0f};
        // The last column at x = 39, still inside; its last point rounds to 40, outside.
        for (int r = 0; r < 4; ++r)
            points[4 * r + 3].x = 39.0f;
        points[15].x = 39.6f;
        teaSet.selection = TeaSetSelection{indices, points, 1, 16};
        fill32(screen.frameBuffer, frameSentinel, 40 * 40);
        fill32(screen.pickBuffer, pickSentinel, pickBufferBytes() / 4);
    }
    void TearDown() override
    {
        teaSet.selection = saved;
        releaseScreen();
    }
    static uint32_t pixel(int x, int y) { return screen.frameBuffer[y * 40 + x]; }
    static uint32_t pick(int x, int y) { return reinterpret_cast<uint32_t*>(screen.pickBuffer)[y * 40 + x]; }

    TeaSetSelection saved;
    uint16_t indices[1][16];
    Vec3 points[16];
};

TEST_F(TeaSetOverlay, ControlPointsFollowTheViewMatrix)
{
    // Row vectors: (1, 2, 3) -> 1 row0 + 2 row1 + 3 row2 = (-2, 1, 6), then the centre.
    points[0] = Vec3{1, 2, 3};
    updateTeaSetControlPoints(Mat3{{0, 1, 0, -1, 0, 0, 0, 0, 2}}, 100, 50);
    EXPECT_TRUE(sameVec(teaSet.frameControlPoints[0], {98, 51, 6}));
}

TEST_F(TeaSetOverlay, NetsAndMarkers)
{
    updateTeaSetControlPoints(Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, 0, 0);
    drawTeaSetOverlay();

    const uint32_t green = 0x0000FF00;
    // Along rows and columns between markers.
    EXPECT_EQ(pixel(10, 6), green);
    EXPECT_EQ(pixel(19, 24), green);
    EXPECT_EQ(pixel(6, 10), green);
    EXPECT_EQ(pixel(24, 28), green);
    EXPECT_EQ(pixel(35, 6), green);   // towards the point at x = 39
    EXPECT_EQ(pixel(39, 10), green);  // down the column at x = 39
    // Inside a cell of the net, and where the segments to the outside point would run.
    EXPECT_EQ(pixel(10, 10), frameSentinel);
    EXPECT_EQ(pixel(30, 33), frameSentinel);
    EXPECT_EQ(pixel(39, 30), frameSentinel);

    // Markers: 6 x 6 from 3 left and above the point, id = the point's index.
    EXPECT_EQ(pixel(3, 3), markerColour);
    EXPECT_EQ(pixel(8, 8), markerColour);
    EXPECT_EQ(pixel(9, 9), frameSentinel);
    EXPECT_EQ(pick(6, 6), 0u);
    EXPECT_EQ(pick(15, 6), 1u);
    EXPECT_EQ(pick(24, 33), 14u);
    EXPECT_EQ(pick(24, 24), 10u);
    // No marker at x = 39 or 40 (limit renderWidth - 4): their entries were cleared.
    EXPECT_EQ(pick(39, 24), 0u);
    EXPECT_EQ(pick(39, 6), 0u);
    EXPECT_EQ(pixel(38, 4), frameSentinel);
    EXPECT_EQ(pick(10, 10), 0u);
    EXPECT_EQ(pick(39, 39), 0u);
    // Only the render area's 4-byte entries are cleared.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(screen.pickBuffer)[40 * 40], pickSentinel);
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

TEST(TeaSetAgainstReference, PatchGridOrientationAndFaceOrder)
{
    // An asymmetric net: P(r, c) = (c, r, r c); u (the outer index i) weights
    // the columns, v (the inner index j) the rows.
    Vec3 net[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            net[4 * r + c] = Vec3{float(c), float(r), float(r * c)};
    std::vector<Vec3> vertices(81);
    std::vector<Face> faces(128);
    Vec3* vo = vertices.data();
    Face* fo = faces.data();
    const PatchCounts counts = tessellatePatch(net, 8, 8, vo, fo);
    EXPECT_EQ(counts.vertices, 81);
    EXPECT_EQ(counts.faces, 128);
    // With a linear net the Bezier surface is (3u, 3v, 9uv) exactly at u, v = k / 8.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double u = i / 8.0, vv = j / 8.0;
            const Vec3& p = vertices[9 * i + j];
            EXPECT_NEAR(p.x, 3 * u, 1e-6) << i << "," << j;
            EXPECT_NEAR(p.y, 3 * vv, 1e-6) << i << "," << j;
            EXPECT_NEAR(p.z, 9 * u * vv, 1e-5) << i << "," << j;
        }
    EXPECT_TRUE(sameBits(vertices[0], net[0]));
    EXPECT_TRUE(sameBits(vertices[80], net[15]));
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const uint32_t k = uint32_t(9 * i + j);
            const Face* f = &faces[size_t(2 * (8 * i + j))];
            EXPECT_TRUE(f[0].a == k && f[0].b == k + 9 && f[0].c == k + 1) << show(f[0]);
            EXPECT_TRUE(f[1].a == k + 9 && f[1].b == k + 10 && f[1].c == k + 1) << show(f[1]);
        }
}

TEST(TeaSetAgainstReference, BuildIsGatherTessellateOffsetThenWeld)
{
    resetButtons();
    // Building normalises the tables in place; later tests read them as published.
    const std::vector<Vec3> pot(teapotPoints, teapotPoints + teapotPointCount),
        cup(teacupPoints, teacupPoints + teacupPointCount), spoon(teaspoonPoints, teaspoonPoints + teaspoonPointCount);
    const TeaSetSelection selection = teaSet.selection;
    const float tolerances[] = {0.009f, 0.0009f, 0.00009f};
    const uint32_t bits[] = {0x3C1374BC, 0x3A6BEDFA, 0x38BCBE62};
    for (int state = 0; state < 3; ++state) {
        uint32_t b;
        const float t = teaSetWeldTolerance(state);
        std::memcpy(&b, &t, 4);
        EXPECT_EQ(b, bits[state]);
        EXPECT_TRUE(sameBits(t, tolerances[state]));
    }
    for (TeaSetPiece piece : {TeaSetPiece::pot, TeaSetPiece::cup, TeaSetPiece::spoon}) {
        buildTeaSet(piece, 0.0009f);
        const TeaSetSelection& s = teaSet.selection;
        // The control points are normalised now; rebuild from them patch by patch.
        std::vector<Vec3> v(size_t(s.patchCount) * 81);
        std::vector<Face> f(size_t(s.patchCount) * 128);
        for (int p = 0; p < s.patchCount; ++p) {
            Vec3 net[16];
            for (int k = 0; k < 16; ++k)
                net[k] = s.points[s.patches[p][k]];
            Vec3* vo = &v[size_t(81) * p];
            Face* fo = &f[size_t(128) * p];
            tessellatePatch(net, 8, 8, vo, fo);
            for (int k = 0; k < 128; ++k) {
                Face& q = f[size_t(128) * p + k];
                q = Face{uint16_t(q.a + 81 * p), uint16_t(q.b + 81 * p), uint16_t(q.c + 81 * p)};
            }
        }
        reference::weld(v, f, 0.0009f);
        expectSameVertices(v, mesh.vertices, mesh.vertexCount, "tea-set vertex");
        expectSameFaces(f, mesh.faces, mesh.faceCount, "tea-set face");
        EXPECT_EQ(reference::edgeList(f).size(), mesh.edgeCount);
    }
    std::copy(pot.begin(), pot.end(), teapotPoints);
    std::copy(cup.begin(), cup.end(), teacupPoints);
    std::copy(spoon.begin(), spoon.end(), teaspoonPoints);
    teaSet.selection = selection;
    releaseStore();
    mesh = Mesh{};
}


}  // namespace
