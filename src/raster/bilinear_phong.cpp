// Placeholder until the rasterizer is written.
#include "raster/bilinear_phong.h"

void DrawBilinearPhongTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const uint32_t*, const Vec3&, const RasterTarget&) {}
