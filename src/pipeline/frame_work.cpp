// Per-frame memory work of the window thread on the render pool: row bands for
// the clear, the depth fill and the presentation copy, vertex chunks for the
// transforms, and the motion blur as guessed bands mended in order. Owns the
// blur's copy of the previous frame (grown once, kept).
#include "pipeline/frame_work.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/mesh_store.h"
#include "pipeline/frame.h"
#include "pipeline/screen.h"
#include "pipeline/workers.h"
#include "platform/platform.h"

namespace {

// Row bands per participant for the memory passes: a little more than one each
// evens out threads that start late.
constexpr int bandsPerThread = 2;
constexpr uint32_t vertexChunk = 2048;

// The frame before the blur pass, which every band reads its lower and right
// neighbours (and its guess of the row above) from.
std::vector<uint32_t> blurSource;

// The clear and fill left to the strips.
struct PendingRows {
    bool clear = false;
    bool fill = false;
    uint32_t depthFar = 0;
};
PendingRows pending;

bool parallel() { return renderThreadCount() > 1; }

// Row r of `bands` equal bands over rows first..end-1.
int bandRow(int first, int end, int bands, int r) { return first + int(int64_t(end - first) * r / bands); }

int bandCount(int rows) { return std::max(1, std::min(rows, bandsPerThread * renderThreadCount())); }

// ---- Motion blur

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

inline uint32_t blurPixel(uint32_t left, uint32_t up, uint32_t right, uint32_t down)
{
    return fadeBytes(averageBytes(averageBytes(down, up), averageBytes(left, right)));
}

// Pixels from..to-1 of the pass (indices into the frame, w per row):
//   out[p] = fade(avg(avg(old[p + w], up[p - w]), avg(left(p - 4), old[p + 4])))
// where left(q) is left[q] for q < from and the pixel just written otherwise. A
// pixel reads nothing of its own group of four, so four at a time is the same.
// Returns whether any pixel changed from what out held before, and counts in
// `unchanged` the pixels at the end of the run that kept their value.
template <bool Compare>
bool blurRun(uint32_t* out, const uint32_t* left, const uint32_t* up, const uint32_t* old, size_t from, size_t to,
             size_t w, size_t* unchanged = nullptr, size_t stopAfter = 0)
{
    bool changed = false;
    size_t p = from;
#if defined(__SSE2__)
    const auto load = [](const uint32_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    const __m128i one = _mm_set1_epi8(1);
    __m128i previous = load(left + from - 4);
    for (; p + 4 <= to; p += 4) {
        const __m128i vertical = _mm_avg_epu8(load(old + p + w), load(up + p - w));
        const __m128i horizontal = _mm_avg_epu8(previous, load(old + p + 4));
        const __m128i value = _mm_subs_epu8(_mm_avg_epu8(vertical, horizontal), one);
        if constexpr (Compare) {
            const __m128i before = load(out + p);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(value, before)) != 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), value);
                changed = true;
                *unchanged = 0;
            } else {
                *unchanged += 4;
            }
            if (p + 4 >= stopAfter && *unchanged >= w)
                return changed;
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), value);
        }
        previous = value;
    }
#endif
    for (; p < to; ++p) {
        const uint32_t l = p - 4 >= from ? out[p - 4] : left[p - 4];
        const uint32_t value = blurPixel(l, up[p - w], old[p + 4], old[p + w]);
        if constexpr (Compare) {
            if (value != out[p]) {
                out[p] = value;
                changed = true;
                *unchanged = 0;
            } else {
                ++*unchanged;
            }
            if (p + 1 >= stopAfter && *unchanged >= w)
                return changed;
        } else {
            out[p] = value;
        }
    }
    return changed;
}

struct BlurPlan {
    uint32_t* pixels;
    const uint32_t* old;
    size_t w;
    int h;
    int bands;  // over rows 1 .. h - 4
};

size_t bandStart(const BlurPlan& b, int k) { return size_t(bandRow(1, b.h - 3, b.bands, k)) * b.w; }

// Band 0 starts below row 0, which is already 0: it is exact. Every later band
// guesses the row above it and the pixels left of its start by their old values.
void blurBand(const BlurPlan& b, int k)
{
    const size_t s = bandStart(b, k), e = bandStart(b, k + 1);
    if (s >= e)
        return;
    if (k == 0) {
        blurRun<false>(b.pixels, b.pixels, b.pixels, b.old, s, e, b.w);
        return;
    }
    const size_t firstRowEnd = std::min(e, s + b.w);
    blurRun<false>(b.pixels, b.old, b.old, b.old, s, firstRowEnd, b.w);
    if (firstRowEnd < e)
        blurRun<false>(b.pixels, b.pixels, b.pixels, b.old, firstRowEnd, e, b.w);
}

// Band k > 0 once every band above it holds its true pixels: recomputed in
// memory order from the true neighbours until, past the band's first row, a
// whole row's worth of pixels came out as guessed. From there each pixel's left
// and upper neighbours are the ones it was computed from, so it is right.
void mendBand(const BlurPlan& b, int k)
{
    const size_t s = bandStart(b, k), e = bandStart(b, k + 1);
    if (s >= e)
        return;
    size_t unchanged = 0;
    blurRun<true>(b.pixels, b.pixels, b.pixels, b.old, s, e, b.w, &unchanged, std::min(e, s + b.w));
}

void blurOnPool(uint32_t* pixels, int width, int height)
{
    const size_t w = size_t(width), total = w * size_t(height);
    if (blurSource.size() < total)
        blurSource.resize(total);
    BlurPlan plan{pixels, blurSource.data(), w, height, std::min(height - 4, bandCount(height - 4))};
    // The copy of rows 1 .. h - 3 (all the pass reads as old), and row 0 cleared.
    const int copyBands = bandCount(height);
    auto copy = [&](int k) {
        const int r0 = bandRow(0, height, copyBands, k), r1 = bandRow(0, height, copyBands, k + 1);
        const int c0 = std::max(r0, 1), c1 = std::min(r1, height - 2);
        if (c0 < c1)
            std::memcpy(blurSource.data() + size_t(c0) * w, pixels + size_t(c0) * w, size_t(c1 - c0) * w * 4);
        if (r0 == 0)
            std::memset(pixels, 0, w * 4);
    };
    runParallelFor(copyBands, copy);
    auto band = [&plan](int k) { blurBand(plan, k); };
    runParallelFor(plan.bands, band);
    for (int k = 1; k < plan.bands; ++k)
        mendBand(plan, k);
    std::memset(pixels + w * size_t(height - 3), 0, w * 4);
}

// Whether the blur can run in bands: the plain pass handles frames too small to
// blur and one-thread pools.
bool blurInBands(int width, int height) { return parallel() && width >= 4 && height >= 8; }

}  // namespace

void motionBlurPassParallel(uint32_t* pixels, int width, int height)
{
    if (!blurInBands(width, height)) {
        motionBlurPass(pixels, width, height);
        return;
    }
    blurOnPool(pixels, width, height);
}

void prepareFrameAndDepth(bool blur, uint32_t depthFar)
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    const size_t pixels = size_t(w) * size_t(h);
    if (!screen.frameBuffer || !screen.zBuffer || pixels == 0)
        return;
    if (!parallel()) {
        if (blur)
            motionBlurPass(screen.frameBuffer, w, h);
        else
            std::memset(screen.frameBuffer, 0, pixels * 4);
        fill32(screen.zBuffer, depthFar, pixels);
        return;
    }
    if (blur && blurInBands(w, h))
        blurOnPool(screen.frameBuffer, w, h);
    else if (blur)
        motionBlurPass(screen.frameBuffer, w, h);
    pending = PendingRows{!blur, true, depthFar};
}

void drawPendingRows(int r0, int r1)
{
    if (!pending.clear && !pending.fill)
        return;
    const int h = screen.renderHeight;
    r0 = std::max(r0, 0);
    r1 = std::min(r1, h);
    if (r0 >= r1)
        return;
    const size_t w = screen.renderWidth, from = size_t(r0) * w, count = size_t(r1 - r0) * w;
    if (pending.clear)
        std::memset(screen.frameBuffer + from, 0, count * 4);
    if (pending.fill)
        fill32(screen.zBuffer + from, pending.depthFar, count);
}

void finishPendingRows() { pending = PendingRows{}; }

void transformMesh(const Mat3& viewMatrix, const Mat3& viewRotation)
{
    const uint32_t n = mesh.vertexCount;
    const auto chunk = [&](uint32_t from, uint32_t to) {
        mat3TransformArray(viewMatrix, mesh.vertices + from, mesh.viewVertices + from, to - from);
        mat3TransformArray(viewRotation, mesh.vertexNormals + from, mesh.rotatedNormals + from, to - from);
    };
    if (!parallel() || n <= vertexChunk) {
        chunk(0, n);
        return;
    }
    auto job = [&](int i) { chunk(uint32_t(i) * vertexChunk, std::min(n, uint32_t(i + 1) * vertexChunk)); };
    runParallelFor(int((n + vertexChunk - 1) / vertexChunk), job);
}

void moveToRenderArea()
{
    const uint32_t n = mesh.vertexCount;
    const float cx = float(screen.centreX), cy = float(screen.centreY);
    const auto chunk = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) {
            mesh.viewVertices[i].x += cx;
            mesh.viewVertices[i].y += cy;
        }
    };
    if (!parallel() || n <= vertexChunk) {
        chunk(0, n);
        return;
    }
    auto job = [&](int i) { chunk(uint32_t(i) * vertexChunk, std::min(n, uint32_t(i + 1) * vertexChunk)); };
    runParallelFor(int((n + vertexChunk - 1) / vertexChunk), job);
}

void presentRenderArea()
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    if (!screen.frameBuffer)
        return;
    if (!parallel()) {
        platform::presentPixels(screen.frameBuffer, w, h, w, 0, titleHeight);
        return;
    }
    const int bands = bandCount(h);
    auto band = [&](int k) {
        const int r0 = bandRow(0, h, bands, k), r1 = bandRow(0, h, bands, k + 1);
        platform::copyPixelsToClient(screen.frameBuffer + size_t(r0) * size_t(w), w, r1 - r0, w, 0, titleHeight + r0);
    };
    runParallelFor(bands, band);
    platform::markClientSurfaceDirty();
}
