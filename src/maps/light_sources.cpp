// Owns the lights and the random generator. (To be written.)
#include "maps/light_sources.h"

Light lights[3];
alignas(16) PixelLight pixelLights[3];
uint16_t randomSeed = 0;

void resetLights() {}
void reseedRandom() {}
int32_t randomInRange(int32_t lo, int32_t) { return lo; }
void normalizeLightDirections() {}
void normalizePixelLights() {}
void randomizeLights() {}
