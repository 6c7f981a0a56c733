// Offers drawing tests the corner records they build: a position with an
// integer or a float depth, and one with the corner colours (blue, green, red).
// Vertex is TriangleVertex or LineVertex; each test adds the fields its model reads.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace support {

template <typename Vertex = TriangleVertex>
Vertex cornerAt(int x, int y, int depth = 0)
{
    Vertex v;
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.depth = int16_t(depth);
    return v;
}

inline TriangleVertex floatCornerAt(int x, int y, float depth)
{
    TriangleVertex v;
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.floatDepth = depth;
    return v;
}

template <typename Vertex = TriangleVertex>
Vertex colourCorner(int x, int y, int depth, uint16_t blue, uint16_t green, uint16_t red)
{
    Vertex v = cornerAt<Vertex>(x, y, depth);
    v.colour[0] = blue;
    v.colour[1] = green;
    v.colour[2] = red;
    return v;
}

}  // namespace support
