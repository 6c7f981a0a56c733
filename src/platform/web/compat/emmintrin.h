// Emscripten's SSE2 header, with its float-to-integer conversions replaced: it
// converts lane by lane through lrint, several times slower than one vector
// rounding. These give the SSE2 results for every input: nearest with ties to
// even (or towards zero for the "t" forms), and 0x80000000 for NaN and for
// whatever lies outside the int32 range. Only the web build finds this file
// (src/platform/web/toolchain.cmake puts its folder first).
#pragma once

#define _mm_cvtps_epi32 emscripten_mm_cvtps_epi32
#define _mm_cvttps_epi32 emscripten_mm_cvttps_epi32
#define _mm_cvtss_si32 emscripten_mm_cvtss_si32
#define _mm_cvtsd_si32 emscripten_mm_cvtsd_si32
#include_next <emmintrin.h>
#undef _mm_cvtps_epi32
#undef _mm_cvttps_epi32
#undef _mm_cvtss_si32
#undef _mm_cvtsd_si32

#include <wasm_simd128.h>

// Whole-number lanes r into int32, 0x80000000 where r is NaN or out of range.
static __inline__ __m128i __attribute__((__always_inline__, __nodebug__)) quenmara_wholeLanesToInt(v128_t r)
{
    const v128_t inRange = wasm_v128_and(wasm_f32x4_ge(r, wasm_f32x4_splat(-2147483648.0f)),
                                         wasm_f32x4_lt(r, wasm_f32x4_splat(2147483648.0f)));
    return (__m128i)wasm_v128_bitselect(wasm_i32x4_trunc_sat_f32x4(r), wasm_i32x4_splat((int)0x80000000), inRange);
}

static __inline__ __m128i __attribute__((__always_inline__, __nodebug__)) _mm_cvtps_epi32(__m128 a)
{
    return quenmara_wholeLanesToInt(wasm_f32x4_nearest((v128_t)a));
}

static __inline__ __m128i __attribute__((__always_inline__, __nodebug__)) _mm_cvttps_epi32(__m128 a)
{
    return quenmara_wholeLanesToInt(wasm_f32x4_trunc((v128_t)a));
}

static __inline__ int __attribute__((__always_inline__, __nodebug__)) _mm_cvtss_si32(__m128 a)
{
    const float r = __builtin_rintf(((__f32x4)a)[0]);
    return r >= -2147483648.0f && r < 2147483648.0f ? (int)r : (int)0x80000000;
}

static __inline__ int __attribute__((__always_inline__, __nodebug__)) _mm_cvtsd_si32(__m128d a)
{
    const double r = __builtin_rint(((__f64x2)a)[0]);
    return r >= -2147483648.0 && r < 2147483648.0 ? (int)r : (int)0x80000000;
}
