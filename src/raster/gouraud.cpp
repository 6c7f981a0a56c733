// Gouraud shading (models 0 and 2): three corner colours interpolated over the
// triangle with the reciprocal step form on the shared scan scheme, plus the two
// vertex-colour rules the dispatch applies per corner (light map for model 2,
// spot light for model 0). Owns spotPosition. Leaves the floor and shadows of
// model 0 to the frame pipeline.
#include "raster/gouraud.h"

#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "pipeline/convert.h"
#include "pipeline/shading_models.h"
#include "raster/triangle_setup.h"

Vec3 spotPosition = initialSpotPosition;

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
        const int32_t q = reciprocalQ(n);
        Edge s;
        s.x = edgeStepR(upper.x, lower.x, q);
        s.value[laneDepth] = edgeStepR(upper.depth, lower.depth, q);
        for (int k = 0; k < 3; ++k)
            s.value[laneBlue + k] = edgeStepR(upper.colour[k], lower.colour[k], q);
        return s;
    }

    // The span takes each end's colour as an integer (edge accumulator rounded
    // down) and its depth in full 8.8. The left clip moves the integer colours by
    // whole units only, as the colour accumulators restart from integers.
    Span span(const Edge& left, const Edge& right, int n, int skip) const
    {
        const int32_t q = reciprocalQ(n);
        Span s;
        s.step[laneDepth] = spanStepRDepth(left.value[laneDepth], right.value[laneDepth], q);
        s.value[laneDepth] = wrapAdd(left.value[laneDepth], wrapMul(s.step[laneDepth], skip));
        for (int k = laneBlue; k < laneCount; ++k) {
            const int32_t l = left.value[k] >> fracBits;
            const int32_t r = right.value[k] >> fracBits;
            s.step[k] = spanStepRInteger(l, r, q);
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

// Row from n.y, column from n.x, in extended precision; a non-finite or overlong
// normal is pulled into the map rather than read outside it.
void lightMapVertexColour(const Vec3& n, uint16_t out[3])
{
    using Extended = long double;
    const int32_t column = clampMapIndex(roundToInt(255 * Extended(n.x) + 255));
    const int32_t row = clampMapIndex(roundToInt(255 * Extended(n.y) + 255));
    const uint32_t cell = lightMap[row * mapSize + column];
    out[0] = uint16_t(cell & 0xFF);
    out[1] = uint16_t(cell >> 8 & 0xFF);
    out[2] = uint16_t(cell >> 16 & 0xFF);
}

// Light 0 of `lights` as a point light at spotPosition: diffuse alone where the
// normal faces away, up to the sum of all three triples where it faces the spot.
void spotLightVertexColour(const Vec3& viewPosition, const Vec3& n, uint16_t out[3])
{
    Vec3 toSpot = vec3Sub(spotPosition, viewPosition);
    const float r = reciprocalSqrt(vec3Dot(toSpot, toSpot));
    toSpot = Vec3{toSpot.x * r, toSpot.y * r, toSpot.z * r};
    float d = vec3Dot(n, toSpot);
    if (!(d > 0.0f))
        d = 0.0f;  // facing away, or a vertex on the spot itself (no direction)
    float s = d;
    for (int i = 0; i < 5; ++i)
        s *= s;  // d to the power 32
    const Light& light = lights[0];
    int32_t c[3];
    for (int k = 0; k < 3; ++k) {
        float v = (float(light.specular[k]) * s + float(light.diffuse[k])) + float(light.ambient[k]) * d;
        if (v > 255.0f)
            v = 255.0f;
        c[k] = roundToInt(v);
    }
    // The light's lanes land rotated: lane 2 is blue, lane 0 green, lane 1 red.
    out[0] = uint16_t(c[2]);
    out[1] = uint16_t(c[0]);
    out[2] = uint16_t(c[1]);
}
