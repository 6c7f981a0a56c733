// Flat shading (models 1 and 10): one colour per face, spans filled four pixels at a time.
#pragma once

#include <cstdint>

#include "raster/raster.h"

void DrawFlatTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, uint32_t faceColour, const RasterTarget& target);
// Float depth in target.depth; rows clipped to 0..height-1, no band.
void DrawFlatTriangleFloatDepth(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, uint32_t faceColour, const RasterTarget& target);
