// Texture and environment mapping (models 3, 5 and the floor of model 0): the map
// coordinate is each corner's tex field.
#pragma once

#include <cstdint>

#include "raster/raster.h"

void DrawMappedTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* map, const RasterTarget& target);
