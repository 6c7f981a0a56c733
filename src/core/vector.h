// Small vector and matrix routines shared by the whole program. Row-major
// matrices, row vectors multiplied from the left, single precision throughout.
// Normalisation uses the exact reciprocal square root (1 / sqrt), so results are
// the same on every processor. Every sum is formed in one fixed order.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/simd.h"

struct Vec3 {
    float x, y, z;
};
static_assert(sizeof(Vec3) == 12);

struct Vec4 {
    float x, y, z, w;
};
static_assert(sizeof(Vec4) == 16);

struct Mat3 {
    float m[9];  // row-major; row r is m[3r .. 3r+2]
};

struct Mat4 {
    float m[16];  // row-major
};

inline Vec3 vec3Sub(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vec3 vec3Cross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float vec3Dot(const Vec3& a, float bx, float by, float bz)
{
    return a.x * bx + a.y * by + a.z * bz;
}

inline float vec3Dot(const Vec3& a, const Vec3& b)
{
    return vec3Dot(a, b.x, b.y, b.z);
}

// The reciprocal square root every normalisation uses.
inline float reciprocalSqrt(float v)
{
    return 1.0f / std::sqrt(v);
}

// In place; a zero vector gives non-finite lanes, as the callers know.
inline void vec3Normalize(Vec3& v)
{
    const float r = reciprocalSqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    v.x *= r;
    v.y *= r;
    v.z *= r;
}

inline void vec4Normalize(Vec4& v)
{
    const float r = reciprocalSqrt((v.x * v.x + v.y * v.y) + (v.z * v.z + v.w * v.w));
    v.x *= r;
    v.y *= r;
    v.z *= r;
    v.w *= r;
}

// count four-float vectors, 64 bytes apart.
void vec4NormalizeStrided(Vec4* first, size_t count);

void mat3Scale(Mat3& m, float s);

// dst[i] = src[i] x M (row vector times matrix). src and dst may be the same array.
void mat3TransformArray(const Mat3& m, const Vec3* src, Vec3* dst, size_t n);

// dst[i] = x M0 + y M1 + z M2 + M3 (rows), keeping x, y, z.
void mat4TransformPoints(const Mat4& m, const Vec3* src, Vec3* dst, size_t n);

// The frame rotation from the sines and cosines of the y (a), x (b) and z (c) angles.
Mat3 rotationFromSines(double sa, double ca, double sb, double cb, double sc, double cc);

// Element (i, j) = P_i d'_j plus k on the diagonal, d' = (d, 1), k = P.d + P.w.
Mat4 shadowMatrix(const Vec3& d, const Vec4& p);

// Exactly n 32-bit elements set to value.
void fill32(void* dst, uint32_t value, size_t n);

#if QUENMARA_SSE2
// The x, y and z of four positions, one vector each.
inline void vec3Lanes(const Vec3* v, __m128& x, __m128& y, __m128& z)
{
    x = _mm_setr_ps(v[0].x, v[1].x, v[2].x, v[3].x);
    y = _mm_setr_ps(v[0].y, v[1].y, v[2].y, v[3].y);
    z = _mm_setr_ps(v[0].z, v[1].z, v[2].z, v[3].z);
}

// vec3Normalize of four vectors, lane by lane.
inline void vec3NormalizeLanes(__m128& x, __m128& y, __m128& z)
{
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128 r = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(squared));
    x = _mm_mul_ps(x, r);
    y = _mm_mul_ps(y, r);
    z = _mm_mul_ps(z, r);
}
#endif
