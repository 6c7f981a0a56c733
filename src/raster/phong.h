// Per-pixel Phong shading (model 15): float depth and the corners' normal fields,
// lit by the three pixel lights; draws inside the target's quadrant.
#pragma once

#include <cstdint>

#include "maps/light_sources.h"
#include "raster/raster.h"

void DrawPhongTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const PixelLight* lights, const RasterTarget& target);
