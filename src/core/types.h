// The element records every layer passes around: mesh elements, texture
// coordinates, lights, and the size of the 512 x 512 maps.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct Face {
    uint32_t a, b, c;  // first, second, third corner
};
static_assert(sizeof(Face) == 12);

struct Edge {
    uint32_t a, b;
};
static_assert(sizeof(Edge) == 8);

struct TexCoord {
    int16_t u, v;  // u in the low half
};
static_assert(sizeof(TexCoord) == 4);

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

// A 512 x 512 map of 32-bit cells, row-major.
constexpr int mapSize = 512;
constexpr int mapCells = mapSize * mapSize;
