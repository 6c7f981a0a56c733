// Placeholder until the rasterizer is written.
#include "raster/flat.h"

void DrawFlatTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, uint32_t, const RasterTarget&) {}
void DrawFlatTriangleFloatDepth(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, uint32_t, const RasterTarget&) {}
