// The bump map: 512 x 512 8-bit heights under the texture's texels (cell i lies
// under texel i), filled from the texture's brightness or from the random
// generator and then smoothed. Read by the bump-mapping rasterizers.
#pragma once

#include <cstdint>

#include "core/types.h"

alignas(64) extern uint8_t bumpMap[mapCells];

// Fills from random heights or the texture's brightness ("bumps": "rand" or
// "tex "), then smooths.
void buildBumpMap(bool fromTexture);

// The steps of buildBumpMap, on any 512 x 512 height array.
// Cell i = (blue + green + red of texel i) div 3; the fourth byte is ignored.
void fillBumpsFromTexture(uint8_t* heights, const uint32_t* texture);
// Cell i = randomInRange(0, 255) in index order; the generator is not reseeded.
void fillBumpsRandom(uint8_t* heights);
// One in-place pass of the four-neighbour average, indices wrapping linearly.
void smoothBumpsPass(uint8_t* heights);
// The four passes buildBumpMap runs.
void smoothBumps(uint8_t* heights);
