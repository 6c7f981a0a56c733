// The bump map: 512 x 512 smoothed 8-bit heights under the texture's texels.
#pragma once

#include <cstdint>

#include "raster/raster.h"

alignas(64) extern uint8_t bumpMap[mapCells];

// Fills from the source the "bumps" button chooses, then smooths.
void buildBumpMap();
