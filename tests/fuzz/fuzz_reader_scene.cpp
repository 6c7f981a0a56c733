// libFuzzer target: any bytes of at most 64 KiB through the format choice and
// the scene importer in its copy of the process, read as the format their
// first bytes tell or, when they tell none, as the one their first byte picks;
// when accepted, the refresh and the checks of every loaded mesh. The copy's
// own end (a crash, a stall, too much memory) must come back as a refusal.
#include <span>
#include <string>

#include "fuzz_check.h"
#include "sources/object_formats.h"
#include "sources/reader_scene.h"

namespace {
constexpr size_t inputLimit = size_t(64) << 10;
constexpr const char* extensions[] = {"obj", "stl", "ply", "off", "gltf", "glb", "dae", "fbx"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > inputLimit)
        return 0;
    const std::span<const uint8_t> file(data, size);
    const FormatChoice choice = formatFromContent(file, size);
    if (choice.format == ObjectFormat::Format3ds || choice.format == ObjectFormat::FormatAsc)
        return 0;  // our own readers have targets of their own
    const std::string extension = choice.format == ObjectFormat::FormatScene
                                      ? choice.sceneExtension
                                      : extensions[data[0] % (sizeof extensions / sizeof extensions[0])];
    SceneImportLimits limits;
    limits.seconds = 1;  // far beyond any import of 64 KiB; a stall costs this much
    limits.memoryBudget = uint64_t(512) << 20;
    std::string why;
    if (!loadSceneFile(file, "fuzz." + extension, extension, why, limits)) {
        require(!why.empty());
        return 0;
    }
    refreshDerived();
    checkLoadedMesh();
    return 0;
}
