// Float-to-integer conversions used everywhere. All are defined for every input:
// NaN gives 0 and out-of-range values saturate, where a plain C++ cast would be
// undefined behaviour. Rounding is to nearest with ties to even.
#pragma once

#include <cmath>
#include <cstdint>
#include "core/simd.h"

// Nearest, ties to even; saturates to int32; NaN gives 0.
inline int32_t roundToInt(float v)
{
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
#if QUENMARA_SSE2
    return _mm_cvtss_si32(_mm_set_ss(v));  // MXCSR default: nearest, ties to even
#else
    return int32_t(std::nearbyint(v));
#endif
}

inline int32_t roundToInt(double v)
{
    if (!(v >= -2147483648.0 && v < 2147483648.0))
        return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
#if QUENMARA_SSE2
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    return int32_t(std::nearbyint(v));
#endif
}

// Extended-precision sums are held in long double; rounded through double is not
// exact for ties, so round the long double itself. rintl, not nearbyintl: the
// same result in the default rounding mode, without nearbyintl's costly save and
// restore of the floating-point environment (about 40 times slower).
inline int32_t roundToInt(long double v)
{
    if (!(v >= -2147483648.0L && v < 2147483648.0L))
        return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
    return int32_t(std::rintl(v));
}

// roundToInt of a value formed in long double, given `near`, the same value
// formed in double from the same inputs (which the caller keeps small enough
// that both lie within 2^-30 of the exact value): where near is more than 1e-6
// from any half-integer, both round to the same integer and the long double
// form, several times slower, is not made. Otherwise extended() forms it.
template <class Extended>
inline int32_t roundToIntAsExtended(double near, Extended&& extended)
{
    if (near > -1048576.0 && near < 1048576.0) {
        const int32_t rounded = roundToInt(near);
        if (std::fabs(near - double(rounded)) < 0.5 - 1e-6)
            return rounded;
    }
    return roundToInt(extended());
}

// Toward zero; saturates to int32; NaN gives 0.
inline int32_t truncToInt(float v)
{
    if (!(v > -2147483649.0f && v < 2147483648.0f))
        return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
    return int32_t(v);
}

inline int32_t truncToInt(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
    return int32_t(v);
}

inline int16_t saturate16(int32_t v)
{
    return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Nearest (ties to even), then saturated to signed 16 bits.
template <typename F>
inline int16_t roundToInt16(F v)
{
    return saturate16(roundToInt(v));
}

// Nearest (ties to even) as 32 bits, of which the low 16 bits are kept.
template <typename F>
inline int16_t roundToInt16Wrapped(F v)
{
    return int16_t(uint16_t(uint32_t(roundToInt(v))));
}

inline uint8_t clampByte(int32_t v)
{
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}
