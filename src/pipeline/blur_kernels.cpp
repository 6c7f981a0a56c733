// The motion blur's pixel kernels and the pass on one thread.
#include "pipeline/blur_kernels.h"

#include <algorithm>
#include <cstring>

#include "pipeline/frame.h"

namespace blur {

namespace {

// out[a .. b-1] set to 0 where it lies in `dirty`.
void clearDirty(uint32_t* out, size_t a, size_t b, RowExtent dirty)
{
    a = std::max(a, size_t(std::max(dirty.lo, 0)));
    b = std::min(b, size_t(std::max(dirty.hi, 0)));
    if (a < b)
        std::memset(out + a, 0, (b - a) * 4);
}

#if QUENMARA_SSE2
constexpr size_t blurRun = 64;  // pixels: 16 groups

// The bytes of p[0 .. blurRun-1] or-ed together.
__m128i orRun(const uint32_t* p)
{
    __m128i any = _mm_setzero_si128();
    for (size_t k = 0; k < blurRun; k += 4)
        any = _mm_or_si128(any, load4(p + k));
    return any;
}

bool isZero(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF; }
#endif

}  // namespace

void blurRow(uint32_t* out, const uint32_t* up, const uint32_t* old, size_t w, size_t from, size_t to,
             RowExtent dirty)
{
    to = std::min(to, w);
    if (from >= to) {
        clearDirty(out, 0, w, dirty);
        return;
    }
    clearDirty(out, 0, from, dirty);
    clearDirty(out, to, w, dirty);
    size_t c = from;
#if QUENMARA_SSE2
    const __m128i zero = _mm_setzero_si128();
    __m128i previous = from == 0 ? load4(up + w - 4) : zero;
    const auto group = [&](size_t at) {
        previous = blurGroup(previous, load4(up + at), load4(old + at + w), load4(old + at + 4));
        store4(out + at, previous);
    };
    for (; c + blurRun <= to; c += blurRun) {
        if (isZero(_mm_or_si128(_mm_or_si128(orRun(old + c + w), orRun(up + c)), orRun(old + c + 4)))) {
            // A chain that comes in at 0 stays 0 all the way.
            size_t k = 0;
            if (!isZero(previous))
                for (; k < 16; k += 4)
                    group(c + k);
            for (; k < blurRun; k += 4)
                store4(out + c + k, zero);
            previous = zero;
        } else {
            for (size_t k = 0; k < blurRun; k += 4)
                group(c + k);
        }
    }
    for (; c + 4 <= to; c += 4)
        group(c);
#endif
    for (; c < to; ++c)
        out[c] = blurPixel(c >= 4 ? out[c - 4] : up[w + c - 4], up[c], old[c + w], old[c + 4]);
}

// Two chains of groups side by side, one per row, so that each hides the
// other's latency. The second row's group c reads the first row's group c,
// computed just before it, and its first group would read the first row's last
// one: from 0 the rows are made one after the other.
void blurRowPair(uint32_t* out, const uint32_t* up, const uint32_t* old, size_t w, size_t from, size_t to,
                 RowExtent dirty, RowExtent dirtyBelow)
{
    to = std::min(to, w);
    uint32_t* const out1 = out + w;
    const uint32_t* const old1 = old + w;
#if QUENMARA_SSE2
    if (from == 0 || from >= to) {
        blurRow(out, up, old, w, from, to, dirty);
        blurRow(out1, out, old1, w, from, to, dirtyBelow);
        return;
    }
    clearDirty(out, 0, from, dirty);
    clearDirty(out, to, w, dirty);
    clearDirty(out1, 0, from, dirtyBelow);
    clearDirty(out1, to, w, dirtyBelow);
    const __m128i zero = _mm_setzero_si128();
    __m128i previous0 = zero, previous1 = zero;
    const auto group0 = [&](size_t at) {
        previous0 = blurGroup(previous0, load4(up + at), load4(old1 + at), load4(old + at + 4));
        store4(out + at, previous0);
    };
    const auto group1 = [&](size_t at) {
        previous1 = blurGroup(previous1, load4(out + at), load4(old1 + at + w), load4(old1 + at + 4));
        store4(out1 + at, previous1);
    };
    size_t c = from;
    for (; c + blurRun <= to; c += blurRun) {
        // Pixels computed in each row, as blurRow would; the rest come out 0.
        // The second row's upper neighbours are all 0 where the first row's
        // are and its chain comes in at 0, so n0 <= n1.
        const bool quiet0 = isZero(_mm_or_si128(_mm_or_si128(orRun(old1 + c), orRun(up + c)), orRun(old + c + 4)));
        const size_t n0 = !quiet0 ? blurRun : isZero(previous0) ? 0 : 16;
        const bool quiet1 = n0 == 0 && isZero(_mm_or_si128(orRun(old1 + c + w), orRun(old1 + c + 4)));
        const size_t n1 = !quiet1 ? blurRun : isZero(previous1) ? 0 : 16;
        size_t k = 0;
        for (; k < n0; k += 4) {
            group0(c + k);
            group1(c + k);
        }
        for (size_t z = n0; z < blurRun; z += 4)
            store4(out + c + z, zero);
        for (; k < n1; k += 4)
            group1(c + k);
        for (; k < blurRun; k += 4)
            store4(out1 + c + k, zero);
        if (n0 < blurRun)
            previous0 = zero;
        if (n1 < blurRun)
            previous1 = zero;
    }
    for (; c + 4 <= to; c += 4) {
        group0(c);
        group1(c);
    }
    // A short last group; from > 0, so every left neighbour is in the row.
    for (size_t p = c; p < to; ++p)
        out[p] = blurPixel(out[p - 4], up[p], old1[p], old[p + 4]);
    for (size_t p = c; p < to; ++p)
        out1[p] = blurPixel(out1[p - 4], out[p], old1[p + w], old1[p + 4]);
#else
    blurRow(out, up, old, w, from, to, dirty);
    blurRow(out1, out, old1, w, from, to, dirtyBelow);
#endif
}

// The columns of row[a .. b-1] (a and b multiples of 4, or b the width) that
// hold anything but 0, as lo .. hi-1.
RowExtent nonZeroColumns(const uint32_t* row, size_t a, size_t b)
{
    size_t lo = a, hi = b;
#if QUENMARA_SSE2
    const auto any16 = [&](size_t c) {
        return _mm_or_si128(_mm_or_si128(load4(row + c), load4(row + c + 4)),
                            _mm_or_si128(load4(row + c + 8), load4(row + c + 12)));
    };
    const auto zero16 = [&](size_t c) { return isZero(any16(c)); };
    // Most rows of a sparse frame are 0 for long stretches: 64 pixels a test there.
    const auto zero64 = [&](size_t c) { return isZero(orRun(row + c)); };
    while (lo + 64 <= hi && zero64(lo))
        lo += 64;
    while (lo + 16 <= hi && zero16(lo))
        lo += 16;
    while (hi >= lo + 64 && zero64(hi - 64))
        hi -= 64;
    while (hi >= lo + 16 && zero16(hi - 16))
        hi -= 16;
#endif
    while (lo < hi && row[lo] == 0)
        ++lo;
    while (hi > lo && row[hi - 1] == 0)
        --hi;
    return lo < hi ? RowExtent{int32_t(lo), int32_t(hi)} : RowExtent{};
}

}  // namespace blur

using namespace blur;

namespace {

// Frames narrower or lower than 4 pixels are only cleared.
bool blurFrameTooSmall(uint32_t* pixels, int width, int height)
{
    if (width >= 4 && height >= 4)
        return false;
    std::memset(pixels, 0, size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4);
    return true;
}

}  // namespace

// Row by row in place: each row's upper neighbours are finished, its lower and
// right ones not yet touched.
void motionBlurPass(uint32_t* pixels, int width, int height)
{
    if (blurFrameTooSmall(pixels, width, height))
        return;
    const size_t w = size_t(width);
    uint32_t* const unwalked = pixels + size_t(height - 3) * w - unwalkedPixels(w, height);
    uint32_t kept[3] = {};
    std::copy(unwalked, unwalked + unwalkedPixels(w, height), kept);
    std::memset(pixels, 0, w * 4);
    for (int r = 1; r <= height - 4; ++r)
        blurRow(pixels + size_t(r) * w, pixels + size_t(r - 1) * w, pixels + size_t(r) * w, w);
    std::copy(kept, kept + unwalkedPixels(w, height), unwalked);
    std::memset(pixels + size_t(height - 3) * w, 0, w * 4);
}

// Pixel by pixel equals group by group: a pixel reads only neighbours 4 or a
// row apart, never another pixel of its own group.
void motionBlurPassScalar(uint32_t* pixels, int width, int height)
{
    if (blurFrameTooSmall(pixels, width, height))
        return;
    const size_t w = size_t(width);
    std::memset(pixels, 0, w * 4);
    const size_t end = w * size_t(height - 3);
    for (size_t p = w; p < end - unwalkedPixels(w, height); ++p)
        pixels[p] = blurPixel(pixels[p - 4], pixels[p - w], pixels[p + w], pixels[p + 4]);
    std::memset(pixels + end, 0, w * 4);
}
