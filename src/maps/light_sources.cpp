// Owns the two light sets and the program's one pseudo-random generator: a 16-bit
// add-and-rotate recurrence seeded from the platform's cycle counter. Leaves the
// light maps (rebuilt by the callers of randomizeLights) to light_maps.
#include "maps/light_sources.h"

#include "platform/platform.h"

namespace {

constexpr uint16_t seedIncrement = 0x9248;

constexpr Light initialLights[3] = {
    {{0.0f, 0.0f, -1.0f}, {51, 71, 11, 0}, {15, 99, 17, 0}, {255, 255, 5, 0}},
    {{-0.5f, -0.5f, -1.0f}, {1, 255, 1, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}},
    {{0.5f, 0.5f, -1.0f}, {13, 1, 1, 0}, {70, 30, 70, 0}, {25, 255, 255, 0}},
};

constexpr PixelLight initialPixelLights[3] = {
    {{0.0f, 0.0f, -1.0f, 0.0f}, {50, 49, 44, 0}, {30, 41, 30, 0}, {255, 255, 5, 0}},
    {{-0.5f, -0.5f, -1.0f, 0.0f}, {32, 27, 17, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}},
    {{0.5f, 0.5f, -1.0f, 0.0f}, {13, 1, 80, 0}, {7, 3, 17, 0}, {25, 255, 255, 0}},
};

// One axis of a random direction: (draw - 400) / 400, in [-1, 0.9975].
float randomAxis()
{
    return float(randomInRange(0, 800) - 400) / 400.0f;
}

}  // namespace

Light lights[3] = {initialLights[0], initialLights[1], initialLights[2]};
alignas(16) PixelLight pixelLights[3] = {initialPixelLights[0], initialPixelLights[1], initialPixelLights[2]};
uint16_t randomSeed = 0;

void resetLights()
{
    for (int i = 0; i < 3; ++i) {
        lights[i] = initialLights[i];
        pixelLights[i] = initialPixelLights[i];
    }
    randomSeed = 0;
}

void reseedRandom()
{
    randomSeed = uint16_t(platform::cycleCounter());
}

int32_t randomInRange(int32_t lo, int32_t hi)
{
    uint16_t s = uint16_t(randomSeed + seedIncrement);
    s = uint16_t((s >> 3) | (s << 13));  // rotate right by 3 within 16 bits
    randomSeed = s;
    const uint32_t range = uint16_t(hi - lo);
    const uint32_t r = (range * s) >> 16;
    return int16_t(uint16_t(r + uint32_t(lo)));
}

void normalizeLightDirections()
{
    for (Light& l : lights)
        vec3Normalize(l.direction);
}

void normalizePixelLights()
{
    vec4NormalizeStrided(&pixelLights[0].direction, 3);
}

void randomizeLights()
{
    reseedRandom();
    for (Light& l : lights) {
        // A zero vector has no direction to normalise; the rare all-zero draw is
        // drawn again.
        do {
            l.direction.x = randomAxis();
            l.direction.y = randomAxis();
            l.direction.z = -float(randomInRange(0, 1000)) / 500.0f;
        } while (l.direction.x == 0.0f && l.direction.y == 0.0f && l.direction.z == 0.0f);
        for (int k = 0; k < 3; ++k)
            l.specular[k] = uint8_t(randomInRange(220, 255));
        randomInRange(220, 255);  // a fourth draw only advances the generator
        for (int k = 0; k < 3; ++k)
            l.diffuse[k] = uint8_t(randomInRange(100, l.specular[k]));
        for (int k = 0; k < 3; ++k)
            l.ambient[k] = uint8_t(randomInRange(1, l.diffuse[k]));
    }
}
