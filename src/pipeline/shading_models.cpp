// Owns the shading-model name table and forms the per-corner values the
// dispatch hands to the rasterizers.
#include "pipeline/shading_models.h"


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

TexCoord environmentCoord(const Vec3& n)
{
    using X = long double;
    return TexCoord{roundToInt16(X(255) * n.x + X(255)), roundToInt16(X(255) * n.y + X(255))};
}

TexCoord environmentCoordSingle(const Vec3& n)
{
    return TexCoord{roundToInt16(255.0f + 255.0f * n.x), roundToInt16(255.0f + 255.0f * n.y)};
}

uint32_t flatFaceColour(const uint32_t* lightMap, const Vec3& n0, const Vec3& n1, const Vec3& n2)
{
    using X = long double;
    const int32_t row = clampMapIndex(roundToInt((X(n0.x) + n1.x + n2.x) / 3 * 255 + 255));
    const int32_t column = clampMapIndex(roundToInt((X(n0.y) + n1.y + n2.y) / 3 * 255 + 255));
    return lightMap[row * mapSize + column] | 0xFF000000u;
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
