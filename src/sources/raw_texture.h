// The RAW texture reader behind the X key: 512 x 512 pixels of 3 bytes, no
// header, into the texture image. Only the first 786432 bytes of a file are
// read; a shorter file is refused and the texture keeps its contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t rawTextureBytes = 512 * 512 * 3;

// Reads the first rawTextureBytes of the file and converts them into
// textureImage (file bytes 0, 1, 2 of a pixel become texel bytes 0, 1, 2; byte 3
// is 0). False, with the reason in why and the texture unchanged, when the file
// cannot be opened or read or is shorter.
bool readRawTexture(const std::string& path, std::string& why);

// Key X: the texture chooser, then readRawTexture. A failure shows "Not an RAW
// 512X512 file or read error."; a cancel changes nothing.
void loadRawTexture();
