// Flat shading, models 1 and 10, on the shared scan skeleton. Model 1: x and depth
// by truncated steps on edges and spans, band rejection. Model 10: x by truncated
// steps, depth in
// float with extended-precision set-up, its own corner-sign rejection, no band.
// Both fill spans in groups of four lanes with masked stores, then single pixels.
#include "raster/internal/flat.h"

#include <cstring>
#include "core/simd.h"

#include "core/convert.h"
#include "raster/internal/scan.h"

namespace {

// Float depths live in the int32 ZBuffer as bit patterns.
inline float loadFloat(const int32_t* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

inline void storeFloat(int32_t* p, float f) { std::memcpy(p, &f, sizeof f); }

// Model 1: depth 8.8, truncated steps throughout.
struct FlatShader {
    using Edge = FixedEdge<1>;
    using Span = FixedSpan<1>;
    uint32_t colour;

    Edge corner(const TriangleVertex& v) const { return Edge{v.x * fracUnit, {v.depth * fracUnit}}; }
    Edge edgeSteps(const TriangleVertex& a, const TriangleVertex& b, int n) const
    {
        return Edge{truncatedEdgeStep(a.x, b.x, n), {truncatedEdgeStep(a.depth, b.depth, n)}};
    }
    Span span(const Edge& left, const Edge& right, int n, int skip) const
    {
        Span s{{left.value[0]}, {truncatedSpanStep(left.value[0], right.value[0], n)}};
        s.skip(skip);
        return s;
    }
    void fill(Span& s, uint32_t* frame, int32_t* depth, int count) const
    {
        fillFlatRun(frame, depth, count, s.value[0], s.step[0], colour);
    }
};

// Model 10: float depth, stepped in single precision after an extended-precision
// set-up.
struct FloatEdge {
    int32_t x = 0;  // 8.8
    float depth = 0;
    void advance(const FloatEdge& step)
    {
        x = wrapAdd(x, step.x);
        depth += step.depth;
    }
};

struct FloatSpan {
    float depth;
    float step;
};

struct FlatFloatShader {
    using Edge = FloatEdge;
    using Span = FloatSpan;
    uint32_t colour;

    Edge corner(const TriangleVertex& v) const { return Edge{v.x * fracUnit, v.floatDepth}; }
    Edge edgeSteps(const TriangleVertex& a, const TriangleVertex& b, int n) const
    {
        const long double d = ((long double)b.floatDepth - (long double)a.floatDepth) / n;
        return Edge{truncatedEdgeStep(a.x, b.x, n), float(d)};
    }
    Span span(const Edge& left, const Edge& right, int n, int skip) const
    {
        const float step = float(((long double)right.depth - (long double)left.depth) / n);
        // The left clip is one extended-precision multiply-add, rounded once.
        const float d = skip ? float((long double)left.depth + (long double)step * skip) : left.depth;
        return Span{d, step};
    }
    void fill(Span& s, uint32_t* frame, int32_t* depth, int count) const
    {
        fillFlatRunFloat(frame, depth, count, s.depth, s.step, colour);
    }
    // No band: skipped only when every corner lies left of column 0 or above row 0.
    bool rejects(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const RasterTarget&) const
    {
        return (a.x < 0 && b.x < 0 && c.x < 0) || (a.y < 0 && b.y < 0 && c.y < 0);
    }
};

// Model 10 draws the whole target whatever region it is given.
RasterTarget wholeTarget(const RasterTarget& t)
{
    RasterTarget w = t;
    w.ymin = 0;
    w.ymax = t.height;
    w.xmin = 0;
    w.xmax = t.width;
    return w;
}

}  // namespace

void DrawFlatTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, uint32_t faceColour, const RasterTarget& target)
{
    scanTriangle(FlatShader{faceColour}, v0, v1, v2, target);
}

void DrawFlatTriangles(const TriangleBatch& batch, const RasterTarget& target)
{
    scanTriangles([&](int k) { return FlatShader{batch.colours[k]}; }, batch, target);
}

void DrawFlatTriangleFloatDepth(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, uint32_t faceColour, const RasterTarget& target)
{
    scanTriangle(FlatFloatShader{faceColour}, v0, v1, v2, wholeTarget(target));
}

void DrawFlatTrianglesFloatDepth(const TriangleBatch& batch, const RasterTarget& target)
{
    scanTriangles([&](int k) { return FlatFloatShader{batch.colours[k]}; }, batch, wholeTarget(target));
}

void DrawFlatSpan(int y, int xa, int32_t depthA, int xb, int32_t depthB, uint32_t faceColour, const RasterTarget& target)
{
    const FlatShader shader{faceColour};
    scanSpan(shader, y, FixedEdge<1>{wrapMul(xa, fracUnit), {depthA}}, FixedEdge<1>{wrapMul(xb, fracUnit), {depthB}},
             scanWindow(target));
}

void DrawFlatSpanFloatDepth(int y, int xa, float depthA, int xb, float depthB, uint32_t faceColour, const RasterTarget& target)
{
    const FlatFloatShader shader{faceColour};
    scanSpan(shader, y, FloatEdge{wrapMul(xa, fracUnit), depthA}, FloatEdge{wrapMul(xb, fracUnit), depthB},
             scanWindow(wholeTarget(target)));
}

// Integer lanes d + k s advanced by 4 s equal single steps of s, so the plain
// twin walks one pixel at a time.
void fillFlatRunScalar(uint32_t* frame, int32_t* depth, int count, int32_t d, int32_t s, uint32_t colour)
{
    for (int i = 0; i < count; ++i) {
        if (d < depth[i]) {
            depth[i] = d;
            frame[i] = colour;
        }
        d = wrapAdd(d, s);
    }
}

// Float lanes are rounded per lane (d + k s, then + 4 s per group), which is not the
// same as stepping s pixel by pixel; the twin keeps the four lanes.
void fillFlatRunFloatScalar(uint32_t* frame, int32_t* depth, int count, float d, float s, uint32_t colour)
{
    float lane[4] = {d + 0.0f * s, d + 1.0f * s, d + 2.0f * s, d + 3.0f * s};
    const float step4 = 4.0f * s;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        for (int k = 0; k < 4; ++k) {
            if (loadFloat(depth + i + k) > lane[k]) {
                storeFloat(depth + i + k, lane[k]);
                frame[i + k] = colour;
            }
            lane[k] += step4;
        }
    }
    float e = lane[0];
    for (; i < count; ++i) {
        if (e < loadFloat(depth + i)) {
            storeFloat(depth + i, e);
            frame[i] = colour;
        }
        e += s;
    }
}

#if QUENMARA_SSE2

namespace {

// Lanes of old where the mask is clear, of value where it is set.
inline __m128i select(__m128i mask, __m128i value, __m128i old)
{
    return _mm_or_si128(_mm_and_si128(mask, value), _mm_andnot_si128(mask, old));
}

}  // namespace

void fillFlatRun(uint32_t* frame, int32_t* depth, int count, int32_t d, int32_t s, uint32_t colour)
{
    __m128i lanes = _mm_setr_epi32(d, wrapAdd(d, s), wrapAdd(d, wrapMul(s, 2)), wrapAdd(d, wrapMul(s, 3)));
    const __m128i step4 = _mm_set1_epi32(wrapMul(s, 4));
    const __m128i fillColour = _mm_set1_epi32(int32_t(colour));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        auto* z = reinterpret_cast<__m128i*>(depth + i);
        const __m128i stored = _mm_loadu_si128(z);
        const __m128i pass = _mm_cmpgt_epi32(stored, lanes);
        if (_mm_movemask_epi8(pass)) {
            auto* f = reinterpret_cast<__m128i*>(frame + i);
            _mm_storeu_si128(f, select(pass, fillColour, _mm_loadu_si128(f)));
            _mm_storeu_si128(z, select(pass, lanes, stored));
        }
        lanes = _mm_add_epi32(lanes, step4);
    }
    fillFlatRunScalar(frame + i, depth + i, count - i, _mm_cvtsi128_si32(lanes), s, colour);
}

void fillFlatRunFloat(uint32_t* frame, int32_t* depth, int count, float d, float s, uint32_t colour)
{
    __m128 lanes = _mm_add_ps(_mm_set1_ps(d), _mm_mul_ps(_mm_set1_ps(s), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f)));
    const __m128 step4 = _mm_set1_ps(4.0f * s);
    const __m128i fillColour = _mm_set1_epi32(int32_t(colour));
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        auto* z = reinterpret_cast<__m128i*>(depth + i);
        const __m128i stored = _mm_loadu_si128(z);
        const __m128i pass = _mm_castps_si128(_mm_cmpgt_ps(_mm_castsi128_ps(stored), lanes));
        if (_mm_movemask_epi8(pass)) {
            auto* f = reinterpret_cast<__m128i*>(frame + i);
            _mm_storeu_si128(f, select(pass, fillColour, _mm_loadu_si128(f)));
            _mm_storeu_si128(z, select(pass, _mm_castps_si128(lanes), stored));
        }
        lanes = _mm_add_ps(lanes, step4);
    }
    float e = _mm_cvtss_f32(lanes);
    for (; i < count; ++i) {
        if (e < loadFloat(depth + i)) {
            storeFloat(depth + i, e);
            frame[i] = colour;
        }
        e += s;
    }
}

#else

void fillFlatRun(uint32_t* frame, int32_t* depth, int count, int32_t d, int32_t s, uint32_t colour)
{
    fillFlatRunScalar(frame, depth, count, d, s, colour);
}

void fillFlatRunFloat(uint32_t* frame, int32_t* depth, int count, float d, float s, uint32_t colour)
{
    fillFlatRunFloatScalar(frame, depth, count, d, s, colour);
}

#endif
