// Edge and span set-up of the models that step two map-coordinate pairs beside
// the depth (models 4, 7 and 8): texture (tu, tv) from the corners' tex field and
// environment (eu, ev) from their env field, all 8.8. Two step schemes: the
// reciprocal one of models 4 and 7 and the exact-division one of model 8. The
// models add their pixel formulas on top (see scan.h for the policy).
#pragma once

#include <cstdint>

#include "raster/internal/pair_span_end.h"
#include "raster/internal/scan.h"

// Accumulator slots.
enum PairSlot : int { pairDepth, pairTu, pairTv, pairEu, pairEv, pairSlots };

namespace coordinate_pairs {
inline int32_t cornerValue(const TriangleVertex& v, int slot)
{
    switch (slot) {
    case pairDepth: return v.depth;
    case pairTu: return v.tex.u;
    case pairTv: return v.tex.v;
    case pairEu: return v.env.u;
    default: return v.env.v;
    }
}
}  // namespace coordinate_pairs

// Corners start at value x 256 for x, depth and the four coordinates.
struct PairCorners {
    using Edge = FixedEdge<pairSlots>;
    using Span = FixedSpan<pairSlots>;

    // The edge record of a span end drawn on its own.
    static Edge spanEnd(const PairSpanEnd& end)
    {
        Edge e;
        e.x = wrapMul(end.x, fracUnit);
        e.value[pairDepth] = end.depth;
        e.value[pairTu] = end.tu;
        e.value[pairTv] = end.tv;
        e.value[pairEu] = end.eu;
        e.value[pairEv] = end.ev;
        return e;
    }

    Edge corner(const TriangleVertex& v) const
    {
        Edge e;
        e.x = int32_t(v.x) * fracUnit;
        for (int k = 0; k < pairSlots; ++k)
            e.value[k] = coordinate_pairs::cornerValue(v, k) * fracUnit;
        return e;
    }
};

// Models 4 and 7: x and depth by truncated steps, the coordinates by rounded
// steps through the reciprocal of the edge height (exact here; the fast one is
// not needed); along a span depth by truncated and the coordinates by rounded
// float steps.
struct ReciprocalPairSteps : PairCorners {
    Edge edgeSteps(const TriangleVertex& upper, const TriangleVertex& lower, int n) const
    {
        Edge step;
        step.x = truncatedEdgeStep(upper.x, lower.x, n);
        step.value[pairDepth] = truncatedEdgeStep(upper.depth, lower.depth, n);
        const float scale = roundedEdgeScale(n);
        for (int k = pairTu; k < pairSlots; ++k)
            step.value[k] = roundedEdgeStep(coordinate_pairs::cornerValue(upper, k), coordinate_pairs::cornerValue(lower, k), scale);
        return step;
    }
    Span span(const Edge& left, const Edge& right, int n, int skip) const
    {
        Span s;
        s.step[pairDepth] = truncatedSpanStep(left.value[pairDepth], right.value[pairDepth], n);
        for (int k = pairTu; k < pairSlots; ++k)
            s.step[k] = roundedSpanStep(left.value[k], right.value[k], n);
        for (int k = 0; k < pairSlots; ++k)
            s.value[k] = left.value[k];
        s.skip(skip);
        return s;
    }
};

// Model 8: every edge value by a rounded step with an exact division, every span
// value by a rounded float step.
struct ExactPairSteps : PairCorners {
    Edge edgeSteps(const TriangleVertex& upper, const TriangleVertex& lower, int n) const
    {
        Edge step;
        step.x = roundedEdgeStep(upper.x, lower.x, n);
        for (int k = 0; k < pairSlots; ++k)
            step.value[k] = roundedEdgeStep(coordinate_pairs::cornerValue(upper, k), coordinate_pairs::cornerValue(lower, k), n);
        return step;
    }
    Span span(const Edge& left, const Edge& right, int n, int skip) const
    {
        Span s;
        for (int k = 0; k < pairSlots; ++k) {
            s.step[k] = roundedSpanStep(left.value[k], right.value[k], n);
            s.value[k] = left.value[k];
        }
        s.skip(skip);
        return s;
    }
};
