// What the two object readers share: the wording of a refusal, the most
// vertices and faces the store counts and the refusal of totals above it, and
// the counting and filling passes around a reader's own walk over the file.
// For the readers' .cpp files only.
//
// A reader's pass record holds the store's arrays and their room (null and 0
// while counting), the totals it found (vertexCount, faceCount) and the reason
// it refused (why); walk(record) reads the file and is false on a refusal.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mesh/mesh_store.h"

// A reason printf-style from a reader's variadic refusal; at most 159 characters.
inline std::string formatReason(const char* format, va_list args)
{
    char text[160];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

// Why totals above maxMeshElements are refused ("has 70,000,000 faces, at most
// 16,777,215"); empty when both fit.
inline std::string countRefusal(uint64_t vertexCount, uint64_t faceCount)
{
    if (vertexCount > maxMeshElements)
        return "has " + tooManyElements(vertexCount, "vertices");
    if (faceCount > maxMeshElements)
        return "has " + tooManyElements(faceCount, "faces");
    return {};
}

// Why a file without a triangle is refused: vertices alone are most likely
// a point cloud (or lines); nothing at all, a scene of lights and cameras.
inline std::string noFacesReason(uint64_t vertexCount)
{
    return vertexCount > 0 ? "no triangle faces (a point cloud?)" : "no mesh in the file";
}

// No array touched: true with the totals in mesh.vertexCount and mesh.faceCount,
// false, mesh unchanged, with the reason in why.
template <typename Pass, typename Walk>
bool countingPass(Pass pass, Walk walk, std::string& why)
{
    if (!walk(pass)) {
        why = pass.why;
        return false;
    }
    mesh.vertexCount = pass.vertexCount;
    mesh.faceCount = pass.faceCount;
    return true;
}

// Into the store's arrays, never past their room: false when the file is
// refused or the store cannot hold it.
template <typename Pass, typename Walk>
bool fillingPass(Pass pass, Walk walk)
{
    pass.vertices = mesh.vertices;
    pass.faces = mesh.faces;
    pass.vertexRoom = mesh.vertices ? mesh.vertexCapacity : 0;
    pass.faceRoom = mesh.faces ? mesh.faceCapacity : 0;
    if (!walk(pass) || pass.vertexCount > pass.vertexRoom || pass.faceCount > pass.faceRoom)
        return false;
    mesh.vertexCount = pass.vertexCount;
    mesh.faceCount = pass.faceCount;
    return true;
}
