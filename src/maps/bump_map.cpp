// Owns the bump map. (To be written.)
#include "maps/bump_map.h"

alignas(64) uint8_t bumpMap[mapCells];

void buildBumpMap() {}
