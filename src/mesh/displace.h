// Displacement: every vertex pushed out along its normal by the brightness of
// its texel, except texels of the transparent colour and, with "posi", vertices
// facing away from the viewer. Reads the texture, the texture coordinates and
// the normals; rewrites vertices in place. The caller refreshes afterwards.
#pragma once

#include <cstdint>

struct DisplaceSettings {
    int32_t factor = 0;              // the divisor of the texel's brightness
    uint32_t transparentColour = 0;  // texels of this colour leave their vertex alone
    bool facingOnly = false;         // only vertices facing the viewer ("posi")
};

// A coordinate of 512 (the far edge of a projection) reads the last row or
// column; every coordinate above 511 is read there.
void displaceVertices(const DisplaceSettings& settings);
