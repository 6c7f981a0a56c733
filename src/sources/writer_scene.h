// Writer of the mesh formats the scene library (assimp) exports: the mesh is
// handed over as one scene of one mesh, and the file's bytes come back from
// the library's exporter in memory. The exporter runs in a copy of the process
// (platform::IsolatedWork) like the importer: exporting a well-formed mesh is
// far less exposed than reading a stranger's file, but a fault there would
// take down the very work being saved, and the copy costs a fork. Writing the
// bytes to disk is the caller's (an atomic file).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/types.h"
#include "core/vector.h"

// What the exporter is given: positions, faces (every index below the
// vertex count), and per vertex, when present, a unit normal and the texture
// coordinates (u, v with v upwards, 1 at the image's top row).
struct ExportMesh {
    std::string name;
    const Vec3* positions = nullptr;
    const Face* faces = nullptr;
    const Vec3* normals = nullptr;
    const float* texCoords = nullptr;
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    // Every face's corners as vertices of their own with the face's normal
    // (STL, whose normals belong to the facets); normals is then ignored.
    bool faceCorners = false;
};

struct SceneExportLimits {
    double seconds = 0;         // 0: 30 s plus 1 s for every 100,000 vertices and faces
    uint64_t memoryBudget = 0;  // 0: 1 GiB plus 1 KiB per vertex and face
    // Tests only: runs in the copy before the export (to crash or stall it).
    std::function<void()> beforeExport;
};

// The file's bytes as the exporter named by exporterId ("objnomtl", "stlb",
// "plyb", "glb2") writes them. False with the reason in why: the library's
// own message, or how the copy ended.
bool exportSceneBytes(const ExportMesh& mesh, const char* exporterId, std::vector<uint8_t>& bytes, std::string& why,
                      const SceneExportLimits& limits = {});
