// Placeholder until the rasterizer is written.
#include "raster/mapped.h"

void DrawMappedTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const uint32_t*, const RasterTarget&) {}
