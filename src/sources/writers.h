// The "save obj." writers: the mesh as last drawn (viewVertices, in render-area
// pixels) as ASC text in "object.asc" and as 3DS chunks in "object.3ds", both in
// the current directory. Each file is written beside its target under a
// temporary name and renamed over it only when complete and on disk. The ASC,
// 3DS and OFF images themselves, for any points, serve Save As too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"

// One signed number: a space or a minus sign (the sign bit), the truncated
// integer part, a period and 1 to 6 fraction digits, truncated, never rounded.
// A non-finite value is written as zero, which every reader takes.
void appendAscNumber(std::string& out, float value);

// The whole ASC text of a mesh, lines ended by CR LF.
std::string ascText(const Vec3* points, const Face* faces, uint32_t vertexCount, uint32_t faceCount);

// The whole 3DS image: one named object with an empty name holding one triangle
// mesh, 41 + 12 V + 8 F bytes, when the mesh has at most 65535 vertices and
// 65535 faces. A larger mesh goes into objects "Part1", "Part2", ... of at most
// 65535 each: consecutive faces, with the vertices they use (copied into every
// part that uses them), then the vertices no face uses. Non-finite coordinates
// are written as zero. With texCoords (u, v per vertex), each mesh also holds
// its vertices' mapping coordinates (chunk 0x4140) after its vertex list.
std::vector<uint8_t> image3ds(const Vec3* points, const Face* faces, uint32_t vertexCount, uint32_t faceCount,
                              const float* texCoords = nullptr);

// An OFF text: "OFF", the counts, one "x y z" line per vertex (each number the
// shortest text that reads back as the same float; non-finite ones as 0), then
// "3 a b c" per face; lines ended by LF.
std::string offText(const Vec3* points, const Face* faces, uint32_t vertexCount, uint32_t faceCount);

// Writes the bytes to a new temporary file in path's folder and renames it over
// path; through a symbolic link, over the file it names, the link kept. A file
// without write permission is not replaced. False, with "quenmara: cannot save
// PATH: REASON" on stderr, when any step fails; path is then unchanged and no
// temporary file is left.
bool saveFileAtomically(const std::string& path, const void* bytes, size_t size);

// The current mesh's viewVertices and faces into "object.asc" and "object.3ds".
bool writeAsc();
bool write3ds();

// writeAsc, then write3ds whether or not the first succeeded; then the status
// line of what was saved where ("Saved object.asc and object.3ds in DIR") and
// of what was not and why.
void saveObjectFiles();
