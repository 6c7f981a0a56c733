// Displacement: every vertex pushed out along its normal by the brightness of
// its texel, except texels of the transparent colour and, with "posi", vertices
// facing away from the viewer. Reads the texture, the texture coordinates and
// the normals; rewrites vertices in place. The caller refreshes afterwards.
#pragma once

// Uses commandSettings.displacementFactor and .transparentColour and the state
// of "t&d wh|pos". A coordinate of 512 (the far edge of a projection) reads the
// last row or column; every coordinate above 511 is read there.
void displaceVertices();
