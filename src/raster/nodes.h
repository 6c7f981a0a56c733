// Nodes of object (model 14): one white pixel per vertex, no depth.
#pragma once

#include <cstdint>

#include "raster/raster.h"

void DrawNodes(const Vec3* viewVertices, uint32_t count, const RasterTarget& target);
