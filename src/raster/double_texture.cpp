// Model 7 "Double Texture Mapping" on the shared scan scheme: two lookups per
// pixel, environment and texture, multiplied channel by channel, so the texture
// stays on the surface while the reflected lights slide over it. Nothing is
// rejected for its coordinates: both lookups wrap inside their maps.
#include "raster/internal/double_texture.h"

#include "raster/internal/coordinate_pairs.h"
#include "raster/internal/modulate.h"
#include "raster/internal/scan.h"

namespace {
constexpr uint32_t fourthByteSet = 0xFF000000u;

struct DoubleTextureShader : ReciprocalPairSteps {
    const uint32_t* environment;
    const uint32_t* texture;

    uint32_t pixel(const Span& s) const
    {
        return doubleTexturePixel(s.value[pairTu], s.value[pairTv], s.value[pairEu], s.value[pairEv], environment, texture);
    }
    SpanWords pixels(const SpanQuad<pairSlots>& q) const
    {
        const SpanWords e = gatherCells(environment, wrappedCells(q.at(pairEu), q.at(pairEv)));
        const SpanWords t = gatherCells(texture, wrappedCells(q.at(pairTu), q.at(pairTv)));
        return (modulateWords(e, t) & ~fourthByteSet) | fourthByteSet;
    }
};
}  // namespace

uint32_t doubleTexturePixel(int32_t tu, int32_t tv, int32_t eu, int32_t ev, const uint32_t* environment, const uint32_t* texture)
{
    const uint32_t e = environment[wrappedCell(eu, ev)];
    const uint32_t t = texture[wrappedCell(tu, tv)];
    return (modulateBytes(e, t) & ~fourthByteSet) | fourthByteSet;
}

void DrawDoubleTextureTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* environment, const uint32_t* texture, const RasterTarget& target)
{
    if (!environment || !texture)
        return;
    const DoubleTextureShader shader{{}, environment, texture};
    scanTriangle(shader, v0, v1, v2, target);
}

void DrawDoubleTextureTriangles(const TriangleBatch& batch, const uint32_t* environment, const uint32_t* texture,
                                const RasterTarget& target)
{
    if (!environment || !texture)
        return;
    const DoubleTextureShader shader{{}, environment, texture};
    scanTriangles(shader, batch, target);
}

void DrawDoubleTextureSpan(int y, const PairSpanEnd& first, const PairSpanEnd& second, const uint32_t* environment, const uint32_t* texture, const RasterTarget& target)
{
    if (!environment || !texture)
        return;
    const DoubleTextureShader shader{{}, environment, texture};
    scanSpan(shader, y, DoubleTextureShader::spanEnd(first), DoubleTextureShader::spanEnd(second), scanWindow(target));
}
