// Normalisation, face and vertex normals and the edge list: the worked examples,
// the zero normal for degenerate faces and unused vertices, and the one-pass
// routines against a plain per-vertex / per-edge search over all faces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "sources/builtin.h"
#include "support/mesh.h"

namespace {
void setMesh(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) { support::loadMesh(vertices, faces); }

bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

bool isZero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// The plain forms: every vertex scans every face, every edge searches the list.
std::vector<Vec3> referenceVertexNormals()
{
    std::vector<Vec3> out(mesh.vertexCount);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        Vec3 sum{0, 0, 0};
        int k = 0;
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face& face = mesh.faces[f];
            if (face.a == v || face.b == v || face.c == v) {
                sum = Vec3{sum.x + mesh.faceNormals[f].x, sum.y + mesh.faceNormals[f].y,
                           sum.z + mesh.faceNormals[f].z};
                ++k;
            }
        }
        Vec3 n{0, 0, 0};
        if (k > 0) {
            n = Vec3{sum.x / float(k), sum.y / float(k), sum.z / float(k)};
            const float r = 1.0f / std::sqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
            n = Vec3{n.x * r, n.y * r, n.z * r};
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
                n = Vec3{0, 0, 0};
        }
        out[v] = n;
    }
    return out;
}

std::vector<Edge> referenceEdges()
{
    std::vector<Edge> list;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        const Edge edges[3] = {{face.a, face.b}, {face.b, face.c}, {face.c, face.a}};
        for (const Edge& e : edges) {
            bool present = false;
            for (const Edge& l : list)
                present = present || (l.a == e.a && l.b == e.b) || (l.a == e.b && l.b == e.a);
            if (!present)
                list.push_back(e);
        }
    }
    return list;
}

// Corners of a unit cube and 12 triangles; each face's diagonal runs from its
// first to its third corner.
const std::vector<Vec3> cubeVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const std::vector<Face> cubeFaces = {{0, 1, 2}, {2, 3, 0}, {4, 6, 5}, {6, 4, 7}, {0, 4, 5}, {5, 1, 0},
                                     {1, 5, 6}, {6, 2, 1}, {2, 6, 7}, {7, 3, 2}, {3, 7, 4}, {4, 0, 3}};

class NormalsTest : public ::testing::Test {
protected:
    void TearDown() override { support::emptyStore(); }
};
}  // namespace

TEST_F(NormalsTest, BoundingBoxIsCentredAndScaledByLargestHalfExtent)
{
    std::vector<Vec3> p = {{0, 0, 0}, {4, 2, 1}, {1, 0.5f, 0.25f}};
    normalizeObject(p.data(), p.size());
    EXPECT_TRUE(sameBits(p[0], Vec3{-1, -0.5f, -0.25f}));
    EXPECT_TRUE(sameBits(p[1], Vec3{1, 0.5f, 0.25f}));
    EXPECT_TRUE(sameBits(p[2], Vec3{-0.5f, -0.25f, -0.125f}));
}

TEST_F(NormalsTest, FewerThanTwoDistinctPointsAreCentredNotScaled)
{
    std::vector<Vec3> one = {{3, -7, 2}};
    normalizeObject(one.data(), one.size());
    EXPECT_TRUE(sameBits(one[0], Vec3{0, 0, 0}));

    std::vector<Vec3> same = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    normalizeObject(same.data(), same.size());
    for (const Vec3& v : same)
        EXPECT_TRUE(sameBits(v, Vec3{0, 0, 0}));

    normalizeObject(nullptr, 0);  // nothing to read
}

TEST_F(NormalsTest, CubeHasEighteenEdgesWhateverTheWinding)
{
    for (bool flipHalf : {false, true}) {
        std::vector<Face> faces = cubeFaces;
        if (flipHalf)
            for (size_t i = 0; i < faces.size(); i += 2)
                std::swap(faces[i].b, faces[i].c);
        setMesh(cubeVertices, faces);
        refreshDerived();
        ASSERT_EQ(mesh.edgeCount, 18u) << "flipped: " << flipHalf;
        std::set<std::pair<int, int>> seen;
        for (uint32_t i = 0; i < mesh.edgeCount; ++i)
            seen.insert({std::min(mesh.edges[i].a, mesh.edges[i].b), std::max(mesh.edges[i].a, mesh.edges[i].b)});
        const std::set<std::pair<int, int>> expected = {
            {0, 1}, {1, 2}, {2, 3}, {0, 3}, {4, 5}, {5, 6}, {6, 7}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
            {0, 2}, {4, 6}, {0, 5}, {1, 6}, {2, 7}, {3, 4}};
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(NormalsTest, EdgesKeepFirstOrientationAndOrder)
{
    // (0,1) (1,2) (2,0) from the first face; the second adds (2,3) and (3,0) and
    // meets (0,2) as the existing (2,0).
    setMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_EQ(buildEdgeList(), 5u);
    const Edge expected[5] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(mesh.edges[i].a, expected[i].a) << i;
        EXPECT_EQ(mesh.edges[i].b, expected[i].b) << i;
    }
}

TEST_F(NormalsTest, DegenerateFacesAndUnusedVerticesGetTheZeroNormal)
{
    struct Case {
        const char* name;
        std::vector<Vec3> vertices;
    };
    const Case cases[] = {
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {9, 9, 9}}},
        {"coincident", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {9, 9, 9}}},
        {"overflowing", {{-3e38f, 0, 0}, {3e38f, 0, 0}, {0, 3e38f, 0}, {9, 9, 9}}},
    };
    for (const Case& c : cases) {
        setMesh(c.vertices, {{0, 1, 2}});
        computeFaceNormals();
        computeVertexNormals();
        EXPECT_TRUE(isZero(mesh.faceNormals[0])) << c.name;
        for (int v = 0; v < 4; ++v)
            EXPECT_TRUE(isZero(mesh.vertexNormals[v])) << c.name << " vertex " << v;
    }
}

TEST_F(NormalsTest, OppositeWindingsAverageBeforeNormalising)
{
    // Faces 0 and 1 share vertices 0 and 1 with opposite windings in one plane:
    // their normals cancel. Face 2 stands at right angles on edge 0-2.
    setMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}},
            {{0, 1, 2}, {1, 0, 4}, {0, 3, 2}});
    refreshDerived();
    EXPECT_TRUE(isZero(mesh.vertexNormals[1]));
    // Vertex 2: faces 0 (0,0,1) and 2 (-1,0,0): the mean (-0.5, 0, 0.5) normalised.
    EXPECT_FLOAT_EQ(mesh.vertexNormals[2].x, -0.70710677f);
    EXPECT_FLOAT_EQ(mesh.vertexNormals[2].y, 0.0f);
    EXPECT_FLOAT_EQ(mesh.vertexNormals[2].z, 0.70710677f);
}

TEST_F(NormalsTest, OnePassMatchesPlainSearchBitForBit)
{
    // Shared, repeated and unused vertices, faces with a corner twice, both
    // orientations of many edges.
    std::mt19937 random(12345);
    std::vector<Vec3> vertices(300);
    for (Vec3& v : vertices)
        v = Vec3{float(random() % 2001) / 1000 - 1, float(random() % 2001) / 1000 - 1,
                 float(random() % 2001) / 1000 - 1};
    std::vector<Face> faces(2000);
    for (Face& f : faces) {
        f = Face{uint16_t(random() % 250), uint16_t(random() % 250), uint16_t(random() % 250)};
        if (random() % 10 == 0)
            f.c = f.a;
    }
    setMesh(vertices, faces);
    refreshDerived();

    const std::vector<Vec3> normals = referenceVertexNormals();
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        ASSERT_TRUE(sameBits(mesh.vertexNormals[v], normals[v])) << "vertex " << v;
    for (uint32_t v = 250; v < mesh.vertexCount; ++v)
        ASSERT_TRUE(isZero(mesh.vertexNormals[v])) << "unused vertex " << v;

    const std::vector<Edge> edges = referenceEdges();
    ASSERT_EQ(mesh.edgeCount, edges.size());
    for (size_t i = 0; i < edges.size(); ++i) {
        ASSERT_EQ(mesh.edges[i].a, edges[i].a) << "edge " << i;
        ASSERT_EQ(mesh.edges[i].b, edges[i].b) << "edge " << i;
    }
}

TEST_F(NormalsTest, SecondRefreshChangesVerticesOnlyByRounding)
{
    loadHeart();
    refreshDerived();
    const std::vector<Vec3> first(mesh.vertices, mesh.vertices + mesh.vertexCount);
    const std::vector<Edge> edges(mesh.edges, mesh.edges + mesh.edgeCount);
    refreshDerived();
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        EXPECT_NEAR(mesh.vertices[i].x, first[i].x, 1.0 / (1 << 22)) << i;
        EXPECT_NEAR(mesh.vertices[i].y, first[i].y, 1.0 / (1 << 22)) << i;
        EXPECT_NEAR(mesh.vertices[i].z, first[i].z, 1.0 / (1 << 22)) << i;
    }
    ASSERT_EQ(mesh.edgeCount, edges.size());
    EXPECT_EQ(std::memcmp(mesh.edges, edges.data(), edges.size() * sizeof(Edge)), 0);
}
