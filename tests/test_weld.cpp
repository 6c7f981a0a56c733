// Welding of near vertices and removal of unused vertices on the mesh store:
// the nearness bounds, chains, faces with welded corners, meshes left alone,
// and the fast routines against the plain every-pair references on random meshes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/weld.h"
#include "support/mesh.h"
#include "weld_reference.h"
#include "support/mesh_reference.h"

namespace {

struct TestMesh {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

void load(const TestMesh& m) { support::loadMesh(m.vertices, m.faces); }

TestMesh stored(uint16_t vertexCount)
{
    return TestMesh{std::vector<Vec3>(mesh.vertices, mesh.vertices + vertexCount),
                    std::vector<Face>(mesh.faces, mesh.faces + mesh.faceCount)};
}

TestMesh weldLoaded(const TestMesh& m, float t)
{
    load(m);
    weldVertices(t);
    return stored(mesh.vertexCount);
}

// Bit-for-bit, so NaN positions and signed zeros compare too.
bool sameBits(const std::vector<Vec3>& a, const std::vector<Vec3>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0);
}

bool sameFaces(const std::vector<Face>& a, const std::vector<Face>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Face)) == 0);
}

std::string describe(const std::vector<Face>& faces)
{
    std::string s;
    for (const Face& f : faces)
        s += "(" + std::to_string(f.a) + " " + std::to_string(f.b) + " " + std::to_string(f.c) + ") ";
    return s;
}

const float notANumber = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Two vertices, the earlier one offset from the later one; one face uses both
// and a third, distant vertex.
TEST(WeldVertices, NearnessBounds)
{
    const float t9 = std::bit_cast<float>(0x3A6BEDFAu);  // the tea set's 0.0009
    struct Case {
        const char* name;
        Vec3 earlier, later;
        float t;
        bool welded;
    } cases[] = {
        {"exactly t above in x", {0.75f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.25f, true},
        {"exactly t below in x", {0.25f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.25f, false},
        {"exactly t above in y", {0.5f, 0.75f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.25f, true},
        {"exactly t below in y", {0.5f, 0.25f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.25f, false},
        {"exactly t above in z", {0.5f, 0.5f, 0.75f}, {0.5f, 0.5f, 0.5f}, 0.25f, true},
        {"exactly t below in z", {0.5f, 0.5f, 0.25f}, {0.5f, 0.5f, 0.5f}, 0.25f, false},
        {"t above in all three", {0.75f, 0.75f, 0.75f}, {0.5f, 0.5f, 0.5f}, 0.25f, true},
        {"just beyond t above", {std::nextafter(0.75f, 1.0f), 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.25f, false},
        {"just inside t below", {std::nextafter(0.25f, 1.0f), 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.25f, true},
        {"tea-set t above zero", {t9, 0, 0}, {0, 0, 0}, t9, true},
        {"tea-set t below zero", {-t9, 0, 0}, {0, 0, 0}, t9, false},
        {"same point", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, t9, true},
        {"same point, tolerance 0", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, 0.0f, false},
        {"same point, NaN tolerance", {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, notANumber, false},
        {"NaN in the earlier", {notANumber, 0, 0}, {0, 0, 0}, t9, false},
        {"NaN in the later", {0, 0, 0}, {0, notANumber, 0}, t9, false},
        {"far apart", {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, 0.25f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestMesh m{{c.earlier, c.later, {9, 9, 9}}, {{0, 1, 2}}};
        const TestMesh w = weldLoaded(m, c.t);
        if (c.welded) {
            ASSERT_EQ(w.vertices.size(), 2u);
            EXPECT_TRUE(sameBits(w.vertices, {c.later, {9, 9, 9}}));  // the later one survives, unmoved
            EXPECT_TRUE(sameFaces(w.faces, {{0, 0, 1}})) << describe(w.faces);
        } else {
            ASSERT_EQ(w.vertices.size(), 3u);
            EXPECT_TRUE(sameBits(w.vertices, m.vertices));
            EXPECT_TRUE(sameFaces(w.faces, m.faces)) << describe(w.faces);
        }
    }
}

// Tolerance 0.25 along x; vertex 3 is far from the others. Survivors and faces
// worked out by hand.
TEST(WeldVertices, ChainsAndMergedVertices)
{
    struct Case {
        const char* name;
        std::vector<float> x;
        std::vector<float> survivingX;
        std::vector<Face> faces;
    } cases[] = {
        // 0.6 t steps: 0 goes into 1, 1 into 2; 2 survives 1.2 t from 0.
        {"rising chain", {0.0f, 0.15f, 0.3f, 5.0f}, {0.3f, 5.0f}, {{0, 1, 0}, {0, 1, 0}}},
        {"falling chain", {0.3f, 0.15f, 0.0f, 5.0f}, {0.0f, 5.0f}, {{0, 1, 0}, {0, 1, 0}}},
        // 0 and 1 are not near each other; 2 absorbs both.
        {"two into one", {0.0f, 0.3f, 0.15f, 5.0f}, {0.15f, 5.0f}, {{0, 1, 0}, {0, 1, 0}}},
        // 0 goes into 1 and is then out of reach of 2, although near it; 1 is not near 2.
        {"merged is not taken again", {0.2f, 0.0f, 0.4f, 5.0f}, {0.0f, 0.4f, 5.0f}, {{0, 2, 0}, {1, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMesh m;
        for (float x : c.x)
            m.vertices.push_back({x, 1, 1});
        m.faces = {{0, 3, 1}, {2, 3, 0}};
        const TestMesh w = weldLoaded(m, 0.25f);
        std::vector<Vec3> expected;
        for (float x : c.survivingX)
            expected.push_back({x, 1, 1});
        EXPECT_TRUE(sameBits(w.vertices, expected));
        EXPECT_TRUE(sameFaces(w.faces, c.faces)) << describe(w.faces);
    }
}

TEST(WeldVertices, FacesWithWeldedCornersStay)
{
    // Face 0 loses one corner, face 1 all three; no face is removed.
    const TestMesh m{{{0, 0, 0}, {0.001f, 0, 0}, {1, 0, 0}, {0, 0.001f, 0}, {0.001f, 0.001f, 0}, {0, 1, 0}},
                     {{0, 1, 2}, {1, 3, 4}, {2, 5, 0}}};
    const TestMesh w = weldLoaded(m, 0.01f);
    EXPECT_EQ(mesh.faceCount, 3);
    EXPECT_TRUE(sameBits(w.vertices, {{1, 0, 0}, {0.001f, 0.001f, 0}, {0, 1, 0}}));
    EXPECT_TRUE(sameFaces(w.faces, {{1, 1, 0}, {1, 1, 1}, {0, 2, 1}})) << describe(w.faces);
}

TEST(WeldVertices, MeshWithoutNearVerticesUnchanged)
{
    TestMesh cube;
    for (int k = 0; k < 8; ++k)
        cube.vertices.push_back({k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f});
    cube.faces = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                  {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    // At t = 2 every earlier corner lies exactly t below a later one on some axis.
    for (float t : {0.009f, 0.0009f, 0.00009f, 2.0f}) {
        const TestMesh w = weldLoaded(cube, t);
        EXPECT_TRUE(sameBits(w.vertices, cube.vertices)) << t;
        EXPECT_TRUE(sameFaces(w.faces, cube.faces)) << t;
    }
    // Beyond 2 each corner absorbs the one before it, and the last takes every face.
    const TestMesh w = weldLoaded(cube, 2.5f);
    EXPECT_TRUE(sameBits(w.vertices, {{1, 1, 1}}));
    EXPECT_TRUE(sameFaces(w.faces, std::vector<Face>(12, Face{0, 0, 0}))) << describe(w.faces);
}

TEST(WeldVertices, EmptyAndFaceless)
{
    const TestMesh none = weldLoaded({}, 0.0009f);
    EXPECT_EQ(mesh.vertexCount, 0);
    EXPECT_TRUE(none.faces.empty());
    const TestMesh faceless = weldLoaded({{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}}, {}}, 0.0009f);
    EXPECT_TRUE(sameBits(faceless.vertices, {{0, 0, 0}, {1, 1, 1}}));
}

// Random meshes against the plain reference: positions on a lattice of quarter
// tolerances so that the bounds are hit exactly, duplicates, NaNs, large
// coordinates where p +- t rounds, and tolerances for every path.
TEST(WeldVertices, MatchesEveryPairReference)
{
    struct Case {
        const char* name;
        float t;
        float step;      // lattice spacing
        int range;       // lattice points per axis
        float offset;    // added to every coordinate
        int vertexCount;
    } cases[] = {
        {"dense quarter-tolerance lattice", 0.25f, 0.0625f, 12, 0.0f, 1500},
        {"quarter-tolerance lattice", 0.25f, 0.0625f, 60, 0.0f, 1500},
        {"dense tea-set tolerance", 0.0009f, 0.0003f, 10, 0.5f, 1500},
        {"tea-set tolerance", 0.0009f, 0.0003f, 50, 0.5f, 1500},
        {"sparse", 0.0009f, 0.0007f, 60, -0.3f, 1500},
        {"rounded bounds", 0.0009f, 0x1p-13f, 60, 1024.0f, 1500},
        {"large coordinates", 0.0009f, 0.0625f, 8, 1048576.0f, 800},
        {"bounds rounded past t", 0.1f, 0.125f, 30, 1048576.0f, 1500},
        {"tiny tolerance", 1e-30f, 1e-7f, 6, 0.0f, 800},
        {"huge tolerance", 1e37f, 1e36f, 50, 1e38f, 400},
        {"infinite tolerance", std::numeric_limits<float>::infinity(), 1.0f, 5, 0.0f, 300},
        {"negative tolerance", -0.25f, 0.0625f, 8, 0.0f, 300},
    };
    std::mt19937 random(12345);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round) {
            TestMesh m;
            std::uniform_int_distribution<int> lattice(0, c.range - 1);
            std::uniform_int_distribution<int> pick(0, 99);
            for (int v = 0; v < c.vertexCount; ++v) {
                const int kind = pick(random);
                if (kind < 10 && v > 0) {
                    m.vertices.push_back(m.vertices[std::uniform_int_distribution<int>(0, v - 1)(random)]);
                } else {
                    Vec3 p{c.offset + c.step * float(lattice(random)), c.offset + c.step * float(lattice(random)),
                           c.offset + c.step * float(lattice(random))};
                    if (kind == 10)
                        p.y = notANumber;
                    if (kind == 11)
                        p.z = std::numeric_limits<float>::infinity();
                    m.vertices.push_back(p);
                }
            }
            std::uniform_int_distribution<int> corner(0, c.vertexCount - 1);
            for (int f = 0; f < 2 * c.vertexCount; ++f)
                m.faces.push_back({uint16_t(corner(random)), uint16_t(corner(random)), uint16_t(corner(random))});

            TestMesh expected = m;
            reference::weld(expected.vertices, expected.faces, c.t);
            const TestMesh w = weldLoaded(m, c.t);
            ASSERT_TRUE(sameBits(w.vertices, expected.vertices))
                << w.vertices.size() << " survivors, expected " << expected.vertices.size();
            ASSERT_TRUE(sameFaces(w.faces, expected.faces));
        }
    }
}

TEST(RemoveUnusedVertices, Cases)
{
    struct Case {
        const char* name;
        TestMesh before;
        TestMesh after;
    } cases[] = {
        {"every vertex used", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}}},
         {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}}}},
        {"one unused in the middle", {{{0, 0, 0}, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 3}, {3, 2, 0}}},
         {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}}}},
        {"unused at both ends", {{{5, 5, 5}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {6, 6, 6}}, {{3, 1, 2}}},
         {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{2, 0, 1}}}},
        {"no faces", {{{0, 0, 0}, {1, 0, 0}}, {}}, {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.before);
        const uint16_t kept = removeUnusedVertices();
        EXPECT_EQ(mesh.vertexCount, c.before.vertices.size());  // the caller stores the result
        const TestMesh r = stored(kept);
        EXPECT_TRUE(sameBits(r.vertices, c.after.vertices));
        EXPECT_TRUE(sameFaces(r.faces, c.after.faces)) << describe(r.faces);
    }
}

TEST(RemoveUnusedVertices, MatchesPlainReference)
{
    std::mt19937 random(777);
    for (int round = 0; round < 5; ++round) {
        TestMesh m;
        const int vertexCount = 600;
        for (int v = 0; v < vertexCount; ++v)
            m.vertices.push_back({float(v), float(round), 0.5f});
        // Faces use only the vertices of a random subset.
        std::vector<uint16_t> usable;
        for (int v = 0; v < vertexCount; ++v) {
            if (random() % 3 != 0)
                usable.push_back(uint16_t(v));
        }
        std::uniform_int_distribution<size_t> pick(0, usable.size() - 1);
        for (int f = 0; f < 150; ++f)
            m.faces.push_back({usable[pick(random)], usable[pick(random)], usable[pick(random)]});
        TestMesh expected = m;
        reference::removeUnused(expected.vertices, expected.faces);
        load(m);
        const uint16_t kept = removeUnusedVertices();
        const TestMesh r = stored(kept);
        EXPECT_TRUE(sameBits(r.vertices, expected.vertices));
        EXPECT_TRUE(sameFaces(r.faces, expected.faces));
    }
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

using WeldAgainstReference = MeshAreaTest;

// Points placed exactly at p - t and p + t as floats and one step either side,
// chains at 0.6 t, and a far sheet where the rounding of p +- t is coarse.
std::vector<Vec3> weldCloud(Random& rnd, float t, int n, float scale)
{
    std::vector<Vec3> v;
    while (int(v.size()) < n) {
        const Vec3 p = rnd.point(scale);
        v.push_back(p);
        switch (rnd.integer(0, 6)) {
        case 0: v.push_back(Vec3{p.x + t, p.y, p.z}); break;
        case 1: v.push_back(Vec3{p.x - t, p.y, p.z}); break;
        case 2: v.push_back(Vec3{std::nextafter(p.x + t, 1e30f), p.y, p.z}); break;
        case 3: v.push_back(Vec3{p.x, std::nextafter(p.y - t, 1e30f), p.z - t}); break;
        case 4:
            v.push_back(Vec3{p.x + 0.6f * t, p.y, p.z});
            v.push_back(Vec3{p.x + 1.2f * t, p.y, p.z});
            break;
        case 5: v.push_back(p); break;
        default: v.push_back(Vec3{p.x + rnd.uniform(-2 * t, 2 * t), p.y + rnd.uniform(-t, t), p.z}); break;
        }
    }
    v.resize(size_t(n));
    std::shuffle(v.begin(), v.end(), rnd.engine);
    return v;
}

TEST_F(WeldAgainstReference, RandomCloudsAtManyTolerances)
{
    Random rnd(7004);
    struct Setting {
        float tolerance, scale;
    };
    // The tea set's tolerances in the unit cube, a coarse sheet far out where
    // p +- t rounds by more than t, tiny and huge tolerances.
    const Setting settings[] = {{0.009f, 1},    {0.0009f, 1},  {0.00009f, 1}, {0.05f, 1e6f},
                                {0.009f, 1e6f}, {1e-30f, 1e-28f}, {3e37f, 1e38f}, {0.5f, 2}};
    for (const Setting& s : settings) {
        for (int trial = 0; trial < 6; ++trial) {
            const int n = rnd.integer(2, 400);
            std::vector<Vec3> v = weldCloud(rnd, s.tolerance, n, s.scale);
            std::vector<Face> faces = randomFaces(rnd, n, rnd.integer(1, 2 * n));
            loadMesh(v, faces);
            weldVertices(s.tolerance);
            reference::weld(v, faces, s.tolerance);
            expectSameVertices(v, mesh.vertices, mesh.vertexCount, "welded vertex");
            expectSameFaces(faces, mesh.faces, mesh.faceCount, "welded face");
        }
    }
}

TEST_F(WeldAgainstReference, WorkedExamplesAndNonFiniteValues)
{
    const float t = 0.0009f;
    struct Case {
        const char* name;
        std::vector<Vec3> in;
        std::vector<Face> faces;
        std::vector<Vec3> out;
        std::vector<Face> outFaces;
    };
    const float up = 0.5f + t, down = 0.5f - t;
    const Case cases[] = {
        // Earlier vertex exactly t above the later one: welded into it.
        {"q = p + t", {{up, 0, 0}, {0.5f, 0, 0}}, {{0, 1, 0}}, {{0.5f, 0, 0}}, {{0, 0, 0}}},
        // Exactly t below: not near.
        {"q = p - t", {{down, 0, 0}, {0.5f, 0, 0}}, {{0, 1, 1}}, {{down, 0, 0}, {0.5f, 0, 0}}, {{0, 1, 1}}},
        // Chain at 0.6 t: 0 into 1, 1 into 2; 2 survives 1.2 t from 0.
        {"chain",
         {{0, 0, 0}, {0.6f * t, 0, 0}, {1.2f * t, 0, 0}, {1, 1, 1}},
         {{0, 1, 3}, {3, 2, 0}},
         {{1.2f * t, 0, 0}, {1, 1, 1}},
         {{0, 0, 1}, {1, 0, 0}}},
        // A merged vertex is not merged again and cannot absorb: vertex 0 goes
        // to 1; vertex 2 is near 0 only, which is already merged.
        {"merged stays merged",
         {{0, 0, 0}, {0.0005f, 0, 0}, {-0.0008f, 0, 0}},
         {{0, 1, 2}},
         {{0.0005f, 0, 0}, {-0.0008f, 0, 0}},
         {{0, 0, 1}}},
    };
    for (const Case& c : cases) {
        loadMesh(c.in, c.faces);
        weldVertices(t);
        expectSameVertices(c.out, mesh.vertices, mesh.vertexCount, c.name);
        expectSameFaces(c.outFaces, mesh.faces, mesh.faceCount, c.name);
    }
    // Non-finite coordinates and tolerances, against the every-pair reference.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vec3> odd = {{inf, 0, 0}, {inf, 0, 0}, {nan, 0, 0}, {nan, 0, 0}, {0, 0, 0},
                                   {-inf, 1, 1}, {-inf, 1, 1}, {3e38f, 0, 0}, {0, 0, 1e-3f}, {1, 2, 3}};
    const std::vector<Face> oddFaces = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 0, 4}};
    // With 3e38 in the mesh the every-pair path runs; without it the grid does.
    for (float tolerance : {0.0009f, 0.0f, -1.0f, 1.0f, 1e38f, inf, nan}) {
        for (float far : {3e38f, 3.0f}) {
            std::vector<Vec3> v = odd;
            v[7].x = far;
            std::vector<Face> f = oddFaces;
            loadMesh(v, f);
            weldVertices(tolerance);
            reference::weld(v, f, tolerance);
            expectSameVertices(v, mesh.vertices, mesh.vertexCount, "non-finite case");
            expectSameFaces(f, mesh.faces, mesh.faceCount, "non-finite case");
        }
    }
}

TEST_F(WeldAgainstReference, RemoveUnusedOnRandomSubsets)
{
    Random rnd(7005);
    for (int trial = 0; trial < 30; ++trial) {
        const int n = rnd.integer(1, 200);
        std::vector<Vec3> v;
        for (int i = 0; i < n; ++i)
            v.push_back(rnd.point(3));
        // Faces over a random subset only.
        std::vector<Face> faces;
        const int used = rnd.integer(1, n);
        for (int f = 0, count = rnd.integer(1, n); f < count; ++f)
            faces.push_back({uint16_t(rnd.integer(0, n - 1) % used * (n / used)),
                             uint16_t(rnd.integer(0, n - 1) % used * (n / used)), uint16_t(rnd.integer(0, n - 1))});
        loadMesh(v, faces);
        mesh.vertexCount = removeUnusedVertices();
        reference::removeUnused(v, faces);
        expectSameVertices(v, mesh.vertices, mesh.vertexCount, "kept vertex");
        expectSameFaces(faces, mesh.faces, mesh.faceCount, "renumbered face");
    }
}


}  // namespace
