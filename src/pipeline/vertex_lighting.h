// Vertex colours handed to the Gouraud rasterizer.
#pragma once

#include <cstdint>

#include "core/vector.h"

// Vertex colours handed to DrawGouraudTriangle (blue, green, red):
// model 2 from the light map at the rotated normal n,
void lightMapVertexColour(const Vec3& n, uint16_t out[3]);
// model 0 from the spot light at the vertex's view position.
void spotLightVertexColour(const Vec3& viewPosition, const Vec3& n, uint16_t out[3]);

// The same for vertices 0 .. count - 1 of the arrays, into out[i]; four at a
// time where the processor has vectors (the same operations lane by lane).
void lightMapVertexColours(const Vec3* normals, uint32_t count, uint16_t (*out)[3]);
void spotLightVertexColours(const Vec3* viewPositions, const Vec3* normals, uint32_t count, uint16_t (*out)[3]);
