// libFuzzer target: any bytes as a RAW texture file. Files of 786432 bytes or
// more must load their first 786432 bytes; shorter ones must be refused with the
// texture unchanged. Run with -max_len=800000 to reach both sides.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "maps/texture.h"
#include "sources/raw_texture.h"

namespace {
void require(bool ok)
{
    if (!ok)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/quenmara_fuzz_raw_" + std::to_string(getpid()) + ".raw";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    textureImage[0] = 0xFFFFFFFFu;  // no converted texel has a top byte
    std::string why;
    const bool loaded = readRawTexture(path, why);
    require(loaded == (size >= rawTextureBytes));
    if (loaded)
        require(textureImage[0] == (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16));
    else
        require(textureImage[0] == 0xFFFFFFFFu);
    std::remove(path.c_str());
    return 0;
}
