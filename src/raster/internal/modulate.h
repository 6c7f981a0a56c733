// Channel products shared by the models that multiply two colours byte by byte
// (models 6, 7 and 8): each byte of the result is (a byte x b byte) >> 8. The
// four products are formed together with 16-bit multiplies (a product of two
// bytes fits in 16 bits); the scalar form beside it is the reference.
#pragma once

#include <cstdint>
#include "core/simd.h"

inline uint32_t modulateBytesScalar(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= ((((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu)) >> 8) << shift;
    return out;
}

inline uint32_t modulateBytes(uint32_t a, uint32_t b)
{
#if QUENMARA_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(a)), zero);
    const __m128i wb = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(b)), zero);
    const __m128i p = _mm_srli_epi16(_mm_mullo_epi16(wa, wb), 8);  // at most 254: packs unchanged
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
#else
    return modulateBytesScalar(a, b);
#endif
}
