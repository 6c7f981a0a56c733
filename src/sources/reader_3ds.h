// Reader of 3D Studio binary files: the triangle meshes of every named object,
// merged into one mesh. Two passes over the same bytes: count3ds totals the
// vertices and faces, allocateStore makes room, fill3ds copies them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Chunk ids the reader and the writer know.
constexpr uint16_t chunkMain = 0x4D4D;
constexpr uint16_t chunkEditor = 0x3D3D;
constexpr uint16_t chunkNamedObject = 0x4000;
constexpr uint16_t chunkTriangleMesh = 0x4100;
constexpr uint16_t chunkVertexList = 0x4110;
constexpr uint16_t chunkFaceList = 0x4120;

// Counting pass over a whole file. True with the totals in mesh.vertexCount and
// mesh.faceCount (no array touched); false, mesh unchanged, with the reason for
// the refusal in why in a user's words ("damaged 3DS file: ..." for truncated
// lists or headers, a face index not below its object's vertex count or a
// non-finite coordinate; totals above maxMeshElements; no face).
bool count3ds(std::span<const uint8_t> file, std::string& why);

// Filling pass after count3ds and allocateStore: writes vertices and faces and
// sets the counts again. False, writing nothing past the store, when the store
// cannot hold the file or the file is refused.
bool fill3ds(std::span<const uint8_t> file);
