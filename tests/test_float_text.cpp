// The printf-based number texts against the C++ library's std::to_chars, their
// reference on a build that has it: the same characters for hand-picked floats
// (ties between the fixed and scientific forms, the exponent's edges, the
// subnormals) and for a spread of bit patterns over the whole range.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/float_text.h"

namespace {
std::string portable(float v)
{
    char text[32];
    return std::string(text, shortestFloatTextPortable(text, text + sizeof text, v));
}

std::string library(float v)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

float fromBits(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
}  // namespace

TEST(FloatText, HandPickedFloatsAsTheLibraryWritesThem)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},          {-0.0f, "-0"},        {1.0f, "1"},          {-2.5f, "-2.5"},
        {0.1f, "0.1"},        {100.0f, "100"},      {1e5f, "1e+05"},      {10000.0f, "10000"},  {34089789440.0f, "34089789440"},
        {123456.0f, "123456"}, {0.001f, "0.001"},   {0.0001f, "1e-04"},  {0.00001f, "1e-05"},
        {1.5e-5f, "1.5e-05"}, {3.4028235e38f, "3.4028235e+38"}, {1e-45f, "1e-45"},
        {16777216.0f, "16777216"}, {0.3f, "0.3"}, {1.0f / 3.0f, "0.33333334"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portable(c.value), c.text) << c.text;
        EXPECT_EQ(library(c.value), c.text) << c.text;
    }
    EXPECT_EQ(portable(std::numeric_limits<float>::infinity()), library(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(portable(-std::numeric_limits<float>::infinity()), library(-std::numeric_limits<float>::infinity()));
}

TEST(FloatText, BitPatternsOverTheWholeRange)
{
    std::mt19937 random(12345);
    int compared = 0;
    for (int i = 0; i < 100000; ++i) {
        const float v = fromBits(uint32_t(random()));
        if (std::isnan(v))
            continue;
        ASSERT_EQ(portable(v), library(v)) << v;
        ++compared;
    }
    // Every power of two and its neighbours: where the gap below a float is half
    // the gap above, the shortest digits are least obvious.
    for (int e = -149; e <= 127; ++e) {
        const float p = std::ldexp(1.0f, e);
        for (const float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, std::numeric_limits<float>::infinity())}) {
            if (std::isfinite(v)) {
                ASSERT_EQ(portable(v), library(v)) << v;
            }
        }
    }
    EXPECT_GT(compared, 99000);
}

TEST(FloatText, WholeNumbersAsFixedWithNoFraction)
{
    for (const double whole : {0.0, 7.0, 18446744073709551616.0, 3.4028234663852886e38, 1e300}) {
        char text[400];
        const auto r = std::to_chars(text, text + sizeof text, whole, std::chars_format::fixed, 0);
        EXPECT_EQ(wholeNumberText(whole), std::string(text, r.ptr));
    }
    EXPECT_EQ(wholeNumberText(18446744073709551616.0), "18446744073709551616");
}
