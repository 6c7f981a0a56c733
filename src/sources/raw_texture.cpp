// Owns the RAW file buffer (the first 786432 bytes of the last texture file the
// X key loaded, kept until the next one); writes the texture image.
#include "sources/raw_texture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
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
    std::error_code error;
    const std::filesystem::path file(path);
    if (!std::filesystem::is_regular_file(file, error)) {
        why = error ? error.message() : "not a regular file";
        return false;
    }
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        why = error.message();
        return false;
    }
    if (size < rawTextureBytes) {
        why = std::to_string(size) + " bytes, at least " + std::to_string(rawTextureBytes) + " needed";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot open";
        return false;
    }
    rawFileBuffer.resize(rawTextureBytes);
    in.read(reinterpret_cast<char*>(rawFileBuffer.data()), std::streamsize(rawTextureBytes));
    if (size_t(in.gcount()) != rawTextureBytes) {
        releaseRawFileBuffer();
        why = "read error";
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
