// Owns the RAW file buffer (the first 786432 bytes of the last texture file the
// X key loaded, kept until the next one); writes the texture image.
#include "sources/raw_texture.h"

#include <cstdio>
#include <vector>

#include "maps/texture.h"
#include "platform/platform.h"
#include "sources/file_dialogs.h"

namespace {
constexpr const char* rawRefusedMessage = "Not an RAW 512X512 file or read error.";

std::vector<uint8_t> rawFileBuffer;

void releaseRawFileBuffer()
{
    rawFileBuffer.clear();
    rawFileBuffer.shrink_to_fit();
}
}  // namespace

bool readRawTexture(const std::string& path, std::string& why)
{
    // One open, checked and sized as opened (see platform::RegularFile).
    platform::RegularFile file;
    if (!file.open(path, why))
        return false;
    if (file.size() < rawTextureBytes) {
        why = std::to_string(file.size()) + " bytes, at least " + std::to_string(rawTextureBytes) + " needed";
        return false;
    }
    if (!file.readStart(rawTextureBytes, rawFileBuffer, why)) {
        releaseRawFileBuffer();
        return false;
    }
    const uint8_t* p = rawFileBuffer.data();
    for (int i = 0; i < mapCells; ++i, p += 3)
        textureImage[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return true;
}

void loadRawTexture()
{
    std::string path;
    if (!runFileChooser(ChooserKind::RawTexture, path))
        return;
    std::string why;
    if (!readRawTexture(path, why)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        platform::messageBox(rawRefusedMessage, false);
    }
}
