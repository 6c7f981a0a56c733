// Which paths the SSE2-using units compile. QUENMARA_SSE2 is 1 when the compiler
// offers SSE2 and the build did not ask for the scalar paths (cmake
// -DQUENMARA_SIMD=OFF defines QUENMARA_NO_SIMD), else 0; test it with #if. Both
// paths give the same pixels; the scalar ones keep working on x86-64, where SSE2
// cannot be turned off in the compiler, because this macro alone selects them.
#pragma once

#if defined(__SSE2__) && !defined(QUENMARA_NO_SIMD)
#define QUENMARA_SSE2 1
#include <emmintrin.h>
#else
#define QUENMARA_SSE2 0
#endif

// x86-64 always has SSE2: there only the build option may select the scalar paths.
#if defined(__x86_64__) && !defined(QUENMARA_NO_SIMD) && !QUENMARA_SSE2
#error "the SSE2 paths are off in a build that asked for them"
#endif

// Asks for the cache line at p ahead of its use; never faults. An asm on x86:
// the compiler takes a function that does nothing but __builtin_prefetch for one
// without effects and drops the calls to it.
inline void prefetchLine(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 0, 3);
#endif
}
