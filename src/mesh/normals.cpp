// Normalisation, normals and the edge list of the current mesh. Vertex normals
// and edges take one pass over the faces (a use count per vertex, a hash of
// edges) and give the same arrays, in the same order and with the same float
// sums, as comparing every vertex or edge with every face. Owns only scratch
// tables kept between calls; writes the mesh's vertices and derived arrays.
#include "mesh/normals.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/model.h"
#include "mesh/tex_coords.h"

namespace {
// Kept between calls so that a refresh allocates only when a mesh grows.
struct Scratch {
    std::vector<uint32_t> faceUses;    // faces using each vertex
    // Open-addressing sets of edge keys, of 16-bit and of 32-bit halves.
    std::vector<uint32_t> edgeTable16;
    std::vector<uint64_t> edgeTable32;
};
Scratch scratch;

constexpr Vec3 zeroNormal{0.0f, 0.0f, 0.0f};

bool finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Normalised, or the zero vector when the length is zero or not finite.
Vec3 unitOrZero(Vec3 v)
{
    vec3Normalize(v);
    return finite(v) ? v : zeroNormal;
}

}  // namespace

Normalisation normalizeObject(Vec3* points, size_t count)
{
    Normalisation done;
    if (count == 0)
        return done;
    float m = 0.0f;  // largest shifted coordinate over all three axes
    // Each axis through a member pointer: a Vec3 is three separate floats, not an
    // array, so indexing past x would be undefined.
    for (float Vec3::*axis : {&Vec3::x, &Vec3::y, &Vec3::z}) {
        float lo = points[0].*axis, hi = lo;
        for (size_t i = 1; i < count; ++i) {
            const float c = points[i].*axis;
            lo = c < lo ? c : lo;
            hi = c > hi ? c : hi;
        }
        float centre = (hi + lo) / 2;
        if (!std::isfinite(centre))  // the sum overflowed; halves first cannot
            centre = hi / 2 + lo / 2;
        done.centre.*axis = centre;
        for (size_t i = 0; i < count; ++i) {
            float& c = points[i].*axis;
            c = c - centre;
            m = c > m ? c : m;
        }
    }
    // m is 0 for fewer than two distinct points: there is no size to scale to.
    const float r = 1.0f / m;
    if (!(m > 0.0f) || !std::isfinite(r))
        return done;
    for (size_t i = 0; i < count; ++i) {
        points[i].x *= r;
        points[i].y *= r;
        points[i].z *= r;
    }
    done.multiplier = r;
    return done;
}

void computeFaceNormals()
{
    const uint32_t vertexCount = mesh.vertexCount;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        if (face.a >= vertexCount || face.b >= vertexCount || face.c >= vertexCount) {
            mesh.faceNormals[f] = zeroNormal;
            continue;
        }
        const Vec3& p0 = mesh.vertices[face.a];
        const Vec3& p1 = mesh.vertices[face.b];
        const Vec3& p2 = mesh.vertices[face.c];
        mesh.faceNormals[f] = unitOrZero(vec3Cross(vec3Sub(p1, p0), vec3Sub(p2, p1)));
    }
}

void computeVertexNormals()
{
    const uint32_t vertexCount = mesh.vertexCount;
    std::vector<uint32_t>& uses = scratch.faceUses;
    uses.assign(vertexCount, 0);
    Vec3* sums = mesh.vertexNormals;
    for (uint32_t v = 0; v < vertexCount; ++v)
        sums[v] = zeroNormal;

    // Each vertex receives its faces' normals in face order, as a per-vertex
    // scan of all faces would add them; a face counts once per distinct corner.
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        const Vec3 n = mesh.faceNormals[f];
        const uint32_t corners[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = corners[k];
            if (v >= vertexCount || (k >= 1 && v == corners[0]) || (k == 2 && v == corners[1]))
                continue;
            sums[v].x = sums[v].x + n.x;
            sums[v].y = sums[v].y + n.y;
            sums[v].z = sums[v].z + n.z;
            ++uses[v];
        }
    }

    for (uint32_t v = 0; v < vertexCount; ++v) {
        if (uses[v] == 0) {
            sums[v] = zeroNormal;
            continue;
        }
        const float k = float(uses[v]);
        sums[v] = unitOrZero(Vec3{sums[v].x / k, sums[v].y / k, sums[v].z / k});
    }
}

namespace {
// Shift to the power of two holding at least twice the possible edges: a half
// full table keeps probe runs short.
int tableBits(uint32_t faceCount)
{
    int bits = 6;
    while ((uint64_t(1) << bits) < uint64_t(faceCount) * 6)
        ++bits;
    return bits;
}

// An undirected edge as one key, the larger index in the high half: 16-bit
// halves while every index fits (half the table, the size of most meshes), 32-bit
// ones beyond. A key whose high half is below its low half never occurs, so
// one of those marks an empty slot.
template <typename Key>
struct EdgeKeys;

template <>
struct EdgeKeys<uint32_t> {
    static constexpr uint32_t empty = 0x0000FFFFu;
    static uint32_t of(uint32_t a, uint32_t b) { return a < b ? (b << 16 | a) : (a << 16 | b); }
    static uint32_t slot(uint32_t key, int bits) { return (key * 0x9E3779B1u) >> (32 - bits); }
};

template <>
struct EdgeKeys<uint64_t> {
    static constexpr uint64_t empty = 0x00000000FFFFFFFFu;
    static uint64_t of(uint32_t a, uint32_t b) { return a < b ? (uint64_t(b) << 32 | a) : (uint64_t(a) << 32 | b); }
    static uint32_t slot(uint64_t key, int bits) { return uint32_t((key * 0x9E3779B97F4A7C15u) >> (64 - bits)); }
};

// Each edge once, in the order the faces first name it.
template <typename Key>
uint32_t collectEdges(std::vector<Key>& table)
{
    using Keys = EdgeKeys<Key>;
    const int bits = tableBits(mesh.faceCount);
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    table.assign(size_t(1) << bits, Keys::empty);
    uint32_t count = 0;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        const uint32_t ends[3][2] = {{face.a, face.b}, {face.b, face.c}, {face.c, face.a}};
        for (const auto& e : ends) {
            const Key key = Keys::of(e[0], e[1]);
            uint32_t slot = Keys::slot(key, bits);
            while (table[slot] != Keys::empty && table[slot] != key)
                slot = (slot + 1) & mask;
            if (table[slot] == key)
                continue;
            if (count >= mesh.edgeCapacity)  // cannot happen: 3 per face fit
                return count;
            table[slot] = key;
            mesh.edges[count++] = Edge{e[0], e[1]};
        }
    }
    return count;
}
}  // namespace

uint32_t buildEdgeList()
{
    // A store put back from an exact-size copy may have room for fewer.
    ensureEdgeCapacity();
    // Every index a face may name, whether or not a vertex has it.
    uint32_t largest = 0;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        largest = std::max({largest, face.a, face.b, face.c});
    }
    return largest < 0xFFFFu ? collectEdges(scratch.edgeTable16) : collectEdges(scratch.edgeTable32);
}

void refreshDerived()
{
    const Normalisation done = normalizeObject(mesh.vertices, mesh.vertexCount);
    composeNormalisation(done.centre, done.multiplier);
    computeFaceNormals();
    computeVertexNormals();
    projectTexCoords();
    mesh.edgeCount = buildEdgeList();
}
