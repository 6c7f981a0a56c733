// Gouraud shading (models 0 and 2): colours from the corners' colour fields, stepped in form R.
#pragma once

#include <cstdint>

#include "raster/raster.h"

void DrawGouraudTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const RasterTarget& target);
