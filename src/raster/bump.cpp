// Models 4 "Bump Mapping" and 8 "Bump and Texture Mapping Pararell" on the shared
// scan scheme. The bump slope moves the environment lookup, whose row comes from
// the x-based coordinate eu and column from ev: the transpose of models 3 and 7.
// Model 4 steps its coordinates through the reciprocal of the edge height, model 8
// divides exactly.
#include "raster/internal/bump.h"

#include "raster/internal/coordinate_pairs.h"
#include "raster/internal/modulate.h"
#include "raster/internal/scan.h"

namespace {
constexpr uint32_t cellMask = mapCells - 1;
constexpr uint32_t outsideMap = 0xFFFFFFFFu;

// The bump cell under (tu, tv) and the environment cell its slopes select, or
// outsideMap. Neighbours wrap through the linear index.
inline uint32_t bumpedCell(int32_t tu, int32_t tv, int32_t eu, int32_t ev, const uint8_t* bumps, uint32_t& bumpCell)
{
    const uint32_t i = (uint32_t(tv >> fracBits) << mapRowShift) + uint32_t(tu >> fracBits);
    bumpCell = i & cellMask;
    const int32_t gx = int32_t(bumps[(i - 1) & cellMask]) - int32_t(bumps[(i + 1) & cellMask]);
    const int32_t gy = int32_t(bumps[(i - mapSize) & cellMask]) - int32_t(bumps[(i + mapSize) & cellMask]);
    // Unsigned: a negative coordinate or sum lands far past 511 and is rejected.
    const uint32_t column = (uint32_t(ev) >> fracBits) + uint32_t(gx);
    const uint32_t row = (uint32_t(eu) >> fracBits) + uint32_t(gy);
    if (column >= uint32_t(mapSize) || row >= uint32_t(mapSize))
        return outsideMap;
    return (row << mapRowShift) + column;
}

// The same for four pixels: the bump cells and whether each lookup lands in the
// map, and the environment cells (0 where it does not).
struct BumpedCells {
    SpanWords bump;
    SpanInts inside;
    SpanWords environment;
};

inline BumpedCells bumpedCells(const SpanQuad<pairSlots>& q, const uint32_t* environment, const uint8_t* bumps)
{
    const SpanWords i = (SpanWords(q.at(pairTv) >> fracBits) << mapRowShift) + SpanWords(q.at(pairTu) >> fracBits);
    const auto bump = [&](SpanWords at) { return SpanInts(gatherCells(bumps, at & cellMask)); };
    const SpanInts gx = bump(i - 1) - bump(i + 1);
    const SpanInts gy = bump(i - uint32_t(mapSize)) - bump(i + uint32_t(mapSize));
    // Unsigned shifts, as the single pixel's: a negative coordinate lands far out.
    const SpanWords column = (q.value[pairEv] >> fracBits) + SpanWords(gx);
    const SpanWords row = (q.value[pairEu] >> fracBits) + SpanWords(gy);
    const SpanInts inside = (column < uint32_t(mapSize)) & (row < uint32_t(mapSize));
    const SpanWords cell = SpanWords(inside) & ((row << mapRowShift) + column);
    const SpanWords zero = {0, 0, 0, 0};
    return BumpedCells{i & cellMask, inside, inside ? gatherCells(environment, cell) : zero};
}

struct BumpShader : ReciprocalPairSteps {
    const uint32_t* environment;
    const uint8_t* bumps;

    uint32_t pixel(const Span& s) const
    {
        return bumpPixel(s.value[pairTu], s.value[pairTv], s.value[pairEu], s.value[pairEv], environment, bumps);
    }
    SpanWords pixels(const SpanQuad<pairSlots>& q) const { return bumpedCells(q, environment, bumps).environment; }
};

struct BumpTextureShader : ExactPairSteps {
    const uint32_t* environment;
    const uint8_t* bumps;
    const uint32_t* texture;

    uint32_t pixel(const Span& s) const
    {
        return bumpTexturePixel(s.value[pairTu], s.value[pairTv], s.value[pairEu], s.value[pairEv], environment, bumps, texture);
    }
    SpanWords pixels(const SpanQuad<pairSlots>& q) const
    {
        const BumpedCells c = bumpedCells(q, environment, bumps);
        const SpanWords zero = {0, 0, 0, 0};
        return c.inside ? modulateWords(c.environment, gatherCells(texture, c.bump)) : zero;
    }
};
}  // namespace

uint32_t bumpPixel(int32_t tu, int32_t tv, int32_t eu, int32_t ev, const uint32_t* environment, const uint8_t* bumps)
{
    uint32_t bumpCell;
    const uint32_t cell = bumpedCell(tu, tv, eu, ev, bumps, bumpCell);
    return cell == outsideMap ? 0u : environment[cell];
}

uint32_t bumpTexturePixel(int32_t tu, int32_t tv, int32_t eu, int32_t ev, const uint32_t* environment, const uint8_t* bumps, const uint32_t* texture)
{
    uint32_t bumpCell;
    const uint32_t cell = bumpedCell(tu, tv, eu, ev, bumps, bumpCell);
    return cell == outsideMap ? 0u : modulateBytes(environment[cell], texture[bumpCell]);
}

void DrawBumpTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* environment, const uint8_t* bumps, const RasterTarget& target)
{
    if (!environment || !bumps)
        return;
    const BumpShader shader{{}, environment, bumps};
    scanTriangle(shader, v0, v1, v2, target);
}

void DrawBumpTriangles(const TriangleBatch& batch, const uint32_t* environment, const uint8_t* bumps,
                       const RasterTarget& target)
{
    if (!environment || !bumps)
        return;
    const BumpShader shader{{}, environment, bumps};
    scanTriangles(shader, batch, target);
}

void DrawBumpTextureTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* environment, const uint8_t* bumps, const uint32_t* texture, const RasterTarget& target)
{
    if (!environment || !bumps || !texture)
        return;
    const BumpTextureShader shader{{}, environment, bumps, texture};
    scanTriangle(shader, v0, v1, v2, target);
}

void DrawBumpTextureTriangles(const TriangleBatch& batch, const uint32_t* environment, const uint8_t* bumps,
                              const uint32_t* texture, const RasterTarget& target)
{
    if (!environment || !bumps || !texture)
        return;
    const BumpTextureShader shader{{}, environment, bumps, texture};
    scanTriangles(shader, batch, target);
}

void DrawBumpSpan(int y, const PairSpanEnd& first, const PairSpanEnd& second, const uint32_t* environment, const uint8_t* bumps, const RasterTarget& target)
{
    if (!environment || !bumps)
        return;
    const BumpShader shader{{}, environment, bumps};
    scanSpan(shader, y, BumpShader::spanEnd(first), BumpShader::spanEnd(second), scanWindow(target));
}

void DrawBumpTextureSpan(int y, const PairSpanEnd& first, const PairSpanEnd& second, const uint32_t* environment, const uint8_t* bumps, const uint32_t* texture, const RasterTarget& target)
{
    if (!environment || !bumps || !texture)
        return;
    const BumpTextureShader shader{{}, environment, bumps, texture};
    scanSpan(shader, y, BumpTextureShader::spanEnd(first), BumpTextureShader::spanEnd(second), scanWindow(target));
}
