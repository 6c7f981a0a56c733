// Gouraud shading (models 0 and 2): colours from the corners' colour fields,
// stepped with reciprocals.
#pragma once

#include <cstdint>

#include "raster/raster.h"

// One end of a Gouraud span: integer x and colours (blue, green, red), 8.8 depth.
struct GouraudSpanEnd {
    int32_t x = 0;
    int32_t colour[3] = {0, 0, 0};
    int32_t depth = 0;
};

// Row y from the lesser x to the greater one, right end excluded, clipped to the
// target's region. The triangle above calls the same span for every row.
void DrawGouraudSpan(int y, const GouraudSpanEnd& first, const GouraudSpanEnd& second, const RasterTarget& target);
