// Texture and environment mapping (models 3 and 5, and model 0's floor): each
// pixel copies one cell of a 512 x 512 map, all four bytes, at coordinates stepped
// linearly by truncated steps on the shared scan scheme; a coordinate stepping
// just outside 0..511 at a triangle's edge wraps to a neighbouring cell. No
// lighting.
#include "raster/internal/mapped.h"

#include "raster/internal/scan.h"

namespace {

// Edge: x, then depth, u, v, all 8.8. Span: depth, u, v, all 8.8.
enum : int { laneDepth = 0, laneU = 1, laneV = 2, laneCount = 3 };

bool coordinateInMap(const TexCoord& t)
{
    return t.u >= 0 && t.u < mapSize && t.v >= 0 && t.v < mapSize;
}

struct MappedShader {
    using Edge = FixedEdge<laneCount>;
    using Span = FixedSpan<laneCount>;

    const uint32_t* map;

    // Band rejection, and no triangle with a corner coordinate outside the map.
    bool rejects(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const RasterTarget& t) const
    {
        return map == nullptr || bandRejects(a, b, c, t.ymin, t.ymax) || !coordinateInMap(a.tex) ||
               !coordinateInMap(b.tex) || !coordinateInMap(c.tex);
    }

    Edge corner(const TriangleVertex& v) const
    {
        Edge e;
        e.x = v.x * fracUnit;
        e.value[laneDepth] = v.depth * fracUnit;
        e.value[laneU] = v.tex.u * fracUnit;
        e.value[laneV] = v.tex.v * fracUnit;
        return e;
    }

    Edge edgeSteps(const TriangleVertex& upper, const TriangleVertex& lower, int n) const
    {
        Edge s;
        s.x = truncatedEdgeStep(upper.x, lower.x, n);
        s.value[laneDepth] = truncatedEdgeStep(upper.depth, lower.depth, n);
        s.value[laneU] = truncatedEdgeStep(upper.tex.u, lower.tex.u, n);
        s.value[laneV] = truncatedEdgeStep(upper.tex.v, lower.tex.v, n);
        return s;
    }

    Span span(const Edge& left, const Edge& right, int n, int skip) const { return truncatedSpan(left, right, n, skip); }

    uint32_t pixel(const Span& s) const
    {
        return map[wrappedCell(s.value[laneU], s.value[laneV])];
    }
    SpanWords pixels(const SpanQuad<laneCount>& q) const
    {
        return gatherCells(map, wrappedCells(q.at(laneU), q.at(laneV)));
    }
};

}  // namespace

void DrawMappedTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* map, const RasterTarget& target)
{
    scanTriangle(MappedShader{map}, v0, v1, v2, target);
}

void DrawMappedTriangles(const TriangleBatch& batch, const uint32_t* map, const RasterTarget& target)
{
    scanTriangles(MappedShader{map}, batch, target);
}

void DrawMappedSpan(int y, const MappedSpanEnd& first, const MappedSpanEnd& second, const uint32_t* map, const RasterTarget& target)
{
    if (!map)
        return;
    const MappedShader shader{map};
    const auto edge = [](const MappedSpanEnd& end) {
        MappedShader::Edge e;
        e.x = wrapMul(end.x, fracUnit);
        e.value[laneDepth] = end.depth;
        e.value[laneU] = end.u;
        e.value[laneV] = end.v;
        return e;
    };
    scanSpan(shader, y, edge(first), edge(second), scanWindow(target));
}
