// Reader of every other mesh format, through the scene importer library
// (assimp): the meshes of the whole scene merged into one, each placed by the
// transforms of the nodes that hold it, polygons cut into triangles, points and
// lines left out with the vertices only they use. Corners the file gives one
// position and one normal become one vertex, as the file shares them: texture
// coordinates and colours are dropped first, since the renderer projects its
// own, and an STL file's facet normals too, since there the position alone says
// which corners are one vertex.
//
// The importer runs in a copy of the process (platform::IsolatedWork): a file
// that crashes it, loops it or makes it allocate without end is refused with
// that reason, and the program runs on.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct SceneImportLimits {
    double seconds = 0;         // 0: 30 s plus 1 s for every 2 MB of the file
    uint64_t memoryBudget = 0;  // 0: 1 GiB plus 24 times the file's size
    // Tests only: runs in the copy before the import (to crash or stall it).
    std::function<void()> beforeImport;
};

// Imports file (the whole file's bytes, named path, read as the importer reads
// extension) and puts its mesh in the store in place of the old one, ready for
// refreshDerived. False, the store as it was, with the reason in why in a
// user's words (the library's own message for a file it cannot read).
bool loadSceneFile(std::span<const uint8_t> file, const std::string& path, const std::string& extension,
                   std::string& why, const SceneImportLimits& limits = {});

// The post-processing the import asks of the library for a file read as
// extension: aiProcess flags, and the aiComponent flags it removes first.
struct ScenePostProcessing {
    unsigned flags = 0;
    int removedComponents = 0;
};
ScenePostProcessing scenePostProcessing(const std::string& extension);

// The extensions the scene importer reads, as it lists them ("*.3d;*.3ds;...");
// empty in a build without the library.
std::string sceneLibraryExtensionList();
