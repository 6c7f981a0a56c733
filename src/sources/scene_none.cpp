// The scene importer and exporter of a build without the scene library (the
// web build): our own readers and writers (3DS, ASC, and OFF for writing) work
// as ever; every other format is refused with the reason.
#include "sources/reader_scene.h"
#include "sources/writer_scene.h"

namespace {
constexpr const char* notReadHere = "this build reads 3DS and ASC files only";
constexpr const char* notWrittenHere = "this build writes 3DS, ASC and OFF files only";
}  // namespace

std::string sceneLibraryExtensionList() { return {}; }

ScenePostProcessing scenePostProcessing(const std::string&) { return {}; }

bool loadSceneFile(std::span<const uint8_t>, const std::string&, const std::string&, std::string& why,
                   const SceneImportLimits&)
{
    why = notReadHere;
    return false;
}

bool exportSceneBytes(const ExportMesh&, const char*, std::vector<uint8_t>&, std::string& why, const SceneExportLimits&)
{
    why = notWrittenHere;
    return false;
}
