// The eighteen shading models: their numbers, their names as the title strip
// shows them (36 characters each, padded with spaces), how each one's frame is
// split into regions, and the per-corner values every model is handed (screen
// position, depth, environment coordinate, light-map colours). What a model does
// with them is its rasterizer's business.
#pragma once

#include <cstdint>

#include "mesh/mesh_store.h"
#include "core/convert.h"
#include "raster/raster.h"

constexpr int shadingModelCount = 18;
constexpr int shadingModelNameLength = 36;

extern const char shadingModelNames[shadingModelCount][shadingModelNameLength + 1];

// Models whose ZBuffer holds floats.
constexpr bool usesFloatDepth(int model)
{
    return model == 10 || model == 15 || model == 16 || model == 17;
}

// How a model's frame is split: two horizontal halves (0 to 8), four quadrants
// (15 to 17), or the whole area on the window thread (9 to 14).
enum class RegionLayout { Halves, Quadrants, WindowThread };

constexpr RegionLayout regionLayoutOf(int model)
{
    return model <= 8 ? RegionLayout::Halves : (model >= 15 ? RegionLayout::Quadrants : RegionLayout::WindowThread);
}

// ---- Per-corner hand-over values ----

// x and y rounded (ties to even) and saturated to 16 bits; integer depth rounded
// with only its low 16 bits kept; float depth unchanged.
inline void setCornerPosition(TriangleVertex& corner, const Vec3& view)
{
    corner.x = roundToInt16(view.x);
    corner.y = roundToInt16(view.y);
    corner.depth = roundToInt16Wrapped(view.z);
    corner.floatDepth = view.z;
}

// Environment coordinate of a rotated normal for the face models: u = 255 n.x +
// 255, v = 255 n.y + 255, formed in extended precision, rounded, saturated to 16
// bits (0..510 for a unit normal; the rasterizers guard their own lookups).
TexCoord environmentCoord(const Vec3& n);
// The same in single precision, as the textured lines (model 11) form it.
TexCoord environmentCoordSingle(const Vec3& n);

// Face colour of models 1 and 10: the lightMap cell at row round(255 mean(n.x) +
// 255), column round(255 mean(n.y) + 255) of the three rotated normals, in
// extended precision, fourth byte 0xFF.
uint32_t flatFaceColour(const uint32_t* lightMap, const Vec3& n0, const Vec3& n1, const Vec3& n2);

// Line colour of model 9: the lightMap cell at row round(255 + 255 n.y), column
// round(255 + 255 n.x), in single precision; blue, green, red.
void shadedLineColour(const uint32_t* lightMap, const Vec3& n, uint16_t out[3]);

// A light-map index from a rounded value: unit normals give 0..510, anything a
// non-finite or overlong normal produces is pulled into the map.
inline int32_t clampMapIndex(int32_t v)
{
    return v < 0 ? 0 : (v > mapSize - 1 ? mapSize - 1 : v);
}
