// The motion blur's pixel kernels and the pass on one thread.
#include "pipeline/blur_kernels.h"

#include <algorithm>
#include <cstring>

#include "pipeline/frame.h"

namespace blur {

void blurRow(uint32_t* out, const uint32_t* up, const uint32_t* old, size_t w, size_t from, size_t to)
{
    to = std::min(to, w);
    if (from >= to) {
        std::memset(out, 0, w * 4);
        return;
    }
    std::memset(out, 0, from * 4);
    std::memset(out + to, 0, (w - to) * 4);
    size_t c = from;
#if QUENMARA_SSE2
    const __m128i zero = _mm_setzero_si128();
    __m128i previous = from == 0 ? load4(up + w - 4) : zero;
    const auto group = [&](size_t at) {
        previous = blurGroup(previous, load4(up + at), load4(old + at + w), load4(old + at + 4));
        store4(out + at, previous);
    };
    constexpr size_t run = 64;  // pixels: 16 groups
    for (; c + run <= to; c += run) {
        __m128i any = zero;
        for (size_t k = 0; k < run; k += 4)
            any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(load4(old + c + k + w), load4(up + c + k)),
                                                 load4(old + c + k + 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
            for (size_t k = 0; k < 16; k += 4)
                group(c + k);
            for (size_t k = 16; k < run; k += 4)
                store4(out + c + k, zero);
            previous = zero;
        } else {
            for (size_t k = 0; k < run; k += 4)
                group(c + k);
        }
    }
    for (; c + 4 <= to; c += 4)
        group(c);
#endif
    for (; c < to; ++c)
        out[c] = blurPixel(c >= 4 ? out[c - 4] : up[w + c - 4], up[c], old[c + w], old[c + 4]);
}

// The columns of row[a .. b-1] (a and b multiples of 4, or b the width) that
// hold anything but 0, as lo .. hi-1.
RowExtent nonZeroColumns(const uint32_t* row, size_t a, size_t b)
{
    size_t lo = a, hi = b;
#if QUENMARA_SSE2
    const __m128i zero = _mm_setzero_si128();
    const auto zero16 = [&](size_t c) {
        const __m128i any = _mm_or_si128(_mm_or_si128(load4(row + c), load4(row + c + 4)),
                                         _mm_or_si128(load4(row + c + 8), load4(row + c + 12)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF;
    };
    while (lo + 16 <= hi && zero16(lo))
        lo += 16;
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
