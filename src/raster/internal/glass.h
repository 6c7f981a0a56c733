// Glass-like rendering (model 17): every covered pixel of every face adds its
// light to the frame buffer byte by byte with saturation; no depth is read or
// written. Uses the per-pixel traversal of the Phong model; draws inside the
// target's region. Leaves out: the lights' values and the dispatch.
#pragma once

#include <cstdint>

#include "core/types.h"
#include "core/vector.h"
#include "raster/internal/phong.h"
#include "raster/raster.h"

// Row y between columns x1 and x2 (either order; the right end is not drawn),
// each end with its interpolated normal (w lane 0).
void DrawGlassSpan(int y, int x1, int x2, const Vec4& normal1, const Vec4& normal2, const PixelLight* lights,
                   const RasterTarget& target);

// The triangle's pixels one lane at a time: the reference the four-lane path
// matches bit for bit.
void DrawGlassTriangleScalar(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                             const PixelLight* lights, const RasterTarget& target);

// The colour one layer adds at a pixel with interpolated normal m.
uint32_t glassPixelColour(float mx, float my, float mz, const PixelLight* lights);

// Byte-wise sum of two pixels, each byte saturating at 255.
uint32_t addSaturated(uint32_t a, uint32_t b);
