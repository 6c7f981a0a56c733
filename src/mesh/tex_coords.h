// Texture coordinates of every vertex by one of four projections ("tex. mapp."),
// and scrolling of the texture with the right button.
#pragma once

#include <cstdint>

// Fills texCoords for the current mesh with its projection (mesh.texProjection).
void projectTexCoords();
// The texture coordinate of one vertex (below vertexCount) by the same projection.
void projectTexCoord(uint32_t index);
// Shifts the texture image by (dx, dy) texels; steps of 512 or more change nothing.
void scrollTexture(int dx, int dy);
