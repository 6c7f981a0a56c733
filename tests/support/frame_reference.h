// Offers the frame tests slow references of the motion-blur pass (one group of
// four pixels at a time, in place, in memory order) and of the row-vector
// transform the frame applies to positions and normals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/vector.h"

namespace support {

// Row 0 cleared; groups of four pixels in memory order from row 1 to row h - 4,
// each from its neighbours as they stand at that moment (above and left already
// new): the rounded-up average of the vertical pair and of the pixels four
// either side, averaged again and less 1 (saturating), every byte alike; row
// h - 3 cleared; rows h - 2 and h - 1 kept.
inline void motionBlurReference(std::vector<uint32_t>& p, int w, int h)
{
    std::fill(p.begin(), p.begin() + w, 0u);
    const auto avg = [](uint32_t a, uint32_t b) {
        uint32_t r = 0;
        for (int k = 0; k < 32; k += 8)
            r |= ((((a >> k) & 0xFF) + ((b >> k) & 0xFF) + 1) / 2) << k;
        return r;
    };
    const auto fade = [](uint32_t a) {
        uint32_t r = 0;
        for (int k = 0; k < 32; k += 8)
            r |= (((a >> k) & 0xFF) == 0 ? 0 : ((a >> k) & 0xFF) - 1) << k;
        return r;
    };
    const size_t groups = size_t(w) * size_t(h - 4) / 4;
    for (size_t g = 0; g < groups; ++g) {
        const size_t at = size_t(w) + 4 * g;
        uint32_t out[4];
        for (size_t j = 0; j < 4; ++j)
            out[j] = fade(avg(avg(p[at + j + size_t(w)], p[at + j - size_t(w)]), avg(p[at + j - 4], p[at + j + 4])));
        for (size_t j = 0; j < 4; ++j)
            p[at + j] = out[j];
    }
    std::fill(p.begin() + (h - 3) * w, p.begin() + (h - 2) * w, 0u);
}

// v as a row vector: x row 0 + y row 1 + z row 2.
inline Vec3 rowTimes(const Vec3& v, const Mat3& m)
{
    return Vec3{(v.x * m.m[0] + v.y * m.m[3]) + v.z * m.m[6], (v.x * m.m[1] + v.y * m.m[4]) + v.z * m.m[7],
                (v.x * m.m[2] + v.y * m.m[5]) + v.z * m.m[8]};
}

}  // namespace support
