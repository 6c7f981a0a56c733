// What every triangle rasterizer receives: the corner record the dispatch hands
// over, and the target (buffers, their size and the band or region to draw).
// Rasterizers keep no state between calls and write only inside their region.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "core/vector.h"

// One corner as the dispatch hands it over. Each model reads only its fields.
struct TriangleVertex {
    int16_t x = 0, y = 0;        // rounded to nearest (ties to even), saturated to 16 bits
    int16_t depth = 0;           // rounded, low 16 bits kept
    float floatDepth = 0;        // unrounded view z (float-depth models)
    uint16_t colour[3] = {0, 0, 0};  // blue, green, red, each 0..255
    TexCoord tex = {0, 0};       // texCoords entry
    TexCoord env = {0, 0};       // environment coordinate from the rotated normal
    Vec3 normal = {0, 0, 0};     // rotatedNormals entry
};

// Buffers and the region a rasterizer may write: rows ymin..ymax-1 and columns
// xmin..xmax-1. The buffers are width x height, row pitch width.
//
// A strip of the region (rows stripYmin..stripYmax-1) limits the writes further
// but not the rejection: a triangle is accepted or rejected by the region's rows
// and columns as before and then drawn only in the strip's rows, with the same
// arithmetic as the whole region, so strips that cover a region draw exactly what
// the region draws. The defaults leave the region whole.
constexpr int wholeRegion = 0x7FFFFFFF;

struct RasterTarget {
    uint32_t* frame = nullptr;
    int32_t* depth = nullptr;  // integer depth x 256 (x 128 in model 6) or float bits
    int width = 0;
    int height = 0;
    int ymin = 0, ymax = 0;
    int xmin = 0, xmax = 0;
    int stripYmin = 0, stripYmax = wholeRegion;
};

// The rows a target writes: its region's rows within its strip (not yet clamped
// to the buffer).
inline int writeRowMin(const RasterTarget& t) { return t.ymin > t.stripYmin ? t.ymin : t.stripYmin; }
inline int writeRowMax(const RasterTarget& t) { return t.ymax < t.stripYmax ? t.ymax : t.stripYmax; }

