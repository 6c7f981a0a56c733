// Owns the mesh arrays.
#include "mesh/mesh_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/platform.h"

// The single store that the functions below allocate, copy and free. Vertices and faces are the
// primary arrays; the edges, normals, view positions and texture coordinates are derived from them
// and can be dropped and made again. Counts say how much of each array is in use and capacities
// how much was allocated, so each function that replaces arrays must keep the two in step.
Mesh mesh;

void* allocateOrDie(size_t bytes)
{
    void* p = platform::allocateZeroed(bytes);
    // Exiting here lets every caller use the result without a null check.
    if (!p) {
        std::fprintf(stderr, "quenmara: out of memory (%zu bytes)\n", bytes);
        std::exit(1);
    }
    return p;
}

namespace {
// Vec3 arrays get one spare element: four-lane access reads 4 bytes past the last.
size_t vec3Bytes(size_t n) { return n * 12 + 20; }
size_t faceBytes(size_t n) { return n * sizeof(Face) + 65536; }
size_t edgeBytes(size_t n) { return n * sizeof(Edge); }
size_t texCoordBytes(size_t n) { return n * 4 + 20; }

// A new array of bytes, the first used bytes copied from source.
template <typename T>
T* copied(const T* source, size_t used, size_t bytes)
{
    T* p = static_cast<T*>(allocateOrDie(bytes));
    // With nothing to copy, or no source array, the result stays zeroed, as do the spare bytes
    // behind the used part.
    if (used && source)
        std::memcpy(p, source, used);
    return p;
}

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
    // Three edges per face is the case where no two faces share one; 100 faces give room for
    // 16,684 edges.
    mesh.edges = static_cast<Edge*>(allocateOrDie((3 * f + 16384) * sizeof(Edge)));
    mesh.faceNormals = static_cast<Vec3*>(allocateOrDie(vec3Bytes(f)));
    mesh.vertexNormals = static_cast<Vec3*>(allocateOrDie(vec3Bytes(v)));
    mesh.rotatedNormals = static_cast<Vec3*>(allocateOrDie(vec3Bytes(v)));
    mesh.viewVertices = static_cast<Vec3*>(allocateOrDie(vec3Bytes(v)));
    mesh.texCoords = static_cast<TexCoord*>(allocateOrDie(texCoordBytes(v)));
    mesh.edgeCapacity = uint32_t(3 * f + 16384);
}
}  // namespace

void allocateStore()
{
    // Releasing clears the capacities but leaves vertexCount and faceCount, which the next line
    // reads as the sizes wanted. The old contents are lost.
    releaseStore();
    const size_t v = mesh.vertexCount, f = mesh.faceCount;
    mesh.vertices = static_cast<Vec3*>(allocateOrDie(vec3Bytes(v)));
    mesh.faces = static_cast<Face*>(allocateOrDie(faceBytes(f)));
    mesh.vertexCapacity = uint32_t(v);
    mesh.faceCapacity = uint32_t(f);
    createDerived();
    mesh.edgeCount = 0;
}

void recreateDerived()
{
    // The new arrays come back zeroed and the edge list empty, so their contents have to be
    // computed again before use.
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
    // When the store is already large enough, the counts and contents stay as they are, so a
    // caller that needs fewer elements sets the counts itself.
    if (mesh.vertices && mesh.vertexCapacity >= vertexCount && mesh.faceCapacity >= faceCount)
        return;
    // Set first, because allocateStore takes its sizes from the counts.
    mesh.vertexCount = vertexCount;
    mesh.faceCount = faceCount;
    allocateStore();
}

std::string tooManyElements(uint64_t count, const char* what, uint32_t limit)
{
    return platform::groupedNumber(count) + " " + what + ", at most " + platform::groupedNumber(limit);
}

void ensureEdgeCapacity()
{
    // Multiplied in 64 bits, since the product passes 32 bits above 1,431,655,765 faces.
    const uint64_t needed = uint64_t(3) * mesh.faceCount;
    if (mesh.edges && mesh.edgeCapacity >= needed)
        return;
    platform::releaseAndClear(mesh.edges);
    const size_t room = size_t(needed) + 16384;
    mesh.edges = static_cast<Edge*>(allocateOrDie(edgeBytes(room)));
    mesh.edgeCapacity = uint32_t(std::min<size_t>(room, UINT32_MAX));
    // The old list went with its array, so a count left standing would name zeroed entries as
    // edges.
    mesh.edgeCount = 0;
}

Mesh copyOfStore()
{
    Mesh c;
    const size_t v = mesh.vertexCount, f = mesh.faceCount, e = mesh.edgeCount;
    c.vertexCount = mesh.vertexCount;
    c.faceCount = mesh.faceCount;
    c.edgeCount = mesh.edgeCount;
    // Capacities equal the counts, not the store's own, because the copies below have no more room
    // than that. Once swapped in as the store, such a record makes the ensure functions reallocate
    // before it can grow.
    c.vertexCapacity = mesh.vertexCount;
    c.faceCapacity = mesh.faceCount;
    c.edgeCapacity = mesh.edgeCount;
    c.texProjection = mesh.texProjection;
    c.vertices = copied(mesh.vertices, v * 12, vec3Bytes(v));
    c.faces = copied(mesh.faces, f * sizeof(Face), faceBytes(f));
    c.edges = copied(mesh.edges, e * sizeof(Edge), edgeBytes(e));
    c.faceNormals = copied(mesh.faceNormals, f * 12, vec3Bytes(f));
    c.vertexNormals = copied(mesh.vertexNormals, v * 12, vec3Bytes(v));
    c.rotatedNormals = copied(mesh.rotatedNormals, v * 12, vec3Bytes(v));
    c.viewVertices = copied(mesh.viewVertices, v * 12, vec3Bytes(v));
    c.texCoords = copied(mesh.texCoords, v * 4, texCoordBytes(v));
    return c;
}

void releaseArrays(Mesh& arrays)
{
    for (Vec3** p : {&arrays.vertices, &arrays.faceNormals, &arrays.vertexNormals, &arrays.rotatedNormals,
                     &arrays.viewVertices})
        platform::releaseAndClear(*p);
    platform::releaseAndClear(arrays.faces);
    platform::releaseAndClear(arrays.edges);
    platform::releaseAndClear(arrays.texCoords);
    // Also resets the counts, capacities and texProjection, so the record reads as an empty mesh.
    arrays = Mesh{};
}

uint64_t arrayBytes(const Mesh& arrays)
{
    const uint64_t v = std::max(arrays.vertexCount, arrays.vertexCapacity);
    const uint64_t f = std::max(arrays.faceCount, arrays.faceCapacity);
    // The first line sums the spare bytes, 65,656 in all. Each vertex then takes 52 bytes, four
    // Vec3 and one TexCoord, and each face its Face and one normal.
    return 5 * uint64_t(vec3Bytes(0)) + uint64_t(faceBytes(0)) + uint64_t(texCoordBytes(0)) +
           v * (4 * 12 + 4) + f * (sizeof(Face) + 12) + uint64_t(arrays.edgeCapacity) * sizeof(Edge);
}

uint64_t copyBytes()
{
    // A record of sizes only: its pointers stay null, so there is nothing to release.
    Mesh counts;
    counts.vertexCount = counts.vertexCapacity = mesh.vertexCount;
    counts.faceCount = counts.faceCapacity = mesh.faceCount;
    counts.edgeCapacity = mesh.edgeCount;
    return arrayBytes(counts);
}

void shrinkStoreToFit()
{
    const uint64_t exact = copyBytes();
    // Slack of an eighth plus 16 MiB is tolerated: a store needing 80 MiB is left alone up to 106
    // MiB.
    if (arrayBytes(mesh) <= exact + exact / 8 + (uint64_t(16) << 20))
        return;
    Mesh c = copyOfStore();
    // After the swap c holds the oversized arrays, and releasing it frees them. Pointers taken
    // from the store earlier are then dangling, and until that release both sets are in memory.
    std::swap(mesh, c);
    releaseArrays(c);
}
