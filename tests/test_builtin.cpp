// The heart and the tetrahedron: counts, table entries, the normalised ranges,
// and loading into a store too small or too large for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "sources/builtin.h"
#include "sources/file_dialogs.h"
#include "support/mesh.h"

namespace {
// The bounds start inverted, so the first vertex replaces both on each axis; with no vertices, lo
// stays above hi.
struct Range {
    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
};

Range meshRange()
{
    Range r;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const float c[3] = {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z};
        for (int a = 0; a < 3; ++a) {
            r.lo[a] = std::min(r.lo[a], c[a]);
            r.hi[a] = std::max(r.hi[a], c[a]);
        }
    }
    return r;
}

class BuiltinTest : public support::EmptyStoreTest {};
}  // namespace

TEST_F(BuiltinTest, HeartTablesAtBothEndsAndTheMiddle)
{
    loadHeart();
    // The counts are asserted, not just expected, because the checks below index up to vertex 75
    // and face 107.
    ASSERT_EQ(mesh.vertexCount, 76);
    ASSERT_EQ(mesh.faceCount, 108);
    // Spot checks at both ends and in the middle of each table.
    EXPECT_EQ(mesh.vertices[0].x, 125.0f);
    EXPECT_EQ(mesh.vertices[0].y, 175.0f);
    EXPECT_EQ(mesh.vertices[38].z, 40.0f);
    EXPECT_EQ(mesh.vertices[75].x, 150.0f);
    EXPECT_EQ(mesh.vertices[75].y, 240.0f);
    EXPECT_EQ(mesh.vertices[75].z, -125.0f);
    EXPECT_EQ(mesh.faces[0].a, 1);
    EXPECT_EQ(mesh.faces[0].c, 12);
    EXPECT_EQ(mesh.faces[53].a, 31);
    EXPECT_EQ(mesh.faces[107].a, 69);
    EXPECT_EQ(mesh.faces[107].b, 62);
    EXPECT_EQ(mesh.faces[107].c, 75);
}

TEST_F(BuiltinTest, HeartNormalisedRanges)
{
    loadHeart();
    // loadHeart leaves the table's own coordinates in the store; the range is -1 to 1 only after
    // this call.
    refreshDerived();
    const Range r = meshRange();
    EXPECT_FLOAT_EQ(r.lo[0], -1.0f);
    EXPECT_FLOAT_EQ(r.hi[0], 1.0f);
    // One scale serves all three axes, so proportions survive: the half extents are 165, 125 and
    // 137.5, and dividing by the largest gives 1, about 0.758 and about 0.833.
    EXPECT_FLOAT_EQ(r.lo[1], -125.0f / 165);
    EXPECT_FLOAT_EQ(r.hi[1], 125.0f / 165);
    EXPECT_FLOAT_EQ(r.lo[2], -137.5f / 165);
    EXPECT_FLOAT_EQ(r.hi[2], 137.5f / 165);
}

TEST_F(BuiltinTest, TetrahedronHasSixEdges)
{
    loadTetrahedron();
    refreshDerived();
    EXPECT_EQ(mesh.vertexCount, 4);
    EXPECT_EQ(mesh.faceCount, 4);
    // Four faces have 12 sides, and each edge is shared by two faces, which leaves 6.
    EXPECT_EQ(mesh.edgeCount, 6u);
    // Its box is already the -1..1 cube.
    EXPECT_EQ(mesh.vertices[0].x, -1.0f);
    EXPECT_EQ(mesh.vertices[2].y, 1.0f);
    EXPECT_EQ(mesh.faces[2].b, 1);
}

TEST_F(BuiltinTest, HeartAfterTetrahedronIsComplete)
{
    loadTetrahedron();
    refreshDerived();
    loadHeart();
    // The store last held only 4 vertices and 4 faces, so it must have room for the heart before
    // vertex 75 is read.
    ASSERT_GE(mesh.vertexCapacity, 76u);
    ASSERT_GE(mesh.faceCapacity, 108u);
    EXPECT_EQ(mesh.vertexCount, 76);
    EXPECT_EQ(mesh.faceCount, 108);
    EXPECT_EQ(mesh.vertices[75].z, -125.0f);
    refreshDerived();
    // The 108 faces have 324 sides; if every edge were shared by at least two faces there would be
    // at most 162, so some edges belong to a single face.
    EXPECT_EQ(mesh.edgeCount, 185u);  // distinct sides of the face table, counted outside the program
}

TEST_F(BuiltinTest, ReloadRestoresTheTableIntoALargerStore)
{
    mesh.vertexCount = 1000;
    mesh.faceCount = 2000;
    allocateStore();
    // The address is kept to show whether the load below replaces the store.
    Vec3* const vertices = mesh.vertices;
    loadTetrahedron();
    EXPECT_EQ(mesh.vertices, vertices);  // no new store for a smaller object
    // Spoiling a vertex, then letting refreshDerived work on the spoiled mesh, means the second
    // load passes only if it writes the table again.
    mesh.vertices[1] = Vec3{7, 7, 7};
    refreshDerived();
    loadTetrahedron();
    EXPECT_EQ(mesh.vertices[1].x, 1.0f);
    EXPECT_EQ(mesh.vertices[1].z, 1.0f);
}

TEST_F(BuiltinTest, BundledSamplesLoadAsTheTables)
{
    for (const char* name : {"heart.3ds", "heart.asc"}) {
        std::string why;
        ASSERT_TRUE(readObjectFile(std::string(QUENMARA_SOURCE_DIR) + "/samples/" + name, why)) << name << ": " << why;
        // This takes no path and relies on the read before it, so a failed read ends the test
        // here.
        ASSERT_TRUE(loadObjectFile(why)) << name << ": " << why;
        ASSERT_EQ(mesh.vertexCount, heartVertexCount) << name;
        ASSERT_EQ(mesh.faceCount, heartFaceCount) << name;
        for (uint32_t i = 0; i < heartVertexCount; ++i) {
            EXPECT_EQ(mesh.vertices[i].x, float(heartVertices[i][0])) << name << " " << i;
            EXPECT_EQ(mesh.vertices[i].y, float(heartVertices[i][1])) << name << " " << i;
            EXPECT_EQ(mesh.vertices[i].z, float(heartVertices[i][2])) << name << " " << i;
        }
        // Comparing bytes covers the whole Face, not just its three vertex indices.
        for (uint32_t i = 0; i < heartFaceCount; ++i)
            EXPECT_EQ(std::memcmp(&mesh.faces[i], &heartFaces[i], sizeof(Face)), 0) << name << " " << i;
    }
}
