#include "core/float_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define QUENMARA_FLOAT_TO_CHARS 1
#else
#define QUENMARA_FLOAT_TO_CHARS 0
#endif

namespace {
char* put(char* out, char* last, const std::string& text)
{
    const size_t n = std::min(text.size(), size_t(last - out));
    std::memcpy(out, text.data(), n);
    return out + n;
}
}  // namespace

char* shortestFloatTextPortable(char* first, char* last, float value)
{
    std::string sign = std::signbit(value) ? "-" : "";
    if (std::isnan(value))
        return put(first, last, sign + "nan");
    if (std::isinf(value))
        return put(first, last, sign + "inf");
    if (value == 0.0f)
        return put(first, last, sign + "0");
    // The fewest significant digits that read back as the same float. printf
    // rounds them correctly, which reads back unless the float sits just above
    // a power of two, where the gap below is half the gap above: there the
    // digit string one step away may read back when the rounded one does not,
    // and the nearer of those two is the library's choice.
    const double exact = double(std::fabs(value));
    std::string digits;
    int exponent = 0;  // of the first digit
    for (int precision = 0; precision < 9 && digits.empty(); ++precision) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*e", precision, exact);
        unsigned long long rounded = 0;
        const char* p = text;
        for (; *p != 'e'; ++p)
            if (*p != '.')
                rounded = rounded * 10 + unsigned(*p - '0');
        const int scale = std::atoi(p + 1) - precision;  // value = digits x 10^scale
        double bestDistance = 0;
        for (const unsigned long long candidate : {rounded, rounded - 1, rounded + 1}) {
            if (candidate == 0)
                continue;
            std::snprintf(text, sizeof text, "%llue%d", candidate, scale);
            if (std::strtof(text, nullptr) != float(exact))
                continue;
            const double distance = std::fabs(std::strtod(text, nullptr) - exact);
            if (digits.empty() || distance < bestDistance) {
                digits = std::to_string(candidate);
                exponent = scale + int(digits.size()) - 1;
                bestDistance = distance;
            }
            if (candidate == rounded)
                break;
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int n = int(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (n > 1)
        scientific += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += tail;

    std::string fixed;
    if (exponent < 0)
        fixed = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    else if (n <= exponent + 1)
        fixed = wholeNumberText(double(std::fabs(value)));  // a whole number: its exact digits, as the library writes it
    else
        fixed = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
    return put(first, last, sign + (fixed.size() <= scientific.size() ? fixed : scientific));
}

char* shortestFloatText(char* first, char* last, float value)
{
#if QUENMARA_FLOAT_TO_CHARS
    return std::to_chars(first, last, value).ptr;
#else
    return shortestFloatTextPortable(first, last, value);
#endif
}

std::string wholeNumberText(double whole)
{
    // printf writes a whole double's every digit exactly, as to_chars does.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    return digits;
}
