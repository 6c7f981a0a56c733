// Bilinear-filtered texture with Phong (model 16): float depth, normal and tex
// fields, lit by one light direction; draws inside the target's quadrant.
#pragma once

#include <cstdint>

#include "raster/raster.h"

void DrawBilinearPhongTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* texture, const Vec3& lightDirection, const RasterTarget& target);
