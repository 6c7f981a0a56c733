// The two sets of three lights and the program's one pseudo-random generator.
#pragma once

#include <cstdint>

#include "core/types.h"


extern Light lights[3];
alignas(16) extern PixelLight pixelLights[3];
extern uint16_t randomSeed;

// Both light sets and the seed back to their load-time contents.
void resetLights();
void reseedRandom();
// In [lo, hi - 1]; lo and hi taken as 16-bit values.
int32_t randomInRange(int32_t lo, int32_t hi);
void normalizeLightDirections();
void normalizePixelLights();
void randomizeLights();
