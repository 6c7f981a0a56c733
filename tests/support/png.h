// Reads a PNG back through libpng, the tests' reference decoder.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace support {

// Decodes an 8-bit PNG into 32-bit pixels with byte 0 blue and the fourth byte
// 0 (it is never shown). False when libpng cannot read it.
inline bool readPng(const std::filesystem::path& path, int& width, int& height, std::vector<uint32_t>& pixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    width = int(image.width);
    height = int(image.height);
    pixels.assign(size_t(width) * size_t(height), 0);
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    for (uint32_t& p : pixels)
        p &= 0x00FFFFFFu;
    return ok;
}

}  // namespace support
