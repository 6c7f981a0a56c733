// The texture image every texture-mapping model samples: 512 x 512 texels,
// byte 0 blue, filled by the procedural fills or a raw file.
#pragma once

#include <cstdint>

#include "core/types.h"

alignas(64) extern uint32_t textureImage[mapCells];

void makeStripeTexture();
void makeXorTexture();
void makeWhiteTexture();
