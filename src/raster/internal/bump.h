// Bump mapping (models 4 and 8): each pixel's environment lookup is shifted by
// the bump map's slope at the pixel's texture coordinate. Corners carry tex (the
// texCoords entry, addressing bump map and texture) and env (the environment
// coordinate). Draws rows ymin..ymax-1, columns xmin..xmax-1 of the target.
#pragma once

#include <cstdint>

#include "raster/internal/pair_span_end.h"
#include "raster/raster.h"

// Row y from the lesser x to the greater one, right end excluded, clipped to the
// target's region. The triangles call the same spans for every row.
void DrawBumpSpan(int y, const PairSpanEnd& first, const PairSpanEnd& second, const uint32_t* environment, const uint8_t* bumps, const RasterTarget& target);
void DrawBumpTextureSpan(int y, const PairSpanEnd& first, const PairSpanEnd& second, const uint32_t* environment, const uint8_t* bumps, const uint32_t* texture, const RasterTarget& target);

// The pixel formulas, on 8.8 coordinates. Model 4: the shifted environment cell,
// or 0 (black) where the shift leaves the map.
uint32_t bumpPixel(int32_t tu, int32_t tv, int32_t eu, int32_t ev, const uint32_t* environment, const uint8_t* bumps);
// Model 8: the same cell multiplied byte by byte with the texel under the bump
// cell; 0 where the shift leaves the map, whatever the texel.
uint32_t bumpTexturePixel(int32_t tu, int32_t tv, int32_t eu, int32_t ev, const uint32_t* environment, const uint8_t* bumps, const uint32_t* texture);
