// Offers the tests that check a routine against a slow reference a fixed-seed
// generator (the same cases on every machine) and a comparison of two buffers
// that prints the first differing element and a picture of where they differ.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/types.h"

namespace support {

// xorshift, seeded so that nearby seeds give unrelated sequences.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 16);
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }  // inclusive
    float real(float lo, float hi) { return lo + (hi - lo) * float(next() & 0xFFFFFF) / float(0x1000000); }
};

// Corners by row, top first; corners on one row keep the order they were given
// in (std::stable_sort, not the rasterizers' own exchanges).
template <class V>
std::array<const V*, 3> rowOrder(const V& v0, const V& v1, const V& v2)
{
    std::array<const V*, 3> p = {&v0, &v1, &v2};
    std::stable_sort(p.begin(), p.end(), [](const V* a, const V* b) { return a->y < b->y; });
    return p;
}

// A map's worth of random words.
inline std::vector<uint32_t> randomTexture(Rng& rng)
{
    std::vector<uint32_t> t(static_cast<size_t>(mapCells));
    for (uint32_t& c : t)
        c = rng.next();
    return t;
}

// Where two w x h buffers differ ('X') and agree ('.').
template <class T>
std::string differences(const std::vector<T>& a, const std::vector<T>& b, int w, int h)
{
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            s += a[size_t(y * w + x)] == b[size_t(y * w + x)] ? '.' : 'X';
        s += '\n';
    }
    return s;
}

template <class T>
std::string firstDifference(const std::vector<T>& expected, const std::vector<T>& actual, int w)
{
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i]) {
            std::ostringstream o;
            o << "first at (" << i % size_t(w) << ", " << i / size_t(w) << "): expected 0x" << std::hex
              << uint32_t(expected[i]) << " actual 0x" << uint32_t(actual[i]);
            return o.str();
        }
    return "none";
}

}  // namespace support

#define EXPECT_SAME_BUFFER(expected, actual, w, h, what)                                       \
    EXPECT_TRUE((expected) == (actual)) << what << ": " << support::firstDifference(expected, actual, w) \
                                        << "\n"                                               \
                                        << support::differences(expected, actual, w, h)
