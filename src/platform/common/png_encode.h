// The PNG encoder behind writePng: 8-bit RGB from 32-bit pixels (byte 0 blue),
// straight into an AtomicFile. Each build links one: libpng's, or a plain one
// (stored deflate blocks) where libpng is not at hand.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

// False when the encoder or a write fails (the file's error() says which).
bool encodePng(AtomicFile& file, const uint32_t* pixels, int width, int height, int pitch);

}  // namespace platform
