// Owns the texture image and its three procedural fills. Loading a raw file
// into it is the file reader's job; scrolling it is the texture-coordinate unit's.
#include "maps/texture.h"

alignas(64) uint32_t textureImage[mapCells];

namespace {
constexpr uint32_t stripeWhite = 0xFFFFFFFFu;  // fourth byte 255
constexpr uint32_t stripeRed = 0x00FF0000u;    // red 255, fourth byte 0
}  // namespace

// Vertical stripes 16 texels wide, white first; every row the same.
void makeStripeTexture()
{
    for (int v = 0; v < mapSize; ++v)
        for (int u = 0; u < mapSize; ++u)
            textureImage[v * mapSize + u] = (u & 31) < 16 ? stripeWhite : stripeRed;
}

// Grey (v XOR u) mod 256 in blue, green and red; fourth byte 0.
void makeXorTexture()
{
    for (int v = 0; v < mapSize; ++v)
        for (int u = 0; u < mapSize; ++u) {
            const uint32_t g = uint32_t(v ^ u) & 0xFFu;
            textureImage[v * mapSize + u] = g | (g << 8) | (g << 16);
        }
}

void makeWhiteTexture()
{
    for (uint32_t& texel : textureImage)
        texel = 0xFFFFFFFFu;
}
