// One end of a span of the models that step two coordinate pairs beside the depth
// (models 4, 7 and 8): the integer x and the 8.8 depth and coordinates an edge
// has reached on the row.
#pragma once

#include <cstdint>

struct PairSpanEnd {
    int32_t x = 0;
    int32_t depth = 0;
    int32_t tu = 0, tv = 0;  // texture coordinate (bump map and texture)
    int32_t eu = 0, ev = 0;  // environment coordinate
};
