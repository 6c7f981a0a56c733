// Vector and matrix routines over arrays.
#include "core/vector.h"

#include <cstring>

void vec4NormalizeStrided(Vec4* first, size_t count)
{
    // A step of 64 bytes is one PixelLight: given the first record's direction, the loop
    // normalises that field in each record and leaves the other three alone.
    auto* bytes = reinterpret_cast<unsigned char*>(first);
    for (size_t i = 0; i < count; ++i)
        vec4Normalize(*reinterpret_cast<Vec4*>(bytes + i * 64));
}

void mat3Scale(Mat3& m, float s)
{
    for (float& e : m.m)
        e *= s;
}

void mat3TransformArray(const Mat3& m, const Vec3* src, Vec3* dst, size_t n)
{
    const float* r = m.m;
    for (size_t i = 0; i < n; ++i) {
        // The copy keeps all three inputs intact while dst[i] is written, which is what lets src
        // and dst be the same array.
        const Vec3 v = src[i];
        dst[i] = Vec3{(v.x * r[0] + v.y * r[3]) + v.z * r[6],
                      (v.x * r[1] + v.y * r[4]) + v.z * r[7],
                      (v.x * r[2] + v.y * r[5]) + v.z * r[8]};
    }
}

// The fourth column of the matrix is never read and nothing is divided by w, so a perspective part
// would be lost.
void mat4TransformPoints(const Mat4& m, const Vec3* src, Vec3* dst, size_t n)
{
    const float* r = m.m;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 v = src[i];
        dst[i] = Vec3{((v.x * r[0] + v.y * r[4]) + v.z * r[8]) + r[12],
                      ((v.x * r[1] + v.y * r[5]) + v.z * r[9]) + r[13],
                      ((v.x * r[2] + v.y * r[6]) + v.z * r[10]) + r[14]};
    }
}

Mat3 rotationFromSines(double sa, double ca, double sb, double cb, double sc, double cc)
{
    // Each element in extended precision, stored as single precision.
    using X = long double;
    const X a = sa, ac = ca, b = sb, bc = cb, c = sc, cz = cc;
    // The product of three turns: a row vector is turned about x (b) first, then y (a), then z
    // (c).
    return Mat3{{float(ac * cz), float(ac * c), float(-a),
                 float(b * a * cz - bc * c), float(b * a * c + bc * cz), float(ac * b),
                 float(bc * a * cz + b * c), float(bc * a * c - b * cz), float(ac * bc)}};
}

Mat4 shadowMatrix(const Vec3& d, const Vec4& p)
{
    const float pv[4] = {p.x, p.y, p.z, p.w};
    const float dv[4] = {d.x, d.y, d.z, 1.0f};
    // A row vector v times the result is (v.P) d' + k v, so a point on the plane, where v.P = 0,
    // is only scaled by k.
    const float k = ((p.x * d.x + p.y * d.y) + p.z * d.z) + p.w;
    Mat4 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i * 4 + j] = pv[i] * dv[j] + (i == j ? k : 0.0f);
    return m;
}

void fill32(void* dst, uint32_t value, size_t n)
{
    auto* p = static_cast<uint32_t*>(dst);
    for (size_t i = 0; i < n; ++i)
        p[i] = value;
}
