// Placeholder until the rasterizer is written.
#include "raster/phong.h"

void DrawPhongTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const PixelLight*, const RasterTarget&) {}
