// Gouraud shading (models 0 and 2): colours from the corners' colour fields,
// stepped with reciprocals.
#pragma once

#include <cstdint>

#include "raster/raster.h"

// Draws rows max(A.y, ymin) .. min(C.y, ymax) - 1 of the triangle, colour from each
// corner's colour (blue, green, red, 0..255), depth from its 16-bit depth.
void DrawGouraudTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const RasterTarget& target);

// One end of a Gouraud span: integer x and colours (blue, green, red), 8.8 depth.
struct GouraudSpanEnd {
    int32_t x = 0;
    int32_t colour[3] = {0, 0, 0};
    int32_t depth = 0;
};

// Row y from the lesser x to the greater one, right end excluded, clipped to the
// target's region. The triangle above calls the same span for every row.
void DrawGouraudSpan(int y, const GouraudSpanEnd& first, const GouraudSpanEnd& second, const RasterTarget& target);
