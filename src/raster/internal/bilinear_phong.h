// Bilinear-filtered texture with Phong (model 16): the texture filtered at the
// interpolated texture coordinate and scaled per pixel by t^2 x 255 / 256, t the
// cosine between light 0's direction and the renormalised interpolated normal.
// Corners carry floatDepth, normal and tex. Draws inside the target's quadrant
// (rows ymin..ymax-1, columns xmin..xmax-1) where the float depth is strictly
// below the stored one. Four pixels go through the shading at once, one per
// lane; the scalar forms beside them are the reference they match bit for bit.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "raster/raster.h"

void DrawBilinearPhongTriangleScalar(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* texture, const Vec3& lightDirection, const RasterTarget& target);

// One end of a span: integer x, the interpolated normal (w lane 0) and the
// texture coordinate and float depth it has reached.
struct BilinearPhongSpanEnd {
    int32_t x = 0;
    Vec4 normal = {0, 0, 0, 0};
    float u = 0, v = 0, depth = 0;
};

// Row y between the two ends (either order; the right end is not drawn).
void DrawBilinearPhongSpan(int y, const BilinearPhongSpanEnd& first, const BilinearPhongSpanEnd& second, const uint32_t* texture, const Vec3& lightDirection, const RasterTarget& target);

// The colour of one pixel with interpolated normal m (not yet unit length) and
// texture coordinate (u, v): bytes blue, green, red and red again.
uint32_t bilinearPhongPixel(const Vec3& m, float u, float v, const Vec3& lightDirection, const uint32_t* texture);
// The same for four pixels at once, one per lane: the form the rasterizer runs.
void bilinearPhongPixels(const Vec3 m[4], const float u[4], const float v[4], const Vec3& lightDirection, const uint32_t* texture, uint32_t out[4]);
