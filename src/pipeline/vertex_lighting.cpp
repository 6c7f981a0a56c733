// The per-vertex colours of the Gouraud models: model 2 from the light map,
// model 0 from the spot light at view.spotPosition.
#include "pipeline/vertex_lighting.h"

#include "core/convert.h"
#include "core/view.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "pipeline/shading_models.h"

// Row from n.y, column from n.x, in extended precision; a non-finite or overlong
// normal is pulled into the map rather than read outside it.
void lightMapVertexColour(const Vec3& n, uint16_t out[3])
{
    // 255 n.x is exact in double too: the double form is one rounding from exact.
    using Extended = long double;
    const float x = n.x, y = n.y;
    const int32_t column =
        clampMapIndex(roundToIntAsExtended(255.0 * double(x) + 255.0, [x] { return 255 * Extended(x) + 255; }));
    const int32_t row =
        clampMapIndex(roundToIntAsExtended(255.0 * double(y) + 255.0, [y] { return 255 * Extended(y) + 255; }));
    const uint32_t cell = lightMap[row * mapSize + column];
    out[0] = uint16_t(cell & 0xFF);
    out[1] = uint16_t(cell >> 8 & 0xFF);
    out[2] = uint16_t(cell >> 16 & 0xFF);
}

// Light 0 of `lights` as a point light at view.spotPosition: diffuse alone where the
// normal faces away, up to the sum of all three triples where it faces the spot.
void spotLightVertexColour(const Vec3& viewPosition, const Vec3& n, uint16_t out[3])
{
    Vec3 toSpot = vec3Sub(view.spotPosition, viewPosition);
    const float r = reciprocalSqrt(vec3Dot(toSpot, toSpot));
    toSpot = Vec3{toSpot.x * r, toSpot.y * r, toSpot.z * r};
    float d = vec3Dot(n, toSpot);
    if (!(d > 0.0f))
        d = 0.0f;  // facing away, or a vertex on the spot itself (no direction)
    float s = d;
    for (int i = 0; i < 5; ++i)
        s *= s;  // d to the power 32
    const Light& light = lights[0];
    int32_t c[3];
    for (int k = 0; k < 3; ++k) {
        float v = (float(light.specular[k]) * s + float(light.diffuse[k])) + float(light.ambient[k]) * d;
        if (v > 255.0f)
            v = 255.0f;
        c[k] = roundToInt(v);
    }
    // The light's lanes land rotated: lane 2 is blue, lane 0 green, lane 1 red.
    out[0] = uint16_t(c[2]);
    out[1] = uint16_t(c[0]);
    out[2] = uint16_t(c[1]);
}
