// Gouraud shading with texture (model 6): colour and tex fields, depth x 128.
#pragma once

#include <cstdint>

#include "raster/raster.h"

void DrawGouraudTexturedTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* texture, const RasterTarget& target);
