// Gouraud shading with texture (model 6): the texel at the corners' tex coordinate
// scaled channel by channel by their interpolated colour. Depth is carried as
// depth x 128 and every step rounds toward zero. Draws rows ymin..ymax-1, columns
// xmin..xmax-1 of the target.
#pragma once

#include <cstdint>

#include "raster/raster.h"

// One end of a span: integer x; blue, green, red, tu and tv in 8.8; depth x 128.
struct GouraudTexturedSpanEnd {
    int32_t x = 0;
    int32_t depth = 0;
    int32_t colour[3] = {0, 0, 0};  // blue, green, red
    int32_t tu = 0, tv = 0;
};

// Row y from the lesser x to the greater one, right end excluded, clipped to the
// target's region.
void DrawGouraudTexturedSpan(int y, const GouraudTexturedSpanEnd& first, const GouraudTexturedSpanEnd& second, const uint32_t* texture, const RasterTarget& target);

// The pixel formula: each channel of the texel at the 8.8 coordinate (modulo the
// map) times the colour accumulator's integer part, shifted right by 8.
uint32_t gouraudTexturedPixel(int32_t tu, int32_t tv, const int32_t colour[3], const uint32_t* texture);
