// Owns the mesh arrays.
#include "mesh/mesh_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

Mesh mesh;

void* allocateOrDie(size_t bytes)
{
    void* p = platform::allocateZeroed(bytes);
    if (!p) {
        std::fprintf(stderr, "quenmara: out of memory (%zu bytes)\n", bytes);
        std::exit(1);
    }
    return p;
}

namespace {
// Vec3 arrays get one spare element: four-lane access reads 4 bytes past the last.
size_t vec3Bytes(size_t n) { return n * 12 + 20; }

void releaseDerived()
{
    platform::releaseAndClear(mesh.edges);
    platform::releaseAndClear(mesh.faceNormals);
    platform::releaseAndClear(mesh.vertexNormals);
    platform::releaseAndClear(mesh.rotatedNormals);
    platform::releaseAndClear(mesh.viewVertices);
    platform::releaseAndClear(mesh.texCoords);
}

// Sized for the capacities, not the counts: a store that subdivision enlarged
// holds fewer elements than it has room for, and ensureStoreCapacity later
// fills it up to that room (a swept surface rebuilt during a drag).
void createDerived()
{
    const size_t v = std::max<size_t>(mesh.vertexCount, mesh.vertexCapacity);
    const size_t f = std::max<size_t>(mesh.faceCount, mesh.faceCapacity);
    mesh.edges = static_cast<Edge*>(allocateOrDie((3 * f + 16384) * sizeof(Edge)));
    mesh.faceNormals = static_cast<Vec3*>(allocateOrDie(vec3Bytes(f)));
    mesh.vertexNormals = static_cast<Vec3*>(allocateOrDie(vec3Bytes(v)));
    mesh.rotatedNormals = static_cast<Vec3*>(allocateOrDie(vec3Bytes(v)));
    mesh.viewVertices = static_cast<Vec3*>(allocateOrDie(vec3Bytes(v)));
    mesh.texCoords = static_cast<TexCoord*>(allocateOrDie(v * 4 + 20));
    mesh.edgeCapacity = uint32_t(3 * f + 16384);
}
}  // namespace

void allocateStore()
{
    releaseStore();
    const size_t v = mesh.vertexCount, f = mesh.faceCount;
    mesh.vertices = static_cast<Vec3*>(allocateOrDie(vec3Bytes(v)));
    mesh.faces = static_cast<Face*>(allocateOrDie(f * sizeof(Face) + 65536));
    mesh.vertexCapacity = uint32_t(v);
    mesh.faceCapacity = uint32_t(f);
    createDerived();
    mesh.edgeCount = 0;
}

void recreateDerived()
{
    releaseDerived();
    createDerived();
    mesh.edgeCount = 0;
}

void releaseStore()
{
    platform::releaseAndClear(mesh.vertices);
    platform::releaseAndClear(mesh.faces);
    releaseDerived();
    mesh.vertexCapacity = mesh.faceCapacity = mesh.edgeCapacity = 0;
    mesh.edgeCount = 0;
}

void ensureStoreCapacity(uint32_t vertexCount, uint32_t faceCount)
{
    if (mesh.vertices && mesh.vertexCapacity >= vertexCount && mesh.faceCapacity >= faceCount)
        return;
    mesh.vertexCount = vertexCount;
    mesh.faceCount = faceCount;
    allocateStore();
}

std::string tooManyElements(uint64_t count, const char* what, uint32_t limit)
{
    return platform::groupedNumber(count) + " " + what + ", at most " + platform::groupedNumber(limit);
}
