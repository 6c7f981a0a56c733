// Model 6 "Gouraud Shading and Texture Mapping" on the shared scan scheme: the
// light-map colours of the corners and their texture coordinates interpolated
// by truncated steps only, so an interpolated colour never leaves the range
// of the corner colours. Depth keeps 7 fraction bits.
#include "raster/internal/gouraud_textured.h"

#include "raster/internal/modulate.h"
#include "raster/internal/scan.h"

namespace {
// Edge: x, then depth (x 128), blue, green, red, tu, tv (8.8). Span: the same
// without x.
enum : int { slotDepth, slotBlue, slotGreen, slotRed, slotTu, slotTv, slotCount };

int32_t cornerValue(const TriangleVertex& v, int slot)
{
    switch (slot) {
    case slotDepth: return v.depth;
    case slotBlue: return v.colour[0];
    case slotGreen: return v.colour[1];
    case slotRed: return v.colour[2];
    case slotTu: return v.tex.u;
    default: return v.tex.v;
    }
}

int32_t slotScale(int slot) { return slot == slotDepth ? depthUnit128 : fracUnit; }

struct GouraudTexturedShader {
    using Edge = FixedEdge<slotCount>;
    using Span = FixedSpan<slotCount>;

    const uint32_t* texture;

    Edge corner(const TriangleVertex& v) const
    {
        Edge e;
        e.x = int32_t(v.x) * fracUnit;
        for (int k = 0; k < slotCount; ++k)
            e.value[k] = cornerValue(v, k) * slotScale(k);
        return e;
    }

    Edge edgeSteps(const TriangleVertex& upper, const TriangleVertex& lower, int n) const
    {
        Edge s;
        s.x = truncatedEdgeStep(upper.x, lower.x, n);
        for (int k = 0; k < slotCount; ++k)
            s.value[k] = truncatedEdgeStep(cornerValue(upper, k), cornerValue(lower, k), n, slotScale(k));
        return s;
    }

    Span span(const Edge& left, const Edge& right, int n, int skip) const { return truncatedSpan(left, right, n, skip); }

    uint32_t pixel(const Span& s) const
    {
        return gouraudTexturedPixel(s.value[slotTu], s.value[slotTv], &s.value[slotBlue], texture);
    }
    SpanWords pixels(const SpanQuad<slotCount>& q) const
    {
        const SpanWords byte = {0xFF, 0xFF, 0xFF, 0xFF};
        const SpanWords light = (SpanWords(q.at(slotBlue) >> fracBits) & byte) |
                                (SpanWords(q.at(slotGreen) >> fracBits) & byte) << 8 |
                                (SpanWords(q.at(slotRed) >> fracBits) & byte) << 16;
        return modulateWords(gatherCells(texture, wrappedCells(q.at(slotTu), q.at(slotTv))), light);
    }
};

GouraudTexturedShader::Edge spanEdge(const GouraudTexturedSpanEnd& end)
{
    GouraudTexturedShader::Edge e;
    e.x = wrapMul(end.x, fracUnit);
    e.value[slotDepth] = end.depth;
    for (int k = 0; k < 3; ++k)
        e.value[slotBlue + k] = end.colour[k];
    e.value[slotTu] = end.tu;
    e.value[slotTv] = end.tv;
    return e;
}
}  // namespace

uint32_t gouraudTexturedPixel(int32_t tu, int32_t tv, const int32_t colour[3], const uint32_t* texture)
{
    // The integer parts are 0..255 for colours inside the corners' range; the
    // mask keeps any other value to one byte.
    const uint32_t light = (uint32_t(colour[0] >> fracBits) & 0xFFu) | (uint32_t(colour[1] >> fracBits) & 0xFFu) << 8 |
                           (uint32_t(colour[2] >> fracBits) & 0xFFu) << 16;
    return modulateBytes(texture[wrappedCell(tu, tv)], light);
}

void DrawGouraudTexturedTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* texture, const RasterTarget& target)
{
    if (!texture)
        return;
    scanTriangle(GouraudTexturedShader{texture}, v0, v1, v2, target);
}

void DrawGouraudTexturedTriangles(const TriangleBatch& batch, const uint32_t* texture, const RasterTarget& target)
{
    if (texture)
        scanTriangles(GouraudTexturedShader{texture}, batch, target);
}

void DrawGouraudTexturedSpan(int y, const GouraudTexturedSpanEnd& first, const GouraudTexturedSpanEnd& second, const uint32_t* texture, const RasterTarget& target)
{
    if (!texture)
        return;
    scanSpan(GouraudTexturedShader{texture}, y, spanEdge(first), spanEdge(second), scanWindow(target));
}
