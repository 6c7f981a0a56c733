// Texture and environment mapping (models 3, 5 and the floor of model 0): the map
// coordinate is each corner's tex field (u the column, v the row).
#pragma once

#include <cstdint>

#include "raster/raster.h"

// One end of a mapped span: integer x; u, v and depth in 8.8.
struct MappedSpanEnd {
    int32_t x = 0;
    int32_t u = 0, v = 0;
    int32_t depth = 0;
};

// Row y from the lesser x to the greater one, right end excluded, clipped to the
// target's region. The triangle above calls the same span for every row.
void DrawMappedSpan(int y, const MappedSpanEnd& first, const MappedSpanEnd& second, const uint32_t* map, const RasterTarget& target);
