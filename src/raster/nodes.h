// Nodes of object (model 14): one white pixel per vertex, no depth, so hidden
// vertices show as well as visible ones.
#pragma once

#include <cstdint>

#include "raster/raster.h"

constexpr uint32_t nodeColour = 0x00FFFFFF;

// For vertices 0..count-1 in order: x and y rounded to nearest (ties to even);
// the pixel is written when 0 <= x < width and 0 <= y < height of the target's
// frame buffer and y lies in the target's strip rows (all rows by default). The
// depth buffer and the region are not used.
void DrawNodes(const Vec3* viewVertices, uint32_t count, const RasterTarget& target);
