// Projects texCoords from the vertex positions by the mesh's projection ("tex.
// mapp."), and scrolls the texture image in place for the right-button drag.
// Reads the mesh; writes texCoords and the texture image only.
#include "mesh/tex_coords.h"

#include <cmath>
#include <cstring>

#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "core/convert.h"

namespace {
using Extended = long double;

constexpr Extended texelsPerUnit = 256;  // the normalised object spans -1..1
constexpr Extended pi = 3.141592653589793238462643383279502884L;

enum Mapping { planeXY = 0, planeXZ = 1, planeYZ = 2, spherical = 3 };

// One planar coordinate: 256 c + 256, rounded once.
int16_t planar(float c)
{
    return roundToInt16(texelsPerUnit * Extended(c) + texelsPerUnit);
}

TexCoord project(const Vec3& p, int mode)
{
    switch (mode) {
    case planeXY:
        return TexCoord{planar(p.x), planar(p.y)};
    case planeXZ:
        return TexCoord{planar(p.y), planar(p.z)};
    case planeYZ:
        return TexCoord{planar(p.z), planar(p.y)};
    default: {
        const Extended x = p.x, y = p.y, z = p.z;
        const Extended around = std::atan2(x, z);  // angle around the y axis
        const Extended up = std::atan2(y, std::sqrt(x * x + y * y + z * z));
        return TexCoord{roundToInt16(texelsPerUnit + texelsPerUnit * around / (2 * pi)),
                        roundToInt16(texelsPerUnit + texelsPerUnit * up / pi)};
    }
    }
}
}  // namespace

void projectTexCoords()
{
    if (!mesh.vertices || !mesh.texCoords)
        return;
    const int mode = mesh.texProjection;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i)
        mesh.texCoords[i] = project(mesh.vertices[i], mode);
}

void projectTexCoord(uint32_t index)
{
    if (mesh.vertices && mesh.texCoords && index < mesh.vertexCount)
        mesh.texCoords[index] = project(mesh.vertices[index], mesh.texProjection);
}

// Rows first, then columns; vacated rows and columns keep their old texels.
// memmove gives the same result as the ascending or descending copy order.
void scrollTexture(int dx, int dy)
{
    if (dx <= -mapSize || dx >= mapSize || dy <= -mapSize || dy >= mapSize)
        return;  // no pointer moves that far between two messages
    constexpr size_t rowBytes = mapSize * sizeof(uint32_t);
    if (dy > 0)
        std::memmove(textureImage, textureImage + dy * mapSize, (mapSize - dy) * rowBytes);
    else if (dy < 0)
        std::memmove(textureImage + (-dy) * mapSize, textureImage, (mapSize + dy) * rowBytes);
    if (dx == 0)
        return;
    const size_t keep = size_t(mapSize - (dx > 0 ? dx : -dx)) * sizeof(uint32_t);
    for (int r = 0; r < mapSize; ++r) {
        uint32_t* row = textureImage + r * mapSize;
        if (dx > 0)
            std::memmove(row, row + dx, keep);
        else
            std::memmove(row - dx, row, keep);
    }
}
