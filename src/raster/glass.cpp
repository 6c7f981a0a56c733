// Model 17: the Phong traversal without depth. Each pixel's unit normal has its
// negative components raised to 0, each light adds its ambient colour, and the
// layer's colour is added to the frame buffer with unsigned byte saturation, so
// the result does not depend on the order of the faces.
#include "raster/internal/glass.h"

#include <cstddef>
#include <cstring>
#include "core/simd.h"

#include "raster/internal/phong.h"

namespace {

using namespace per_pixel;

using Bytes = uint8_t __attribute__((vector_size(16)));

inline Words addSaturated4(Words a, Words b)
{
    const Bytes x = Bytes(a), sum = x + Bytes(b);
    return Words(sum < x ? Bytes{} - 1 : sum);  // a wrapped byte saturates
}

// addSaturated on one pixel, as one vector add.
inline uint32_t addSaturatedPixel(uint32_t a, uint32_t b)
{
#if QUENMARA_SSE2
    return uint32_t(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int32_t(a)), _mm_cvtsi32_si128(int32_t(b)))));
#else
    return addSaturated(a, b);
#endif
}

// count pixels from frame on, normal v at the first and step per pixel.
void glassRun(uint32_t* frame, int count, Lanes v, Lanes step, const LightSet& set)
{
    int i = 0;
    // Eight pixels at a time: two quads share the lighting's long latency.
    for (; i + 8 <= count; i += 8) {
        Quad q[2];
        q[0] = walkQuad(v, step);
        q[1] = walkQuad(v, step);
        Words colour[2], pixels[2];
        lightQuads<true, 2>(q, set, colour);
        std::memcpy(pixels, frame + i, sizeof pixels);
        pixels[0] = addSaturated4(pixels[0], colour[0]);
        pixels[1] = addSaturated4(pixels[1], colour[1]);
        std::memcpy(frame + i, pixels, sizeof pixels);
    }
    // The last one to seven pixels; the pixels past the span may be another
    // region's and are neither read nor written.
    const int rest = count - i;
    if (rest <= 0)
        return;
    Quad q[2];
    q[0] = walkQuad(v, step);
    q[1] = walkQuad(v, step);
    Words colour[2];
    if (rest > 4)
        lightQuads<true, 2>(q, set, colour);
    else
        lightQuads<true, 1>(q, set, colour);
    for (int k = 0; k < rest; ++k)
        frame[i + k] = addSaturatedPixel(frame[i + k], colour[k / 4][k % 4]);
}

void glassRunScalar(uint32_t* frame, int count, Lanes v, Lanes step, const PixelLight* lights)
{
    float m[3] = {v[0], v[1], v[2]};
    const float d[3] = {step[0], step[1], step[2]};
    for (int i = 0; i < count; ++i) {
        frame[i] = addSaturated(frame[i], glassPixelColour(m[0], m[1], m[2], lights));
        for (int k = 0; k < 3; ++k)
            m[k] += d[k];
    }
}

// set: the broadcast lights (Vector), or lights (the reference).
template <bool Vector>
void drawGlass(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const PixelLight* lights,
               const LightSet& set, const RasterTarget& target)
{
    const Window w = windowOf(target);
    if (!w.frame || regionRejects(v0, v1, v2, target))
        return;
    per_pixel::scanTriangle(v0, v1, v2, w, [&](int y, int x1, int x2, Lanes l1, Lanes l2) {
        Span s;
        if (!clipSpan(w, y, x1, x2, l1, l2, s))
            return;
        uint32_t* at = w.frame + ptrdiff_t(y) * w.width + s.xl;
        if constexpr (Vector)
            glassRun(at, s.count, s.value, s.step, set);
        else
            glassRunScalar(at, s.count, s.value, s.step, lights);
    });
}

}  // namespace

uint32_t addSaturated(uint32_t a, uint32_t b)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
        r |= (sum > 255 ? 255 : sum) << shift;
    }
    return r;
}

uint32_t glassPixelColour(float mx, float my, float mz, const PixelLight* lights)
{
    return litPixelColour<true>(mx, my, mz, lights);
}

void DrawGlassTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                       const PixelLight* lights, const RasterTarget& target)
{
    if (lights)
        drawGlass<true>(v0, v1, v2, lights, broadcastLights(lights), target);
}

void DrawGlassTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                       const LightSet& lights, const RasterTarget& target)
{
    drawGlass<true>(v0, v1, v2, nullptr, lights, target);
}

void DrawGlassTriangleScalar(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                             const PixelLight* lights, const RasterTarget& target)
{
    if (lights)
        drawGlass<false>(v0, v1, v2, lights, LightSet{}, target);
}

void DrawGlassSpan(int y, int x1, int x2, const Vec4& normal1, const Vec4& normal2, const PixelLight* lights,
                   const RasterTarget& target)
{
    const Window w = windowOf(target);
    Span s;
    if (!w.frame || !lights ||
        !clipSpan(w, y, x1, x2, Lanes{normal1.x, normal1.y, normal1.z, 0}, Lanes{normal2.x, normal2.y, normal2.z, 0}, s))
        return;
    glassRun(w.frame + ptrdiff_t(y) * w.width + s.xl, s.count, s.value, s.step, broadcastLights(lights));
}
