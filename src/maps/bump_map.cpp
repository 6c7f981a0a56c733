// Owns the bump map and builds it: one fill (texture brightness or random
// heights) and four smoothing passes. Rebuilt whole on the window thread between
// frames; nothing updates it incrementally.
#include "maps/bump_map.h"

#include "maps/light_sources.h"
#include "maps/texture.h"

namespace {
constexpr int smoothingPasses = 4;
constexpr uint32_t cellMask = mapCells - 1;  // the map size is a power of two
static_assert((mapCells & cellMask) == 0);
}  // namespace

alignas(64) uint8_t bumpMap[mapCells];

void fillBumpsFromTexture(uint8_t* heights, const uint32_t* texture)
{
    for (int i = 0; i < mapCells; ++i) {
        const uint32_t t = texture[i];
        heights[i] = uint8_t(((t & 0xFFu) + ((t >> 8) & 0xFFu) + ((t >> 16) & 0xFFu)) / 3);
    }
}

void fillBumpsRandom(uint8_t* heights)
{
    for (int i = 0; i < mapCells; ++i)
        heights[i] = uint8_t(randomInRange(0, 255));
}

// In place and in index order: the left and upper neighbours already hold this
// pass's values when a cell is computed; the cell's own value does not enter.
void smoothBumpsPass(uint8_t* heights)
{
    for (uint32_t i = 0; i < uint32_t(mapCells); ++i) {
        const uint32_t sum = uint32_t(heights[(i - 1) & cellMask]) + heights[(i + 1) & cellMask] +
                             heights[(i - mapSize) & cellMask] + heights[(i + mapSize) & cellMask];
        heights[i] = uint8_t(sum >> 2);
    }
}

void smoothBumps(uint8_t* heights)
{
    for (int pass = 0; pass < smoothingPasses; ++pass)
        smoothBumpsPass(heights);
}

void buildBumpMap(bool fromTexture)
{
    if (fromTexture)
        fillBumpsFromTexture(bumpMap, textureImage);
    else
        fillBumpsRandom(bumpMap);
    smoothBumps(bumpMap);
}
