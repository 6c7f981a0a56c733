// Placeholder until the rasterizer is written.
#include "raster/gouraud.h"

void DrawGouraudTriangle(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const RasterTarget&) {}

Vec3 spotPosition = {-500.0f, -500.0f, -900.0f};

void lightMapVertexColour(const Vec3&, uint16_t out[3]) { out[0] = out[1] = out[2] = 0; }
void spotLightVertexColour(const Vec3&, const Vec3&, uint16_t out[3]) { out[0] = out[1] = out[2] = 0; }
