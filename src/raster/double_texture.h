// Double texture mapping (model 7): tex and env fields.
#pragma once

#include <cstdint>

#include "raster/raster.h"

void DrawDoubleTextureTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* environment, const uint32_t* texture, const RasterTarget& target);
