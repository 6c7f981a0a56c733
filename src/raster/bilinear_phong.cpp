// Model 16 "Tex. with bilinear filtering + Phong". Follows the per-pixel outline
// of model 15 (10-bit edge x, float lanes down the edges and along the span, a
// quadrant clipped in x and y), reusing its window, region rejection and span
// clip and the shared triangle walk, with two float records per edge: the normal
// (x, y, z, 0) and the texture coordinate with the depth (u, v, depth, 0). Leaves
// the corner values to the dispatch.
#include "raster/internal/bilinear_phong.h"

#include "core/bit_cast.h"
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include "core/simd.h"

#include "core/convert.h"
#include "raster/internal/phong.h"
#include "raster/internal/scan.h"

namespace {

using per_pixel::Lanes;
using per_pixel::splat;
using per_pixel::xFracBits;
using per_pixel::xUnit;
using Ints = int32_t __attribute__((vector_size(16)));

// The clamp keeps the 2 x 2 texel block inside the map: column and row 511 are
// reached only as the second texel of a block at 510.
constexpr float texelLimit = float(mapSize - 2);
constexpr float brightnessScale = 255.0f;
// Products above this saturate to 255 after the shift by 8; clamping to it first
// keeps the vector conversion from overflowing where the scalar one saturates.
constexpr float productLimit = 1.0e9f;

// The two float records of an edge or span end, each stepped lane by lane.
struct Values {
    Lanes normal;  // x, y, z, 0
    Lanes uvd;     // u, v, depth, 0
};

// Model 15's edge carries one record; this one carries both (22.10 x).
struct Edge {
    int32_t x = 0;
    Values value = {};

    void advance(const Edge& step)
    {
        x = wrapAdd(x, step.x);
        value.normal += step.value.normal;
        value.uvd += step.value.uvd;
    }
};

Values cornerValues(const TriangleVertex& v)
{
    // Texture coordinates are taken as unsigned 16-bit values.
    return Values{Lanes{v.normal.x, v.normal.y, v.normal.z, 0.0f},
                  Lanes{float(uint16_t(v.tex.u)), float(uint16_t(v.tex.v)), v.floatDepth, 0.0f}};
}

// Steps over n >= 1 rows: x truncating toward zero, each float lane (b - a) / n.
Edge edgeStep(const TriangleVertex& upper, const TriangleVertex& lower, int n)
{
    const Values a = cornerValues(upper), b = cornerValues(lower);
    const Lanes rows = splat(float(n));
    Edge s;
    s.x = (int32_t(lower.x) - int32_t(upper.x)) * xUnit / n;
    s.value = Values{(b.normal - a.normal) / rows, (b.uvd - a.uvd) / rows};
    return s;
}

// A clipped span: count pixels from column xl, values at xl, per-pixel steps.
struct Span {
    int xl = 0;
    int count = 0;
    Values value = {};
    Values step = {};
};

// Both records lane by lane, as the span rules step them.
inline Values operator-(const Values& a, const Values& b) { return Values{a.normal - b.normal, a.uvd - b.uvd}; }
inline Values operator+(const Values& a, const Values& b) { return Values{a.normal + b.normal, a.uvd + b.uvd}; }
inline Values operator/(const Values& a, Lanes n) { return Values{a.normal / n, a.uvd / n}; }
inline Values operator*(Lanes k, const Values& a) { return Values{k * a.normal, k * a.uvd}; }

// Model 15's span rules applied to both records; they clip to the same columns.
bool clipSpan(const per_pixel::Window& w, int y, int x1, int x2, const Values& v1, const Values& v2, Span& s)
{
    return per_pixel::clipSpanOf(w, y, x1, x2, v1, v2, s);
}

Edge cornerEdge(const TriangleVertex& v) { return Edge{int32_t(v.x) * xUnit, cornerValues(v)}; }

// ---- Four pixels at a time: lane k belongs to pixel k.

inline Ints truncLanes(Lanes v)  // for lanes known to lie in 0..510
{
#if QUENMARA_SSE2
    return Ints(_mm_cvttps_epi32(__m128(v)));
#else
    Ints r;
    for (int k = 0; k < 4; ++k)
        r[k] = truncToInt(v[k]);
    return r;
#endif
}

// Nearest, ties to even, as roundToInt; a NaN or out-of-range lane gives
// INT32_MIN, which the callers turn into the same byte roundToInt's result gives.
inline Ints roundLanes(Lanes v)
{
#if QUENMARA_SSE2
    return Ints(_mm_cvtps_epi32(__m128(v)));
#else
    Ints r;
    for (int k = 0; k < 4; ++k)
        r[k] = v[k] >= -2147483648.0f && v[k] < 2147483648.0f ? roundToInt(v[k]) : INT32_MIN;
    return r;
#endif
}

// The same clamps as the scalar pixel: a NaN ends at 0, as (u > 0 ? u : 0) does.
inline Lanes clampCoordinate(Lanes u)
{
    const Lanes zero = splat(0.0f), limit = splat(texelLimit);
    u = u > zero ? u : zero;
    return u < limit ? u : limit;
}

// One channel: round(b x f) shifted right by 8, saturated to 0..255.
inline Ints channelByte(Lanes brightness, Lanes f)
{
    Lanes product = brightness * f;
    const Lanes limit = splat(productLimit);
    product = product > limit ? limit : product;  // a NaN stays NaN and ends at 0
    Ints v = roundLanes(product) >> 8;
    const Ints zero = {0, 0, 0, 0}, top = {255, 255, 255, 255};
    v = v < zero ? zero : v;
    return v > top ? top : v;
}

struct Quad {
    Lanes x, y, z;  // normal
    Lanes u, v, depth;
};

// Four pixels' colours, in the order of bilinearPhongPixel's operations.
void colourWords(const Quad& q, const Vec3& light, const uint32_t* texture, uint32_t out[4])
{
    // Same operations, same order, as bilinearPhongPixel: lane k is pixel k.
    const Lanes r = per_pixel::reciprocalSqrt4((q.x * q.x + q.y * q.y) + q.z * q.z);
    const Lanes nx = q.x * r, ny = q.y * r, nz = q.z * r;
    const Lanes t = (splat(light.x) * nx + splat(light.y) * ny) + splat(light.z) * nz;
    const Lanes brightness = (t * t) * splat(brightnessScale);

    const Lanes u = clampCoordinate(q.u), v = clampCoordinate(q.v);
    const Ints ui = truncLanes(u), vi = truncLanes(v);
    const Lanes fu = u - __builtin_convertvector(ui, Lanes);
    const Lanes fv = v - __builtin_convertvector(vi, Lanes);
    const Lanes one = splat(1.0f);
    const Lanes w00 = (one - fu) * (one - fv), w01 = fu * (one - fv);
    const Lanes w10 = (one - fu) * fv, w11 = fu * fv;

    // The four texels of each pixel's block, one vector per block position; each
    // channel is then a shift and a mask of all four pixels at once.
    const Ints cell = vi * mapSize + ui;
    Ints block[4];  // positions 00, 01, 10, 11
    constexpr int offset[4] = {0, 1, mapSize, mapSize + 1};
    for (int p = 0; p < 4; ++p)
        block[p] = Ints{int32_t(texture[cell[0] + offset[p]]), int32_t(texture[cell[1] + offset[p]]),
                        int32_t(texture[cell[2] + offset[p]]), int32_t(texture[cell[3] + offset[p]])};
    const Ints byteMask = {0xFF, 0xFF, 0xFF, 0xFF};
    Ints bytes[3];
    for (int c = 0; c < 3; ++c) {
        const auto channel = [&](int p) { return __builtin_convertvector((block[p] >> (8 * c)) & byteMask, Lanes); };
        const Lanes t00 = channel(0), t01 = channel(1), t10 = channel(2), t11 = channel(3);
        const Lanes f = (w00 * t00 + w01 * t01) + (w10 * t10 + w11 * t11);
        bytes[c] = channelByte(brightness, f);
    }
    const Ints words = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[2] << 24;
    std::memcpy(out, &words, sizeof words);
}

// Four pixels' records (normal; u, v, depth) as the quad colourWords takes.
inline Quad transposeQuad(const Values s[4])
{
    const per_pixel::Quad n = per_pixel::transpose(s[0].normal, s[1].normal, s[2].normal, s[3].normal);
    const per_pixel::Quad w = per_pixel::transpose(s[0].uvd, s[1].uvd, s[2].uvd, s[3].uvd);
    return Quad{n.x, n.y, n.z, w.x, w.y, w.z};
}

// count pixels from frame/depth on, values at the first and steps per pixel.
// Four at a time; each record still steps by one add per pixel, as the scalar
// walk does.
void shadeRun(uint32_t* frame, int32_t* depth, int count, Values v, const Values& step, const Vec3& light,
              const uint32_t* texture)
{
    using Mask = per_pixel::Mask;
    using Words = per_pixel::Words;
    for (int i = 0; i < count; i += 4) {
        const int lanes = count - i < 4 ? count - i : 4;
        Values s[4];
        for (int k = 0; k < 4; ++k) {
            s[k] = v;
            v.normal += step.normal;
            v.uvd += step.uvd;
        }
        const Quad q = transposeQuad(s);
        // Lanes past the span compare with minus infinity and never pass.
        Lanes stored;
        if (lanes == 4) {
            std::memcpy(&stored, depth + i, sizeof stored);
        } else {
            stored = splat(-std::numeric_limits<float>::infinity());
            for (int k = 0; k < lanes; ++k)
                stored[k] = bit_cast<float>(depth[i + k]);
        }
        const Mask nearer = q.depth < stored;  // strictly; a stored NaN is never replaced
        if (!per_pixel::anyLane(nearer))
            continue;
        Words colour;
        colourWords(q, light, texture, reinterpret_cast<uint32_t*>(&colour));
        if (lanes == 4) {
            Words pixels, depths;
            std::memcpy(&pixels, frame + i, sizeof pixels);
            std::memcpy(&depths, depth + i, sizeof depths);
            pixels = nearer ? colour : pixels;
            depths = nearer ? Words(q.depth) : depths;
            std::memcpy(frame + i, &pixels, sizeof pixels);
            std::memcpy(depth + i, &depths, sizeof depths);
            continue;
        }
        for (int k = 0; k < lanes; ++k)
            if (nearer[k]) {
                const float d = q.depth[k];
                std::memcpy(depth + i + k, &d, sizeof d);
                frame[i + k] = colour[k];
            }
    }
}

// The reference: one pixel at a time, each lane stepped by its own add.
void shadeRunScalar(uint32_t* frame, int32_t* depth, int count, const Values& start, const Values& step,
                    const Vec3& light, const uint32_t* texture)
{
    float m[4] = {start.normal[0], start.normal[1], start.normal[2], start.normal[3]};
    float w[4] = {start.uvd[0], start.uvd[1], start.uvd[2], start.uvd[3]};
    for (int i = 0; i < count; ++i) {
        float stored;
        std::memcpy(&stored, depth + i, sizeof stored);
        if (w[2] < stored) {
            std::memcpy(depth + i, &w[2], sizeof w[2]);
            frame[i] = bilinearPhongPixel(Vec3{m[0], m[1], m[2]}, w[0], w[1], light, texture);
        }
        for (int k = 0; k < 4; ++k) {
            m[k] += step.normal[k];
            w[k] += step.uvd[k];
        }
    }
}

template <bool Vector>
void drawBilinearPhong(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                       const uint32_t* texture, const Vec3& light, const RasterTarget& target)
{
    const per_pixel::Window w = per_pixel::windowOf(target);
    if (!w.frame || !w.depth || !texture || w.ymin >= w.ymax || w.xmin >= w.xmax ||
        per_pixel::regionRejects(v0, v1, v2, target))
        return;
    walkTriangle<Edge>(orderByRow(v0, v1, v2), w.ymin, w.ymax, cornerEdge, edgeStep, [&](int y, const Edge& l, const Edge& r) {
        Span s;
        if (!clipSpan(w, y, l.x >> xFracBits, r.x >> xFracBits, l.value, r.value, s))
            return;
        const ptrdiff_t at = ptrdiff_t(y) * w.width + s.xl;
        if constexpr (Vector)
            shadeRun(w.frame + at, w.depth + at, s.count, s.value, s.step, light, texture);
        else
            shadeRunScalar(w.frame + at, w.depth + at, s.count, s.value, s.step, light, texture);
    });
}

}  // namespace

void bilinearPhongPixels(const Vec3 m[4], const float u[4], const float v[4], const Vec3& light, const uint32_t* texture, uint32_t out[4])
{
    Quad q;
    for (int k = 0; k < 4; ++k) {
        q.x[k] = m[k].x;
        q.y[k] = m[k].y;
        q.z[k] = m[k].z;
        q.u[k] = u[k];
        q.v[k] = v[k];
        q.depth[k] = 0.0f;
    }
    colourWords(q, light, texture, out);
}

uint32_t bilinearPhongPixel(const Vec3& m, float u, float v, const Vec3& light, const uint32_t* texture)
{
    const float r = reciprocalSqrt((m.x * m.x + m.y * m.y) + m.z * m.z);
    const float nx = m.x * r, ny = m.y * r, nz = m.z * r;
    // Not clamped: facing away from the light is as bright as facing it.
    const float t = (light.x * nx + light.y * ny) + light.z * nz;
    const float brightness = (t * t) * brightnessScale;

    u = u > 0.0f ? u : 0.0f;
    u = u < texelLimit ? u : texelLimit;
    v = v > 0.0f ? v : 0.0f;
    v = v < texelLimit ? v : texelLimit;
    const int32_t ui = truncToInt(u), vi = truncToInt(v);
    const float fu = u - float(ui), fv = v - float(vi);
    const float w00 = (1.0f - fu) * (1.0f - fv), w01 = fu * (1.0f - fv);
    const float w10 = (1.0f - fu) * fv, w11 = fu * fv;

    const uint32_t* block = texture + (ptrdiff_t(vi) * mapSize + ui);
    uint32_t bytes[3];
    for (int c = 0; c < 3; ++c) {
        const int shift = 8 * c;
        const float t00 = float((block[0] >> shift) & 0xFFu), t01 = float((block[1] >> shift) & 0xFFu);
        const float t10 = float((block[mapSize] >> shift) & 0xFFu), t11 = float((block[mapSize + 1] >> shift) & 0xFFu);
        const float f = (w00 * t00 + w01 * t01) + (w10 * t10 + w11 * t11);
        bytes[c] = clampByte(roundToInt(brightness * f) >> 8);
    }
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[2] << 24;
}

void DrawBilinearPhongTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* texture, const Vec3& lightDirection, const RasterTarget& target)
{
    drawBilinearPhong<true>(v0, v1, v2, texture, lightDirection, target);
}

void DrawBilinearPhongTriangleScalar(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* texture, const Vec3& lightDirection, const RasterTarget& target)
{
    drawBilinearPhong<false>(v0, v1, v2, texture, lightDirection, target);
}

void DrawBilinearPhongSpan(int y, const BilinearPhongSpanEnd& first, const BilinearPhongSpanEnd& second, const uint32_t* texture, const Vec3& lightDirection, const RasterTarget& target)
{
    const per_pixel::Window w = per_pixel::windowOf(target);
    if (!w.frame || !w.depth || !texture)
        return;
    const auto values = [](const BilinearPhongSpanEnd& e) {
        return Values{Lanes{e.normal.x, e.normal.y, e.normal.z, e.normal.w}, Lanes{e.u, e.v, e.depth, 0.0f}};
    };
    Span s;
    if (!clipSpan(w, y, first.x, second.x, values(first), values(second), s))
        return;
    const ptrdiff_t at = ptrdiff_t(y) * w.width + s.xl;
    shadeRun(w.frame + at, w.depth + at, s.count, s.value, s.step, lightDirection, texture);
}
