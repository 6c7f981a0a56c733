// The two sets of three lights and the program's one pseudo-random generator.
#pragma once

#include <cstdint>

#include "pipeline/vector.h"

struct Light {
    Vec3 direction;        // towards the light, in rotated-normal space
    uint16_t diffuse[4];   // blue, green, red, unused lane
    uint16_t ambient[4];
    uint16_t specular[4];
};

// Four float lanes per field; 64 bytes per record, as the strided normalisation expects.
struct alignas(16) PixelLight {
    Vec4 direction;  // x, y, z, 0
    Vec4 diffuse;    // blue, green, red, 0
    Vec4 ambient;
    Vec4 specular;
};
static_assert(sizeof(PixelLight) == 64);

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
