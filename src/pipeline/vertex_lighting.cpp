// The per-vertex colours of the Gouraud models: model 2 from the light map,
// model 0 from the spot light at view.spotPosition.
#include "pipeline/vertex_lighting.h"

#include "core/convert.h"
#include "core/simd.h"
#include "core/view.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "pipeline/shading_models.h"

// Row from n.y, column from n.x, in extended precision; a non-finite or overlong
// normal is pulled into the map rather than read outside it.
void lightMapVertexColour(const Vec3& n, uint16_t out[3])
{
    // 255 n.x is exact in double too: the double form is one rounding from exact.
    using Extended = long double;
    const float x = n.x, y = n.y;
    const int32_t column =
        clampMapIndex(roundToIntAsExtended(255.0 * double(x) + 255.0, [x] { return 255 * Extended(x) + 255; }));
    const int32_t row =
        clampMapIndex(roundToIntAsExtended(255.0 * double(y) + 255.0, [y] { return 255 * Extended(y) + 255; }));
    const uint32_t cell = lightMap[row * mapSize + column];
    out[0] = uint16_t(cell & 0xFF);
    out[1] = uint16_t(cell >> 8 & 0xFF);
    out[2] = uint16_t(cell >> 16 & 0xFF);
}

// Light 0 of `lights` as a point light at view.spotPosition: diffuse alone where the
// normal faces away, up to the sum of all three triples where it faces the spot.
void spotLightVertexColour(const Vec3& viewPosition, const Vec3& n, uint16_t out[3])
{
    Vec3 toSpot = vec3Sub(view.spotPosition, viewPosition);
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

void spotLightVertexColours(const Vec3* viewPositions, const Vec3* normals, uint32_t count, uint16_t (*out)[3])
{
    uint32_t i = 0;
#if QUENMARA_SSE2
    const Vec3 spot = view.spotPosition;
    const __m128 sx = _mm_set1_ps(spot.x), sy = _mm_set1_ps(spot.y), sz = _mm_set1_ps(spot.z);
    const __m128 zero = _mm_setzero_ps(), most = _mm_set1_ps(255.0f);
    const Light& light = lights[0];
    __m128 specular[3], diffuse[3], ambient[3];
    for (int k = 0; k < 3; ++k) {
        specular[k] = _mm_set1_ps(float(light.specular[k]));
        diffuse[k] = _mm_set1_ps(float(light.diffuse[k]));
        ambient[k] = _mm_set1_ps(float(light.ambient[k]));
    }
    for (; i + 4 <= count; i += 4) {
        __m128 vx, vy, vz, nx, ny, nz;
        vec3Lanes(viewPositions + i, vx, vy, vz);
        vec3Lanes(normals + i, nx, ny, nz);
        __m128 tx = _mm_sub_ps(sx, vx), ty = _mm_sub_ps(sy, vy), tz = _mm_sub_ps(sz, vz);
        vec3NormalizeLanes(tx, ty, tz);
        __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, tx), _mm_mul_ps(ny, ty)), _mm_mul_ps(nz, tz));
        d = _mm_and_ps(d, _mm_cmpgt_ps(d, zero));  // not above 0, NaN included: 0
        __m128 s = d;
        for (int k = 0; k < 5; ++k)
            s = _mm_mul_ps(s, s);
        __m128i c[3];
        for (int k = 0; k < 3; ++k) {
            __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(specular[k], s), diffuse[k]), _mm_mul_ps(ambient[k], d));
            const __m128 over = _mm_cmpgt_ps(v, most);  // NaN stays NaN, and rounds to 0
            v = _mm_or_ps(_mm_and_ps(over, most), _mm_andnot_ps(over, v));
            c[k] = _mm_cvtps_epi32(_mm_and_ps(v, _mm_cmpord_ps(v, v)));
        }
        alignas(16) int32_t lane[3][4];
        for (int k = 0; k < 3; ++k)
            _mm_store_si128(reinterpret_cast<__m128i*>(lane[k]), c[k]);
        for (int j = 0; j < 4; ++j) {
            out[i + uint32_t(j)][0] = uint16_t(lane[2][j]);
            out[i + uint32_t(j)][1] = uint16_t(lane[0][j]);
            out[i + uint32_t(j)][2] = uint16_t(lane[1][j]);
        }
    }
#endif
    for (; i < count; ++i)
        spotLightVertexColour(viewPositions[i], normals[i], out[i]);
}

void lightMapVertexColours(const Vec3* normals, uint32_t count, uint16_t (*out)[3])
{
    uint32_t i = 0;
#if QUENMARA_SSE2
    // Two coordinates at a time in double; a lane near a half-integer or out of
    // range is left to the single form, as it leaves it to extended precision.
    const __m128d scale = _mm_set1_pd(255.0), lowest = _mm_set1_pd(-1048576.0), highest = _mm_set1_pd(1048576.0);
    const __m128d nearHalf = _mm_set1_pd(0.5 - 1e-6), sign = _mm_set1_pd(-0.0);
    const __m128i low = _mm_setzero_si128(), high = _mm_set1_epi32(mapSize - 1);
    // The rounded indices of a and b and whether both are sure.
    const auto indices = [&](float a, float b, __m128i& rounded) {
        const __m128d v = _mm_add_pd(_mm_mul_pd(scale, _mm_setr_pd(double(a), double(b))), scale);
        rounded = _mm_cvtpd_epi32(v);
        const __m128d distance = _mm_andnot_pd(sign, _mm_sub_pd(v, _mm_cvtepi32_pd(rounded)));
        const __m128d sure = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(v, lowest), _mm_cmplt_pd(v, highest)),
                                        _mm_cmplt_pd(distance, nearHalf));
        return _mm_movemask_pd(sure) == 3;
    };
    const auto clamped = [&](__m128i v) {
        const __m128i below = _mm_cmplt_epi32(v, low), above = _mm_cmpgt_epi32(v, high);
        v = _mm_andnot_si128(below, v);
        return _mm_or_si128(_mm_andnot_si128(above, v), _mm_and_si128(above, high));
    };
    for (; i + 2 <= count; i += 2) {
        const Vec3& n0 = normals[i];
        const Vec3& n1 = normals[i + 1];
        __m128i columns, rows;
        // x0, x1 and y0, y1: the columns and rows of the two vertices.
        if (!indices(n0.x, n1.x, columns) || !indices(n0.y, n1.y, rows)) {
            lightMapVertexColour(n0, out[i]);
            lightMapVertexColour(n1, out[i + 1]);
            continue;
        }
        const __m128i cells = _mm_add_epi32(_mm_slli_epi32(clamped(rows), 9), clamped(columns));
        static_assert(mapSize == 512, "a row is 512 cells");
        for (int j = 0; j < 2; ++j) {
            const uint32_t cell = lightMap[_mm_cvtsi128_si32(j == 0 ? cells : _mm_srli_si128(cells, 4))];
            out[i + uint32_t(j)][0] = uint16_t(cell & 0xFF);
            out[i + uint32_t(j)][1] = uint16_t(cell >> 8 & 0xFF);
            out[i + uint32_t(j)][2] = uint16_t(cell >> 16 & 0xFF);
        }
    }
#endif
    for (; i < count; ++i)
        lightMapVertexColour(normals[i], out[i]);
}
