// Gouraud shading (models 0 and 2): three corner colours interpolated over the
// triangle with reciprocal steps on the shared scan scheme. The corner colours
// come from the frame pipeline's vertex lighting.
#include "raster/internal/gouraud.h"

#include "core/convert.h"
#include "raster/internal/scan.h"

namespace {

// Edge: x, then depth, blue, green, red, all 8.8.
// Span: depth, blue, green, red, all 8.8.
enum : int { laneDepth = 0, laneBlue = 1, laneGreen = 2, laneRed = 3, laneCount = 4 };

struct GouraudShader {
    using Edge = FixedEdge<laneCount>;
    using Span = FixedSpan<laneCount>;

    Edge corner(const TriangleVertex& v) const
    {
        Edge e;
        e.x = v.x * fracUnit;
        e.value[laneDepth] = v.depth * fracUnit;
        for (int k = 0; k < 3; ++k)
            e.value[laneBlue + k] = int32_t(v.colour[k]) * fracUnit;
        return e;
    }

    Edge edgeSteps(const TriangleVertex& upper, const TriangleVertex& lower, int n) const
    {
        const int32_t q = reciprocalFactor(n);
        Edge s;
        s.x = reciprocalEdgeStep(upper.x, lower.x, q);
        s.value[laneDepth] = reciprocalEdgeStep(upper.depth, lower.depth, q);
        for (int k = 0; k < 3; ++k)
            s.value[laneBlue + k] = reciprocalEdgeStep(upper.colour[k], lower.colour[k], q);
        return s;
    }

    // The span takes each end's colour as an integer (edge accumulator rounded
    // down) and its depth in full 8.8. The left clip moves the integer colours by
    // whole units only, as the colour accumulators restart from integers.
    Span span(const Edge& left, const Edge& right, int n, int skip) const
    {
        const int32_t q = reciprocalFactor(n);
        Span s;
        s.step[laneDepth] = reciprocalDepthStep(left.value[laneDepth], right.value[laneDepth], q);
        s.value[laneDepth] = wrapAdd(left.value[laneDepth], wrapMul(s.step[laneDepth], skip));
        for (int k = laneBlue; k < laneCount; ++k) {
            const int32_t l = left.value[k] >> fracBits;
            const int32_t r = right.value[k] >> fracBits;
            s.step[k] = reciprocalSpanStep(l, r, q);
            const int32_t clipped = wrapAdd(l, wrapMul(s.step[k], skip) >> fracBits);
            s.value[k] = wrapMul(clipped, fracUnit);
        }
        return s;
    }

    // A channel that steps past 0 or 255 (the shifts round down) is clamped, not wrapped.
    uint32_t pixel(const Span& s) const
    {
        return uint32_t(clampByte(s.value[laneBlue] >> fracBits)) |
               uint32_t(clampByte(s.value[laneGreen] >> fracBits)) << 8 |
               uint32_t(clampByte(s.value[laneRed] >> fracBits)) << 16;
    }
    SpanWords pixels(const SpanQuad<laneCount>& q) const
    {
        return SpanWords(clampBytes(q.at(laneBlue) >> fracBits) | clampBytes(q.at(laneGreen) >> fracBits) << 8 |
                         clampBytes(q.at(laneRed) >> fracBits) << 16);
    }
};

}  // namespace

void DrawGouraudTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const RasterTarget& target)
{
    scanTriangle(GouraudShader{}, v0, v1, v2, target);
}

void DrawGouraudTriangles(const TriangleBatch& batch, const RasterTarget& target)
{
    scanTriangles(GouraudShader{}, batch, target);
}

void DrawGouraudSpan(int y, const GouraudSpanEnd& first, const GouraudSpanEnd& second, const RasterTarget& target)
{
    const auto edge = [](const GouraudSpanEnd& end) {
        GouraudShader::Edge e;
        e.x = wrapMul(end.x, fracUnit);
        e.value[laneDepth] = end.depth;
        for (int k = 0; k < 3; ++k)
            e.value[laneBlue + k] = wrapMul(end.colour[k], fracUnit);
        return e;
    };
    scanSpan(GouraudShader{}, y, edge(first), edge(second), scanWindow(target));
}
