// Gouraud shading (models 0 and 2): colours from the corners' colour fields, stepped in form R.
#pragma once

#include <cstdint>

#include "raster/raster.h"

void DrawGouraudTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const RasterTarget& target);

// Model 0's point light, in viewVertices coordinates.
extern Vec3 spotPosition;

// Vertex colours handed to DrawGouraudTriangle (blue, green, red):
// model 2 from the light map at the rotated normal n,
void lightMapVertexColour(const Vec3& n, uint16_t out[3]);
// model 0 from the spot light at the vertex's view position.
void spotLightVertexColour(const Vec3& viewPosition, const Vec3& n, uint16_t out[3]);
