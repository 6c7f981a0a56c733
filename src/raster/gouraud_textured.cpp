// Placeholder until the rasterizer is written.
#include "raster/gouraud_textured.h"

void DrawGouraudTexturedTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const uint32_t*, const RasterTarget&) {}
