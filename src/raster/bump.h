// Bump mapping (models 4 and 8): tex and env fields.
#pragma once

#include <cstdint>

#include "raster/raster.h"

// A null map draws nothing; an environment lookup that lands outside its map yields colour 0.
void DrawBumpTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* environment, const uint8_t* bumps, const RasterTarget& target);
// The slopes shift only the environment lookup; the texture is read at the bump cell itself.
void DrawBumpTextureTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* environment, const uint8_t* bumps, const uint32_t* texture, const RasterTarget& target);
