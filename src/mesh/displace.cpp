// Displacement along the model-space vertex normals by the texture's brightness.
#include "mesh/displace.h"

#include <cmath>
#include <cstdint>

#include "maps/texture.h"
#include "mesh/mesh_store.h"

namespace {
constexpr uint32_t lastTexel = mapSize - 1;

// Coordinates are taken as unsigned; the far edge 512 lies one past the image.
inline uint32_t texelIndex(uint16_t u, uint16_t v)
{
    // Clamps rather than wraps: 512 reads texel 511, and a stored -1 arrives as 65535 and also
    // reads 511.
    const uint32_t column = u < lastTexel ? u : lastTexel;
    const uint32_t row = v < lastTexel ? v : lastTexel;
    return row * mapSize + column;
}
}  // namespace

// Adds to the current positions and leaves the normals as they are, so repeated calls accumulate.
void displaceVertices(const DisplaceSettings& settings)
{
    const uint32_t transparent = settings.transparentColour & 0x00FFFFFFu;
    const float factor = float(settings.factor);
    const bool facingOnly = settings.facingOnly;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const TexCoord t = mesh.texCoords[i];
        const uint32_t texel = textureImage[texelIndex(uint16_t(t.u), uint16_t(t.v))];
        if ((texel & 0x00FFFFFFu) == transparent)
            continue;
        // Facing means a negative z in the rotated normal. The sign bit is tested, so -0.0 counts
        // as facing and +0.0 does not.
        if (facingOnly && !std::signbit(mesh.rotatedNormals[i].z))
            continue;
        const uint32_t brightness = (texel & 0xFFu) + ((texel >> 8) & 0xFFu) + ((texel >> 16) & 0xFFu);
        // The sum runs from 0 to 765: a white texel with factor 100 moves its vertex 7.65 times
        // the normal, a black one not at all.
        const float s = float(brightness) / factor;
        const Vec3 n = mesh.vertexNormals[i];
        Vec3& p = mesh.vertices[i];
        p.x = p.x + s * n.x;
        p.y = p.y + s * n.y;
        p.z = p.z + s * n.z;
    }
}
