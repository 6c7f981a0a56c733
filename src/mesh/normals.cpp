// Normalisation, normals and the edge list of the current mesh. Vertex normals
// and edges take a few passes over the faces (a use count per vertex, the edges
// of each vertex) and give the same arrays, in the same order and with the same float
// sums, as comparing every vertex or edge with every face. Edges are grouped by
// their smaller end, so finding one looks through the few edges of that end,
// in memory a pass over the faces touches in order. Owns only scratch
// tables kept between calls; writes the mesh's vertices and derived arrays.
#include "mesh/normals.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/tex_coords.h"

namespace {
// Kept between calls so that a refresh allocates only when a mesh grows.
struct Scratch {
    std::vector<uint32_t> faceUses;    // faces using each vertex
    // The edges found so far, grouped by their smaller end: per end where its
    // group begins and its next free place, and the larger end of each edge.
    std::vector<uint32_t> edgeStarts, edgeNext, otherEnds;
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

void normalizeObject(Vec3* points, size_t count)
{
    if (count == 0)
        return;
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
        for (size_t i = 0; i < count; ++i) {
            float& c = points[i].*axis;
            c = c - centre;
            m = c > m ? c : m;
        }
    }
    // m is 0 for fewer than two distinct points: there is no size to scale to.
    const float r = 1.0f / m;
    if (!(m > 0.0f) || !std::isfinite(r))
        return;
    for (size_t i = 0; i < count; ++i) {
        points[i].x *= r;
        points[i].y *= r;
        points[i].z *= r;
    }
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

uint32_t buildEdgeList()
{
    // Any index may stand in a face, whether or not a vertex has it.
    uint32_t ends = mesh.vertexCount;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        ends = std::max({ends, face.a + 1, face.b + 1, face.c + 1});
    }
    const auto smaller = [](uint32_t a, uint32_t b) { return a < b ? a : b; };
    std::vector<uint32_t>& starts = scratch.edgeStarts;
    starts.assign(size_t(ends) + 1, 0);
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        ++starts[smaller(face.a, face.b) + 1];
        ++starts[smaller(face.b, face.c) + 1];
        ++starts[smaller(face.c, face.a) + 1];
    }
    for (size_t v = 1; v <= ends; ++v)
        starts[v] += starts[v - 1];
    std::vector<uint32_t>& others = scratch.otherEnds;
    if (others.size() < size_t(starts[ends]))
        others.resize(starts[ends]);
    // Group v has room from starts[v] to starts[v + 1]; next[v] is its first
    // free place.
    std::vector<uint32_t>& next = scratch.edgeNext;
    next.assign(starts.begin(), starts.end() - 1);

    uint32_t count = 0;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        const uint32_t pairs[3][2] = {{face.a, face.b}, {face.b, face.c}, {face.c, face.a}};
        for (const auto& e : pairs) {
            const uint32_t lo = smaller(e[0], e[1]), hi = e[0] < e[1] ? e[1] : e[0];
            const uint32_t* begin = others.data() + starts[lo];
            const uint32_t* end = others.data() + next[lo];
            if (std::find(begin, end, hi) != end)
                continue;
            if (count >= mesh.edgeCapacity)  // cannot happen: 3 per face fit
                return count;
            others[next[lo]++] = hi;
            mesh.edges[count++] = Edge{e[0], e[1]};
        }
    }
    return count;
}

void refreshDerived()
{
    normalizeObject(mesh.vertices, mesh.vertexCount);
    computeFaceNormals();
    computeVertexNormals();
    projectTexCoords();
    mesh.edgeCount = buildEdgeList();
}
