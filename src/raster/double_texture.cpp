// Placeholder until the rasterizer is written.
#include "raster/double_texture.h"

void DrawDoubleTextureTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const uint32_t*, const uint32_t*, const RasterTarget&) {}
