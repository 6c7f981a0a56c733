// What every accepted object file must leave behind: a store that holds it,
// indices below the vertex count, finite vertices and normals, edges in range;
// and the run of an object reader's two passes that the reader targets share.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "mesh/mesh_store.h"
#include "mesh/normals.h"

inline void require(bool ok)
{
    if (!ok)
        std::abort();
}

inline bool finiteVec(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline void checkLoadedMesh()
{
    require(mesh.vertexCount <= mesh.vertexCapacity && mesh.faceCount <= mesh.faceCapacity);
    require(mesh.faceCount > 0);
    for (uint32_t i = 0; i < mesh.faceCount; ++i)
        require(mesh.faces[i].a < mesh.vertexCount && mesh.faces[i].b < mesh.vertexCount &&
                mesh.faces[i].c < mesh.vertexCount);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i)
        require(finiteVec(mesh.vertices[i]) && finiteVec(mesh.vertexNormals[i]));
    for (uint32_t i = 0; i < mesh.faceCount; ++i)
        require(finiteVec(mesh.faceNormals[i]));
    require(mesh.edgeCount <= mesh.edgeCapacity);
    for (uint32_t i = 0; i < mesh.edgeCount; ++i)
        require(mesh.edges[i].a < mesh.vertexCount && mesh.edges[i].b < mesh.vertexCount);
}

// Any bytes through a reader's counting pass and, when accepted, the store, the
// filling pass, the refresh and the checks above.
inline int fuzzObjectReader(const uint8_t* data, size_t size, bool (*count)(std::span<const uint8_t>, std::string&),
                            bool (*fill)(std::span<const uint8_t>))
{
    const std::span<const uint8_t> file(data, size);
    std::string why;
    if (!count(file, why))
        return 0;
    allocateStore();
    require(fill(file));  // what the counting pass accepts, the filling pass reads
    refreshDerived();
    checkLoadedMesh();
    return 0;
}
