// Placeholder until the rasterizer is written.
#include "raster/glass.h"

void DrawGlassTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const PixelLight*, const RasterTarget&) {}
