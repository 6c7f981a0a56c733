// The one current mesh: element types, the arrays and their capacities, and the
// operations that create and release them. Sources fill it, mesh operations
// rewrite it, the frame pipeline and rasterizers read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/types.h"
#include "core/vector.h"

struct Mesh {
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    uint32_t edgeCount = 0;
    Vec3* vertices = nullptr;
    Face* faces = nullptr;
    Edge* edges = nullptr;
    Vec3* faceNormals = nullptr;
    Vec3* vertexNormals = nullptr;
    Vec3* rotatedNormals = nullptr;
    Vec3* viewVertices = nullptr;
    TexCoord* texCoords = nullptr;
    // Capacities of the arrays as created (elements).
    uint32_t vertexCapacity = 0;
    uint32_t faceCapacity = 0;
    uint32_t edgeCapacity = 0;
    // How texCoords are projected from the vertices: the state of "tex. mapp."
    // (xy, xz, yz plane, sphere), set by its command.
    uint8_t texProjection = 0;
};

extern Mesh mesh;

// The most vertices and faces a mesh may have: far beyond any model we have
// met, and every index and count in 24 bits.
constexpr uint32_t maxMeshElements = 16777215;

// Why a count of what ("vertices", "faces") is refused: "N faces, at most M",
// the numbers with their digits grouped ("70,000,000 faces, at most 16,777,215").
std::string tooManyElements(uint64_t count, const char* what, uint32_t limit = maxMeshElements);

// Releases every array, then creates all of them zeroed for the current counts.
// A failed allocation ends the program.
void allocateStore();
// Keeps vertices and faces; recreates every derived array, each with room for
// the larger of the current count and the capacity. A caller that replaced
// vertices or faces itself sets vertexCapacity and faceCapacity to what it
// allocated first.
void recreateDerived();
void releaseStore();

// Makes sure the store holds at least the given counts, reallocating (and setting
// the counts to them) only when it does not.
void ensureStoreCapacity(uint32_t vertexCount, uint32_t faceCount);

// Makes room in edges for 3 x faceCount entries, the most the faces can have,
// when it has less (a store copied at its exact sizes). The contents are not
// kept: the caller builds the list next.
void ensureEdgeCapacity();

// Copies of the store held apart from it (the mesh before an operation, kept
// for undo): a Mesh record owning its own arrays. A copy has every array of the
// store, each at the exact size of its count (its capacities the counts), with
// the same spare bytes behind the end as the store's.
Mesh copyOfStore();
// Releases the arrays a record owns and clears it (the store itself: releaseStore).
void releaseArrays(Mesh& arrays);
// The bytes a record's arrays take, from its capacities.
uint64_t arrayBytes(const Mesh& arrays);
// The bytes copyOfStore would take for the current counts.
uint64_t copyBytes();
// Replaces the store's arrays by exact-size copies when they take much more
// room than their counts need (a subdivision allocates for its worst case).
void shrinkStoreToFit();

// Zeroed memory for the store's arrays and for those a mesh operation builds to
// swap in (released with platform::release). A failed allocation ends the program.
void* allocateOrDie(size_t bytes);
