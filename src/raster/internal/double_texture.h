// Double texture mapping (model 7): the texture at the corners' tex coordinate
// multiplied byte by byte with the environment map at their env coordinate. Draws
// rows ymin..ymax-1, columns xmin..xmax-1 of the target.
#pragma once

#include <cstdint>

#include "raster/internal/pair_span_end.h"
#include "raster/raster.h"

// Row y from the lesser x to the greater one, right end excluded, clipped to the
// target's region.
void DrawDoubleTextureSpan(int y, const PairSpanEnd& first, const PairSpanEnd& second, const uint32_t* environment, const uint32_t* texture, const RasterTarget& target);

// The pixel formula on 8.8 coordinates: environment cell (row ev, column eu) times
// texel (row tv, column tu), both indices modulo the map; fourth byte 0xFF.
uint32_t doubleTexturePixel(int32_t tu, int32_t tv, int32_t eu, int32_t ev, const uint32_t* environment, const uint32_t* texture);
