// Placeholder until the rasterizer is written.
#include "raster/gouraud.h"

void DrawGouraudTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const RasterTarget&) {}
