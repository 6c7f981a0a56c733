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
#include "support/mesh_reference.h"
#include "mesh/tex_coords.h"

namespace {
// The routines under test that take no arguments, such as refreshDerived and buildEdgeList, work
// on the global mesh. This fills it, and the derived arrays still need a separate call afterwards.
void setMesh(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) { support::loadMesh(vertices, faces); }

// Stricter than ==: -0 and +0 differ, and two NaNs of the same pattern match.
bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

// Comparison by value: -0 passes as zero, and a NaN component fails, so a normal left as NaN by a
// division by zero is caught.
bool isZero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// The plain references: every vertex scans every face, every edge searches the list.
std::vector<Vec3> referenceVertexNormals()
{
    // Reads mesh.faceNormals, so the face normals must have been computed before this is called.
    // It checks the averaging, not the face normals themselves.
    std::vector<Vec3> out(mesh.vertexCount);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        Vec3 sum{0, 0, 0};
        int k = 0;
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face& face = mesh.faces[f];
            // One test for the three corners, so a face that names the vertex twice still adds its
            // normal once and counts once in k.
            if (face.a == v || face.b == v || face.c == v) {
                // Summed in ascending face order. Float addition depends on order, and the result
                // is compared bit for bit.
                sum = Vec3{sum.x + mesh.faceNormals[f].x, sum.y + mesh.faceNormals[f].y,
                           sum.z + mesh.faceNormals[f].z};
                ++k;
            }
        }
        Vec3 n{0, 0, 0};
        if (k > 0) {
            // Mean first, then normalise. Scaling the sum directly could round differently in the
            // last bits.
            n = Vec3{sum.x / float(k), sum.y / float(k), sum.z / float(k)};
            const float r = 1.0f / std::sqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
            n = Vec3{n.x * r, n.y * r, n.z * r};
            // When the normals cancel, the length is 0, r is infinite and 0 times infinity is NaN.
            // Such a vertex gets the zero normal.
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
                n = Vec3{0, 0, 0};
        }
        out[v] = n;
    }
    return out;
}

// An edge is undirected for the search but stored as first met. The list grows inside the loop
// over a face's own edges, so a face (a, b, a) gives (a, b), drops (b, a) as present and adds (a,
// a) as an edge of its own.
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
// Consecutive pairs of triangles form one side of the cube and share its diagonal. Twelve
// triangles have 36 sides, each shared by two, which leaves 18 edges: 12 of the cube and 6
// diagonals.
const std::vector<Face> cubeFaces = {{0, 1, 2}, {2, 3, 0}, {4, 6, 5}, {6, 4, 7}, {0, 4, 5}, {5, 1, 0},
                                     {1, 5, 6}, {6, 2, 1}, {2, 6, 7}, {7, 3, 2}, {3, 7, 4}, {4, 0, 3}};

class NormalsTest : public ::testing::Test {
protected:
    // The mesh is global and outlives the fixture, so it is emptied after each test to keep one
    // test's faces out of the next.
    void TearDown() override { support::emptyStore(); }
};
}  // namespace

TEST_F(NormalsTest, BoundingBoxIsCentredAndScaledByLargestHalfExtent)
{
    // The box is 4 by 2 by 1, its centre (2, 1, 0.5) and its largest half extent 2. The third
    // point becomes ((1 - 2) / 2, (0.5 - 1) / 2, (0.25 - 0.5) / 2) = (-0.5, -0.25, -0.125). These
    // values are exact in binary, so bits can be compared.
    std::vector<Vec3> p = {{0, 0, 0}, {4, 2, 1}, {1, 0.5f, 0.25f}};
    normalizeObject(p.data(), p.size());
    EXPECT_TRUE(sameBits(p[0], Vec3{-1, -0.5f, -0.25f}));
    EXPECT_TRUE(sameBits(p[1], Vec3{1, 0.5f, 0.25f}));
    EXPECT_TRUE(sameBits(p[2], Vec3{-0.5f, -0.25f, -0.125f}));
}

TEST_F(NormalsTest, FewerThanTwoDistinctPointsAreCentredNotScaled)
{
    // A single point is its own centre and the half extent is 0. Dividing by that would give NaN,
    // so only the shift may be applied.
    std::vector<Vec3> one = {{3, -7, 2}};
    normalizeObject(one.data(), one.size());
    EXPECT_TRUE(sameBits(one[0], Vec3{0, 0, 0}));

    std::vector<Vec3> same = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    normalizeObject(same.data(), same.size());
    for (const Vec3& v : same)
        EXPECT_TRUE(sameBits(v, Vec3{0, 0, 0}));

    // A count of 0 comes with a null pointer, which must not be dereferenced.
    normalizeObject(nullptr, 0);  // nothing to read
}

TEST_F(NormalsTest, CubeHasEighteenEdgesWhateverTheWinding)
{
    for (bool flipHalf : {false, true}) {
        std::vector<Face> faces = cubeFaces;
        // Swapping b and c in the even faces turns one triangle of each side's pair, so the shared
        // diagonal is now met in the same direction by both. An edge search that expected opposite
        // directions would count it twice.
        if (flipHalf)
            for (size_t i = 0; i < faces.size(); i += 2)
                std::swap(faces[i].b, faces[i].c);
        setMesh(cubeVertices, faces);
        refreshDerived();
        ASSERT_EQ(mesh.edgeCount, 18u) << "flipped: " << flipHalf;
        // Ends are sorted before insertion, so the set ignores orientation. With the count already
        // known to be 18, a set of 18 pairs also proves that the list holds no duplicate.
        std::set<std::pair<int, int>> seen;
        for (uint32_t i = 0; i < mesh.edgeCount; ++i)
            seen.insert({std::min(mesh.edges[i].a, mesh.edges[i].b), std::max(mesh.edges[i].a, mesh.edges[i].b)});
        // The first twelve pairs are the cube's own edges, the last six the diagonals of its
        // sides.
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
    // Called on its own, without refreshDerived: the list depends on the face indices alone. The
    // return value is the edge count.
    ASSERT_EQ(buildEdgeList(), 5u);
    const Edge expected[5] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(mesh.edges[i].a, expected[i].a) << i;
        EXPECT_EQ(mesh.edges[i].b, expected[i].b) << i;
    }
}

// Indices past 16 bits: the same first-seen order, and two edges whose ends
// agree in their low 16 bits stay two edges.
TEST_F(NormalsTest, EdgesOfIndicesPastSixteenBits)
{
    // Large enough for index 131072. The coordinates can all be zero because edges come from
    // indices only.
    std::vector<Vec3> v(140000, Vec3{0, 0, 0});
    setMesh(v, {{0, 65536, 70000}, {65536, 0, 131072}, {1, 65537, 70000}});
    // Three faces give nine sides, and (65536, 0) repeats (0, 65536), which leaves eight. Keys cut
    // to 16 bits would turn 65536 and 131072 into 0 and 65537 into 1, and merge the list down to
    // four.
    ASSERT_EQ(buildEdgeList(), 8u);
    const Edge expected[8] = {{0, 65536},      {65536, 70000}, {70000, 0},     {0, 131072},
                              {131072, 65536}, {1, 65537},     {65537, 70000}, {70000, 1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(mesh.edges[i].a, expected[i].a) << i;
        EXPECT_EQ(mesh.edges[i].b, expected[i].b) << i;
    }
}

TEST_F(NormalsTest, DegenerateFacesAndUnusedVerticesGetTheZeroNormal)
{
    // Each case has one face on vertices 0 to 2, and vertex 3 belongs to no face. In the last case
    // 3e38 - (-3e38) exceeds the float range and becomes infinite.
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
        // The two steps are called directly because refreshDerived would first rescale the
        // vertices, and the normals would no longer come from these raw coordinates. Face normals
        // go first, since the vertex normals are averaged from them.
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
    // Refreshing also centres and scales the vertices, but by one factor for the three axes, so
    // the directions worked out from the raw coordinates still hold.
    refreshDerived();
    EXPECT_TRUE(isZero(mesh.vertexNormals[1]));
    // Vertex 2: faces 0 (0,0,1) and 2 (-1,0,0): the mean (-0.5, 0, 0.5) normalised.
    EXPECT_FLOAT_EQ(mesh.vertexNormals[2].x, -0.70710677f);
    // The mean has length sqrt(0.25 + 0.25) = 0.7071, and 0.5 / 0.7071 gives 0.7071 again.
    EXPECT_FLOAT_EQ(mesh.vertexNormals[2].y, 0.0f);
    EXPECT_FLOAT_EQ(mesh.vertexNormals[2].z, 0.70710677f);
}

TEST_F(NormalsTest, OnePassMatchesPlainSearchBitForBit)
{
    // Shared, repeated and unused vertices, faces with a corner twice, both
    // orientations of many edges.
    std::mt19937 random(12345);
    // Faces draw their corners from 0 to 249 only, so vertices 250 to 299 stay unused and must end
    // with the zero normal.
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
    // Must run before the references, which read the face normals and faces from the refreshed
    // mesh.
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
    // Copies, because the second refresh overwrites the mesh's arrays in place.
    const std::vector<Vec3> first(mesh.vertices, mesh.vertices + mesh.vertexCount);
    const std::vector<Edge> edges(mesh.edges, mesh.edges + mesh.edgeCount);
    refreshDerived();
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        // The input is already centred with half extent 1, so the second pass may only round.
        // 2^-22 is two float steps just above 1.
        EXPECT_NEAR(mesh.vertices[i].x, first[i].x, 1.0 / (1 << 22)) << i;
        EXPECT_NEAR(mesh.vertices[i].y, first[i].y, 1.0 / (1 << 22)) << i;
        EXPECT_NEAR(mesh.vertices[i].z, first[i].z, 1.0 / (1 << 22)) << i;
    }
    ASSERT_EQ(mesh.edgeCount, edges.size());
    // Positions have moved by rounding, but edges follow from the unchanged faces, so they must
    // agree byte for byte.
    EXPECT_EQ(std::memcmp(mesh.edges, edges.data(), edges.size() * sizeof(Edge)), 0);
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

using RefreshDerived = MeshAreaTest;

TEST_F(RefreshDerived, MatchesThePlainConstructionOnRandomMeshes)
{
    Random rnd(7001);
    for (int trial = 0; trial < 40; ++trial) {
        // At least three vertices, because the faces (0, 1, 2) and (2, 1, 0) are appended below.
        const int n = rnd.integer(3, 120);
        std::vector<Vec3> v;
        // Shifted, stretched boxes; some vertices shared, some unused.
        const Vec3 shift = rnd.point(50), stretch{rnd.uniform(0.01f, 9), rnd.uniform(0.01f, 9), rnd.uniform(0.01f, 9)};
        for (int i = 0; i < n; ++i) {
            const Vec3 p = rnd.point(1);
            v.push_back(Vec3{shift.x + stretch.x * p.x, shift.y + stretch.y * p.y, shift.z + stretch.z * p.z});
        }
        std::vector<Face> faces = randomFaces(rnd, n, rnd.integer(1, 3 * n));
        // Opposite windings of one triangle: the mean is the zero vector.
        faces.push_back({0, 1, 2});
        faces.push_back({2, 1, 0});
        // Set before refreshDerived, which fills the texture coordinates too. Forty trials visit
        // each of the modes 0 to 3 ten times.
        mesh.texProjection = uint8_t(trial % 4);
        loadMesh(v, faces);
        refreshDerived();

        // The references are chained like the real steps: normalised vertices give the face
        // normals, and those give the vertex normals. A fault in an early step therefore shows in
        // the later comparisons as well.
        std::vector<Vec3> want = v;
        reference::normalizeObject(want);
        expectSameVertices(want, mesh.vertices, mesh.vertexCount, "normalised vertex");
        const std::vector<Vec3> fn = reference::faceNormals(want, faces);
        expectSameVertices(fn, mesh.faceNormals, mesh.faceCount, "face normal");
        expectSameVertices(reference::vertexNormals(v.size(), faces, fn), mesh.vertexNormals, mesh.vertexCount,
                           "vertex normal");
        const std::vector<Edge> edges = reference::edgeList(faces);
        ASSERT_EQ(edges.size(), mesh.edgeCount);
        for (size_t e = 0; e < edges.size(); ++e)
            ASSERT_TRUE(edges[e].a == mesh.edges[e].a && edges[e].b == mesh.edges[e].b) << "edge " << e;
        for (size_t i = 0; i < want.size(); ++i) {
            const TexCoord t = reference::texCoord(want[i], trial % 4);
            // Compared with ==, so a zero of either sign passes and a NaN fails.
            ASSERT_TRUE(t.u == mesh.texCoords[i].u && t.v == mesh.texCoords[i].v)
                << "mode " << trial % 4 << " vertex " << i << " want " << t.u << "," << t.v << " got "
                << mesh.texCoords[i].u << "," << mesh.texCoords[i].v;
        }
    }
}

TEST_F(RefreshDerived, NormalisationWorkedExamples)
{
    // A box 0..4 by 0..2 by 0..1; and one whose largest extent is along z and
    // whose centre is negative.
    struct Case {
        std::vector<Vec3> in, out;
    };
    // In the second case the centre is (-8, -2, -4) and the half extents are 2, 1 and 4. Dividing
    // by 4 puts the first corner at (-2 / 4, -1 / 4, -4 / 4) = (-0.5, -0.25, -1).
    const Case cases[] = {
        {{{0, 0, 0}, {4, 2, 1}, {1, 1, 0.5f}}, {{-1, -0.5f, -0.25f}, {1, 0.5f, 0.25f}, {-0.5f, 0, 0}}},
        {{{-10, -3, -8}, {-6, -1, 0}}, {{-0.5f, -0.25f, -1}, {0.5f, 0.25f, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<Vec3> p = c.in;
        normalizeObject(p.data(), p.size());
        expectSameVertices(c.out, p.data(), p.size(), "normalised");
    }
}

TEST_F(RefreshDerived, CubeHasEighteenEdgesInFirstSeenOrder)
{
    const std::vector<Vec3> cube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Mixed windings; the first face (0,1,2) gives (0,1), (1,2), (2,0).
    const std::vector<Face> faces = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {6, 7, 4}, {0, 1, 5}, {5, 4, 0},
                                     {1, 2, 6}, {6, 5, 1}, {2, 3, 7}, {3, 7, 2}, {3, 0, 4}, {4, 7, 3}};
    loadMesh(cube, faces);
    refreshDerived();
    ASSERT_EQ(mesh.edgeCount, 18u);
    // The second face (0, 2, 3) meets (0, 2) as the stored (2, 0), so the fourth entry is its next
    // side, (2, 3).
    const Edge first[4] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}};
    for (int e = 0; e < 4; ++e)
        EXPECT_TRUE(mesh.edges[e].a == first[e].a && mesh.edges[e].b == first[e].b) << e;
}


}  // namespace
