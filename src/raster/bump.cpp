// Placeholder until the rasterizer is written.
#include "raster/bump.h"

void DrawBumpTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const uint32_t*, const uint8_t*, const RasterTarget&) {}
void DrawBumpTextureTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const uint32_t*, const uint8_t*, const uint32_t*, const RasterTarget&) {}
