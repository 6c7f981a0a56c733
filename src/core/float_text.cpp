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
    // The fewest significant digits that read back as the same float; printf
    // rounds them correctly, so the first precision that reads back is the
    // shortest text.
    char text[48];
    for (int precision = 0; precision < 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*e", precision, double(std::fabs(value)));
        if (std::strtof(text, nullptr) == std::fabs(value))
            break;
    }
    // text is "D.DDDe+XX": the digits and the decimal exponent of the first.
    std::string digits;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    const int exponent = std::atoi(p + 1);
    const int n = int(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (n > 1)
        scientific += "." + digits.substr(1);
    char tail[8];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += tail;

    std::string fixed;
    if (exponent < 0)
        fixed = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    else if (n <= exponent + 1)
        fixed = digits + std::string(size_t(exponent + 1 - n), '0');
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
