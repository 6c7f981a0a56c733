// Owns the light maps. (To be written.)
#include "maps/light_maps.h"

alignas(64) uint32_t lightMap[mapCells];
alignas(64) uint32_t environmentMap[mapCells];

void lightColour(double, const Light&, uint16_t out[3]) { out[0] = out[1] = out[2] = 0; }
void buildLightMap() {}
void buildEnvironmentMap() {}
