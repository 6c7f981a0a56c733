// Owns the two light maps and builds them from the three lights: lightMap (the
// lights' colour for every viewer-facing normal) and environmentMap (the lights
// as soft discs). Built on the window thread at start-up and on "ran. light";
// the rasterizers only read them.
#include "maps/light_maps.h"

#include <cmath>

#include "core/convert.h"

namespace {

constexpr int mapHalf = mapSize / 2;  // cell 256 is direction 0

// The float nearest 1.05: the discs' full-brightness core reaches 256 - 256 / K.
constexpr float discGain = 1.05f;
static_assert(double(discGain) == 1.0499999523162842);

// Raise each channel of acc (blue, green, red) to c where c is greater.
inline void raise(uint16_t acc[3], const uint16_t c[3])
{
    for (int k = 0; k < 3; ++k)
        if (c[k] > acc[k])
            acc[k] = c[k];
}

inline uint32_t packCell(const uint16_t c[3], uint32_t byte3)
{
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | byte3 << 24;
}

}  // namespace

alignas(64) uint32_t lightMap[mapCells];
alignas(64) uint32_t environmentMap[mapCells];

void lightColour(double t, const Light& light, uint16_t out[3])
{
    const long double t1 = t;
    const long double t2 = t1 * t1;
    const long double t4 = t2 * t2;
    const long double p = t4 * t4;
    for (int k = 0; k < 3; ++k) {
        const long double a = light.ambient[k];
        const long double d = light.diffuse[k];
        const long double s = light.specular[k];
        const long double v = (a + d * t1 + s * p) * s / (a + d + s);
        // Channels are 0..255 for 0 <= t <= 1; the clamp guards lights set elsewhere.
        out[k] = clampByte(roundToInt(v));
    }
}

void buildLightMap()
{
    for (int r = 0; r < mapSize; ++r) {
        const double y = double(r - mapHalf) / mapHalf;
        for (int q = 0; q < mapSize; ++q) {
            const double x = double(q - mapHalf) / mapHalf;
            // Outside the unit circle the absolute value mirrors the hemisphere, so
            // the corners hold values for non-unit vectors rather than nothing.
            const float nx = float(x);
            const float ny = float(y);
            const float nz = float(-std::sqrt(std::fabs(x * x + y * y - 1.0)));
            uint16_t acc[3] = {0, 0, 0};
            for (const Light& light : lights) {
                const float t = vec3Dot(light.direction, nx, ny, nz);
                // A light head-on (t = 1) or behind (t <= 0) adds nothing here.
                if (t > 0.0f && t < 1.0f) {
                    uint16_t c[3];
                    lightColour(t, light, c);
                    raise(acc, c);
                }
            }
            lightMap[r * mapSize + q] = packCell(acc, 0);
        }
    }
}

void buildEnvironmentMap()
{
    struct Centre {
        double x, y;  // 256 x direction
    };
    Centre centres[3];
    for (int i = 0; i < 3; ++i)
        centres[i] = Centre{double(mapHalf) * lights[i].direction.x, double(mapHalf) * lights[i].direction.y};

    for (int r = 0; r < mapSize; ++r) {
        const int rr = r - mapHalf;
        for (int q = 0; q < mapSize; ++q) {
            const int qq = q - mapHalf;
            uint16_t acc[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                const int32_t a = roundToInt(double(qq) - centres[i].x);
                const int32_t b = roundToInt(double(rr) - centres[i].y);
                // The bounds +-256 themselves still count.
                if (a < -mapHalf || b < -mapHalf || a > mapHalf || b > mapHalf)
                    continue;
                const double dist = std::sqrt(double(a * a + b * b));
                double t = (mapHalf - dist) * double(discGain) / mapHalf;
                if (t >= 1.0)
                    t = 1.0;
                if (t <= 0.0)
                    t = 0.0;
                uint16_t c[3];
                lightColour(t, lights[i], c);
                raise(acc, c);
            }
            environmentMap[r * mapSize + q] = packCell(acc, 0xFF);
        }
    }
}
