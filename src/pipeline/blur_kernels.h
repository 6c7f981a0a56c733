// The motion blur's pixel kernels: the byte average and fade of four packed
// bytes, one row of the pass (vector and plain) and two rows side by side, the
// columns of a row that hold anything but 0, and the whole pass on one thread
// with its pixel-by-pixel reference (motionBlurPass and motionBlurPassScalar, declared in frame.h). The
// strips that spread the pass over the pool are in blur_strips.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include "core/simd.h"

namespace blur {

// Byte-wise (a + b + 1) / 2 rounded down, and 1 subtracted from every non-zero
// byte: the pass's two operations on four packed bytes.
inline uint32_t averageBytes(uint32_t a, uint32_t b) { return (a | b) - (((a ^ b) & 0xFEFEFEFEu) >> 1); }

inline uint32_t fadeBytes(uint32_t v)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t b = (v >> shift) & 0xFFu;
        out |= (b ? b - 1 : 0) << shift;
    }
    return out;
}

inline uint32_t blurPixel(uint32_t left, uint32_t up, uint32_t down, uint32_t right)
{
    return fadeBytes(averageBytes(averageBytes(down, up), averageBytes(left, right)));
}

// Per row of a frame, the columns lo .. hi-1 outside which every pixel is 0
// (lo >= hi: the row is 0).
struct RowExtent {
    int32_t lo = 0, hi = 0;
};

// The least extent holding both.
inline RowExtent spanning(RowExtent a, RowExtent b)
{
    if (a.lo >= a.hi)
        return b;
    if (b.lo >= b.hi)
        return a;
    return RowExtent{a.lo < b.lo ? a.lo : b.lo, a.hi > b.hi ? a.hi : b.hi};
}

// The pass walks whole groups of four in memory order from row 1 to row h - 4,
// so when w x (h - 4) is not a multiple of 4 the last pixels of row h - 4 are
// reached by no group and keep what they held: how many.
inline size_t unwalkedPixels(size_t w, int h) { return h > 4 ? w * size_t(h - 4) % 4 : 0; }

// Groups of four per row, the last one short when the width is not a multiple
// of 4; a bit per group in words of 64.
inline size_t groupsPerRow(size_t w) { return (w + 3) / 4; }
inline size_t groupWords(size_t w) { return (groupsPerRow(w) + 63) / 64; }

#if QUENMARA_SSE2
inline __m128i load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i blurGroup(__m128i left, __m128i up, __m128i down, __m128i right)
{
    return _mm_subs_epu8(_mm_avg_epu8(_mm_avg_epu8(down, up), _mm_avg_epu8(left, right)), _mm_set1_epi8(1));
}
#endif

// One row of the pass: out[0 .. w-1] from the finished row above it (`up`, whose
// last four pixels are the ones left of out[0]) and the previous frame from the
// same row on (`old`: old[c + 4] and old[c + w] are the right and lower
// neighbours). `old` may be `out` (in place): every old pixel is read before the
// group that holds it is written.
//
// Only columns from .. to-1 are computed (from a multiple of 4; to a multiple
// of 4 or w), the rest set to 0: the caller knows that every neighbour of the
// groups outside is 0 there, and that the values coming from the left have
// died out by `to` (see below), so they come out 0. Of those, only the ones in
// `dirty` are cleared: the caller knows out to hold 0 outside it.
//
// Where the upper, lower and right neighbours of a run of 16 groups are all 0,
// each group's byte is at most a quarter of the one before it, less 1 (255, 63,
// 15, 3, 0): from the fourth group on every value is 0 whatever came before.
// Only the first four are computed, so the chain of values starts again from 0
// after the run and the next run need not wait for it.
void blurRow(uint32_t* out, const uint32_t* up, const uint32_t* old, size_t w, size_t from = 0, size_t to = SIZE_MAX,
             RowExtent dirty = RowExtent{0, INT32_MAX});

// Two rows of the pass, as blurRow makes them one after the other: out from up
// and old, then out + w from out and old + w. Both are computed over columns
// from .. to-1, which must hold both rows' columns; dirty and dirtyBelow are
// where the two rows may hold anything but 0. Not in place: out may not be old.
void blurRowPair(uint32_t* out, const uint32_t* up, const uint32_t* old, size_t w, size_t from, size_t to,
                 RowExtent dirty, RowExtent dirtyBelow);

// The columns of row[a .. b-1] (a and b multiples of 4, or b the width) that
// hold anything but 0, as lo .. hi-1.
RowExtent nonZeroColumns(const uint32_t* row, size_t a, size_t b);

}  // namespace blur
