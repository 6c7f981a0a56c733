// Offers the floor-and-shadow tests a slow reference of model 0's shadows: where
// the ray from the spot through a vertex meets the shadow plane, and the shadow
// triangle darkening each pixel of its rows once (the mask remembers it).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/vector.h"
#include "raster/raster.h"
#include "compare.h"

namespace support {

// Rounded to nearest (ties to even), then saturated to 16 bits.
inline int16_t saturate16(double v)
{
    const double r = std::nearbyint(v);
    return int16_t(r < -32768 ? -32768 : (r > 32767 ? 32767 : r));
}

// d the unit direction from the spot through v, k = P . (d, 1); the 4 x 4 matrix
// P (d, 1)^T + k I applied to (v, 1), rounded, moved by the centre, saturated.
inline TriangleVertex shadowCorner(const Vec3& v, const Vec3& spot, const Vec4& plane, int cx, int cy)
{
    float d[3] = {v.x - spot.x, v.y - spot.y, v.z - spot.z};
    const float r = 1.0f / std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    for (float& c : d)
        c *= r;
    const float P[4] = {plane.x, plane.y, plane.z, plane.w};
    const float dp[4] = {d[0], d[1], d[2], 1.0f};
    const float k = ((P[0] * d[0] + P[1] * d[1]) + P[2] * d[2]) + P[3];
    float M[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            M[i][j] = i == j ? P[i] * dp[j] + k : P[i] * dp[j];
    float s[2];
    for (int j = 0; j < 2; ++j)
        s[j] = ((v.x * M[0][j] + v.y * M[1][j]) + v.z * M[2][j]) + M[3][j];
    TriangleVertex c;
    c.x = saturate16(std::nearbyint(double(s[0])) + cx);
    c.y = saturate16(std::nearbyint(double(s[1])) + cy);
    return c;
}

// Row y from x1 to x2 - 1 (ends in either order), never row 0; each pixel not
// yet in the mask loses 0xAF from blue, green and red and 0xFF from the fourth
// byte, saturating at 0.
inline void shadowSpan(int64_t x1, int64_t x2, int y, int w, int h, std::vector<uint32_t>& frame,
                       std::vector<uint8_t>& mask)
{
    if (y <= 0 || y >= h || x1 == x2)
        return;
    if (x2 < x1)
        std::swap(x1, x2);
    if (x1 >= w || x2 <= 0)
        return;
    x1 = std::max<int64_t>(x1, 0);
    x2 = std::min<int64_t>(x2, w);
    for (int64_t x = x1; x < x2; ++x) {
        const size_t i = size_t(y * w + x);
        if (mask[i] == 0) {
            uint32_t out = 0;
            for (int k = 0; k < 32; k += 8) {
                const int b = int((frame[i] >> k) & 0xFF) - int((0xFFAFAFAFu >> k) & 0xFF);
                out |= uint32_t(std::max(b, 0)) << k;
            }
            frame[i] = out;
            mask[i] = 1;
        }
    }
}

// Corners by row (stable: equal rows keep their order), nothing when every x or
// every y is negative, both edges in 16.16 with 64-bit slopes.
inline void shadowTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, int w, int h,
                           std::vector<uint32_t>& frame, std::vector<uint8_t>& mask)
{
    const std::array<const TriangleVertex*, 3> p = rowOrder(v0, v1, v2);
    const TriangleVertex *a = p[0], *b = p[1], *c = p[2];
    if ((a->x < 0 && b->x < 0 && c->x < 0) || (a->y < 0 && b->y < 0 && c->y < 0))
        return;
    const auto slope = [](const TriangleVertex* u, const TriangleVertex* l) -> int64_t {
        return l->y == u->y ? 0 : (int64_t(l->x) - u->x) * 65536 / (l->y - u->y);
    };
    const int64_t ab = slope(a, b), ac = slope(a, c), bc = slope(b, c);
    int64_t first = int64_t(a->x) * 65536, second = first;
    for (int y = a->y; y < b->y; ++y) {
        shadowSpan(first >> 16, second >> 16, y, w, h, frame, mask);
        first += ac;
        second += ab;
    }
    second = int64_t(b->x) * 65536;
    for (int y = b->y; y < c->y; ++y) {
        shadowSpan(first >> 16, second >> 16, y, w, h, frame, mask);
        first += ac;
        second += bc;
    }
}

}  // namespace support
