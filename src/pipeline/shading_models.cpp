// Owns the shading-model name table and forms the per-corner values the
// dispatch hands to the rasterizers.
#include "pipeline/shading_models.h"

#include <cmath>


const char shadingModelNames[shadingModelCount][shadingModelNameLength + 1] = {
    "Shadow + spot light                 ",
    "Flat Shading                        ",
    "Gouraud Shading                     ",
    "Spherical Environment Mapping       ",
    "Bump Mapping                        ",
    "Texture Maping                      ",
    "Gouraud Shading and Texture Mapping ",
    "Double Texture Mapping              ",
    "Bump and Texture Mapping Pararell   ",
    "Gouraud Shaded Line                 ",
    "Flat Shading with Float zBuffer     ",
    "Textured Line - Env. Mapping        ",
    "Textured Line                       ",
    "Simple line without z coord. interp.",
    "Nodes of object                     ",
    "Real Phongs Shading                 ",
    "Tex. with bilinear filtering + Phong",
    "Glass like rendering                ",
};

namespace {

// round(255 v + 255) in extended precision. 255 v is exact in double too, so
// the double form is within one rounding of the exact value.
int32_t mapCoordinate(float v)
{
    using X = long double;
    return roundToIntAsExtended(255.0 * double(v) + 255.0, [v] { return X(255) * v + X(255); });
}

// round(mean(a, b, c) x 255 + 255) in extended precision. Components beyond
// +-1024 (no unit normal has them) could cancel in double where they do not in
// long double: those take the extended form.
int32_t meanMapCoordinate(float a, float b, float c)
{
    using X = long double;
    const auto extended = [=] { return (X(a) + b + c) / 3 * 255 + 255; };
    if (!(std::fabs(a) <= 1024.0f && std::fabs(b) <= 1024.0f && std::fabs(c) <= 1024.0f))
        return roundToInt(extended());
    // mean x 255 is sum x 85 exactly; in double one product replaces the division.
    return roundToIntAsExtended((double(a) + b + c) * 85.0 + 255.0, extended);
}

}  // namespace

TexCoord environmentCoord(const Vec3& n)
{
    return TexCoord{saturate16(mapCoordinate(n.x)), saturate16(mapCoordinate(n.y))};
}

TexCoord environmentCoordSingle(const Vec3& n)
{
    return TexCoord{roundToInt16(255.0f + 255.0f * n.x), roundToInt16(255.0f + 255.0f * n.y)};
}

int32_t flatFaceCell(const Vec3& n0, const Vec3& n1, const Vec3& n2)
{
    const int32_t row = clampMapIndex(meanMapCoordinate(n0.x, n1.x, n2.x));
    const int32_t column = clampMapIndex(meanMapCoordinate(n0.y, n1.y, n2.y));
    return row * mapSize + column;
}

uint32_t flatFaceColour(const uint32_t* lightMap, const Vec3& n0, const Vec3& n1, const Vec3& n2)
{
    return lightMap[flatFaceCell(n0, n1, n2)] | 0xFF000000u;
}

void shadedLineColour(const uint32_t* lightMap, const Vec3& n, uint16_t out[3])
{
    const int32_t row = clampMapIndex(roundToInt(255.0f + 255.0f * n.y));
    const int32_t column = clampMapIndex(roundToInt(255.0f + 255.0f * n.x));
    const uint32_t cell = lightMap[row * mapSize + column];
    out[0] = uint16_t(cell & 0xFF);
    out[1] = uint16_t((cell >> 8) & 0xFF);
    out[2] = uint16_t((cell >> 16) & 0xFF);
}
