// Per-frame memory work of the window thread on the render pool: row bands for
// the presentation copy, vertex chunks for the transforms, and the frame's
// clear, depth fill and motion blur left to the strips that draw the rows next.
// Owns that pending work.
#include "pipeline/frame_work.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/mesh_store.h"
#include "pipeline/frame.h"
#include "pipeline/screen.h"
#include "pipeline/workers.h"
#include "platform/platform.h"

namespace {

// Row bands per participant for the presentation copy: a little more than one
// each evens out threads that start late.
constexpr int bandsPerThread = 2;
constexpr uint32_t vertexChunk = 2048;

// The clear, fill, blur and row work left to the strips.
struct PendingRows {
    bool clear = false;
    bool fill = false;
    bool blur = false;
    uint32_t depthFar = 0;
    void (*rows)(int r0, int r1) = nullptr;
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

// Pixels from..to-1 of the pass in place, w per row: every pixel from the
// updated pixels 4 to its left and a row above and the not yet updated ones 4 to
// its right and a row below. A pixel reads nothing of its own group of four, so
// four at a time is the same.
//
// Where the upper, lower and right neighbours of a run of 16 groups are all 0,
// each group's byte is at most a quarter of the one before it, less 1 (255, 63,
// 15, 3, 0): from the fourth group on every value is 0 whatever came before, as
// every old pixel there already is. Only the first four are computed, and the
// chain of values starts again from 0 after the run, so the next run need not
// wait for it.
inline void blurRun(uint32_t* pixels, size_t from, size_t to, size_t w)
{
    size_t p = from;
#if defined(__SSE2__)
    const auto load = [pixels](size_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i)); };
    const __m128i one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
    __m128i previous = load(from - 4);
    const auto group = [&](size_t at) {
        const __m128i vertical = _mm_avg_epu8(load(at + w), load(at - w));
        const __m128i horizontal = _mm_avg_epu8(previous, load(at + 4));
        previous = _mm_subs_epu8(_mm_avg_epu8(vertical, horizontal), one);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + at), previous);
    };
    constexpr size_t run = 64;  // pixels: 16 groups
    while (p + run <= to) {
        __m128i any = zero;
        for (size_t k = 0; k < run; k += 4)
            any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(load(p + k + w), load(p + k - w)), load(p + k + 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
            for (size_t k = 0; k < 16; k += 4)
                group(p + k);
            previous = zero;
        } else {
            for (size_t k = 0; k < run; k += 4)
                group(p + k);
        }
        p += run;
    }
    for (; p + 4 <= to; p += 4)
        group(p);
#endif
    for (; p < to; ++p)
        pixels[p] = fadeBytes(averageBytes(averageBytes(pixels[p + w], pixels[p - w]),
                                           averageBytes(pixels[p - 4], pixels[p + 4])));
}

// The pass of motionBlurPass row by row, telling `released` after each row how
// many rows from the top it no longer reads: row r - 1 is read for the last time
// as the row above r. Every pixel depends on the one before it, so the pass
// itself is one walk; the strips below follow it down.
void blurReleasingRows(uint32_t* pixels, int width, int height, std::atomic<int>& released)
{
    const size_t w = size_t(width);
    if (width < 4 || height < 4) {
        std::memset(pixels, 0, w * size_t(height) * 4);
        released.store(height, std::memory_order_release);
        return;
    }
    std::memset(pixels, 0, w * 4);
    for (int r = 1; r <= height - 4; ++r) {
        blurRun(pixels, size_t(r) * w, size_t(r + 1) * w, w);
        released.store(r, std::memory_order_release);
    }
    std::memset(pixels + w * size_t(height - 3), 0, w * 4);
    released.store(height, std::memory_order_release);
}

// The pending clear and fill of rows r0..r1-1.
void clearAndFillRows(int r0, int r1)
{
    r0 = std::max(r0, 0);
    r1 = std::min(r1, int(screen.renderHeight));
    if (r0 >= r1)
        return;
    const size_t w = screen.renderWidth, from = size_t(r0) * w, count = size_t(r1 - r0) * w;
    if (pending.clear)
        std::memset(screen.frameBuffer + from, 0, count * 4);
    if (pending.fill)
        fill32(screen.zBuffer + from, pending.depthFar, count);
}

struct StripRun {
    int count;
    const int* rows;
    void (*draw)(int, void*);
    void* context;
    StripHistory* history;
    int order[maxRowStrips];
    std::atomic<int> released{0};
};

void drawTimed(StripRun& run, int s)
{
    if (!run.history) {
        run.draw(s, run.context);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    run.draw(s, run.context);
    run.history->nanoseconds[s] =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// With a pending blur, job 0 is the blur and job s + 1 strip s, which fills its
// depth rows at once and waits for the blur to release its rows before it
// draws. Jobs are taken in index order, so the blur is always under way before
// any strip waits for it.
void stripJob(int i, void* context)
{
    StripRun& run = *static_cast<StripRun*>(context);
    if (!pending.blur) {
        const int s = run.order[i];
        clearAndFillRows(run.rows[s], run.rows[s + 1]);
        if (pending.rows)
            pending.rows(run.rows[s], run.rows[s + 1]);
        drawTimed(run, s);
        return;
    }
    if (i == 0) {
        blurReleasingRows(screen.frameBuffer, screen.renderWidth, screen.renderHeight, run.released);
        return;
    }
    const int s = i - 1;
    clearAndFillRows(run.rows[s], run.rows[s + 1]);
    for (int spins = 0; run.released.load(std::memory_order_acquire) < run.rows[s + 1]; ++spins) {
#if defined(__SSE2__)
        if (spins < 4096) {
            _mm_pause();
            continue;
        }
#endif
        std::this_thread::yield();
    }
    if (pending.rows)
        pending.rows(run.rows[s], run.rows[s + 1]);
    drawTimed(run, s);
}

}  // namespace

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
    pending = PendingRows{!blur, true, blur, depthFar};
}

void leaveRowsToStrips(void (*rows)(int r0, int r1)) { pending.rows = rows; }

void motionBlurPassParallel(uint32_t* pixels, int width, int height)
{
    std::atomic<int> released{0};
    blurReleasingRows(pixels, width, height, released);
}

void runRowStrips(int count, const int* rows, void (*draw)(int strip, void* context), void* context,
                  StripHistory* history)
{
    count = std::min(count, maxRowStrips);
    StripRun run{count, rows, draw, context, history, {}};
    for (int s = 0; s < count; ++s)
        run.order[s] = s;
    if (history && !pending.blur && history->count == count && std::equal(rows, rows + count + 1, history->rows))
        std::stable_sort(run.order, run.order + count,
                         [history](int a, int b) { return history->nanoseconds[a] > history->nanoseconds[b]; });
    runParallel(count + (pending.blur ? 1 : 0), stripJob, &run);
    // An odd height's last row.
    clearAndFillRows(rows[count], screen.renderHeight);
    if (pending.rows && rows[count] < screen.renderHeight)
        pending.rows(rows[count], screen.renderHeight);
    pending = PendingRows{};
    if (history) {
        history->count = count;
        std::copy(rows, rows + count + 1, history->rows);
    }
}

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
