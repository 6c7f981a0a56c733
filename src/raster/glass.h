// Glass-like rendering (model 17): no depth, additive layers from the corners'
// normal fields; draws inside the target's quadrant.
#pragma once

#include <cstdint>

#include "maps/light_sources.h"
#include "raster/raster.h"

void DrawGlassTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const PixelLight* lights, const RasterTarget& target);
