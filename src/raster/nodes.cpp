// Placeholder until the rasterizer is written.
#include "raster/nodes.h"

void DrawNodes(const Vec3*, uint32_t, const RasterTarget&) {}
