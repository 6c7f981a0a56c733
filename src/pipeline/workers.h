// Render workers and the shading-model dispatch: every face, edge or vertex of
// the mesh handed to the current model's rasterizer, region by region.
//
// The regions are fixed by the model (two halves, four quadrants, or the whole
// area for the window-thread models). Each region walks every face in order and
// leaves rejection and clipping to the rasterizer, so regions never write the
// same element and need no lock.
//
// On more than one thread each region's rows are cut further into row strips,
// handed to a pool of threads kept for the life of the process (the calling,
// window thread takes strips too; it returns only when all are drawn). A strip
// draws the faces its region accepts (rejection by the region's rows and
// columns, the rasterizer's), clipped to the strip's rows, in face order: every
// pixel sees the same faces in the same order as with the whole region, so the
// picture is the same on any number of threads. The window-thread models are
// cut the same way over the whole area; lines and nodes are clipped to a strip's
// rows pixel by pixel along their unchanged walk.
//
// Threads are not pinned to processors and keep the default priority: pinning
// would crowd every frame onto the first processors of a many-core machine, and
// raising priority needs privileges.
#pragma once

#include <algorithm>
#include <cstdint>
#include "core/simd.h"

#include "raster/raster.h"

// Threads that draw a frame, the window thread included (0: one per processor
// this process may use; 1: everything on the window thread, region after region). Not during
// a frame.
void setRenderThreadCount(int threads);
// The resolved count (at least 1).
int renderThreadCount();

// Draws the model for the whole frame; returns when every region is done.
// The frame's pending work, if any, is done by the strips and consumed. With a
// transform, the view positions and rotated normals are formed first (along
// with the model's vertex values where that pass is chunked on the pool).
struct PendingFrameWork;
struct VertexTransform;
void runRenderWorkers(int model, PendingFrameWork* frameWork = nullptr, const VertexTransform* transform = nullptr);

// The regions of model's frame over the screen buffers: 2 halves, 4 quadrants, or
// the whole area (1) for the window-thread models. Returns the count.
int frameRegions(int model, RasterTarget regions[4]);

// Draws every face (edge, vertex) of the mesh with model, clipped to region (and
// to its strip rows, if it has any).
void renderRegion(int model, const RasterTarget& region);

// The row strips runRenderWorkers cuts model's frame into for `threads`
// participants: rows[0] = 0 < rows[1] < ... < rows[count] = renderHeight, never
// crossing a region's edge (h / 2 for the halves and quadrants). Returns count
// (1 .. maxStrips); one thread gets eight in all. A pass that makes
// the frame's motion blur too (`blurred`, see PendingFrameWork) gets fewer strips.
constexpr int maxStrips = 256;
int frameStrips(int model, int threads, int height, int rows[maxStrips + 1], bool blurred = false);
// The strips runRenderWorkers cuts model's frame into on the current render
// threads, with the frame's motion blur or without.
int renderStrips(int model, bool blurred, int rows[maxStrips + 1]);
// Work over the whole area that no region splits (model 0's floor and shadows
// on their own pass): strips of the window-thread models.
int wholeAreaStrips(int threads, int height, int rows[maxStrips + 1], bool blurred = false);

// Runs job(i, context) for i = 0 .. count - 1 on the pool and the calling thread;
// returns when all have finished, their writes visible to the caller. Jobs must
// not write the same memory and must not call runParallel themselves.
void runParallel(int count, void (*job)(int index, void* context), void* context);

// Calls draw(i) in order for every i below count whose rows top[i] .. bottom[i]
// (inclusive, 16-bit) meet rows r0 .. r1 - 1: the elements a strip draws.
template <class Draw>
void forEachInRows(const int16_t* top, const int16_t* bottom, uint32_t count, int r0, int r1, Draw&& draw)
{
    // Rows are 16-bit: a strip below -32768 or above 32767 meets nothing else.
    const int16_t lo = int16_t(std::clamp(r0, -32767, 32767) - 1);
    const int16_t hi = int16_t(std::clamp(r1, -32767, 32767));
    uint32_t i = 0;
#if QUENMARA_SSE2
    // Eight elements per test: most of a strip's elements lie outside its rows.
    const __m128i low = _mm_set1_epi16(lo), high = _mm_set1_epi16(hi);
    for (; i + 8 <= count; i += 8) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        unsigned hits = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi16(b, low), _mm_cmpgt_epi16(high, t))));
        while (hits) {
            const int bit = __builtin_ctz(hits);
            draw(i + uint32_t(bit >> 1));
            hits &= ~(3u << bit);
        }
    }
#endif
    for (; i < count; ++i)
        if (bottom[i] > lo && top[i] < hi)
            draw(i);
}

// runParallel with a callable fn(i).
template <class Fn>
void runParallelFor(int count, Fn& fn)
{
    runParallel(count, [](int i, void* context) { (*static_cast<Fn*>(context))(i); }, &fn);
}

// Vertices per job of the per-frame vertex work. The arrays were read by every
// thread in the frame before, so each line written costs a round trip to take it
// back: small jobs spread those over the pool, even for a teapot.
constexpr uint32_t vertexChunk = 256;

// Items per job for count items in chunks of at least `smallest`: a large mesh
// in about sixteen jobs per thread, whose claims on the pool's one ticket would
// otherwise cost more than the items themselves. A multiple of `smallest`.
inline uint32_t chunkSizeFor(uint32_t count, uint32_t smallest)
{
    const uint64_t jobs = uint64_t(renderThreadCount()) * 16;
    const uint64_t wanted = (uint64_t(count) + jobs - 1) / jobs;
    return uint32_t(std::max<uint64_t>(1, (wanted + smallest - 1) / smallest) * smallest);
}

// Items 0 .. countA - 1 in chunks of sizeA and items 0 .. countB - 1 in chunks
// of sizeB (each range's last chunk short), as jobs of one run on the pool:
// chunkA(from, to) and chunkB(from, to) for items from .. to - 1. On one render
// thread each range is one call.
template <class ChunkA, class ChunkB>
void runChunked(uint32_t countA, uint32_t sizeA, ChunkA&& chunkA, uint32_t countB, uint32_t sizeB, ChunkB&& chunkB)
{
    if (renderThreadCount() <= 1) {
        if (countA > 0)
            chunkA(uint32_t(0), countA);
        if (countB > 0)
            chunkB(uint32_t(0), countB);
        return;
    }
    const int jobsA = int((uint64_t(countA) + sizeA - 1) / sizeA);
    const int jobsB = int((uint64_t(countB) + sizeB - 1) / sizeB);
    auto job = [&](int i) {
        if (i < jobsA) {
            const uint32_t from = uint32_t(i) * sizeA;
            chunkA(from, std::min(countA, from + sizeA));
        } else {
            const uint32_t from = uint32_t(i - jobsA) * sizeB;
            chunkB(from, std::min(countB, from + sizeB));
        }
    };
    runParallelFor(jobsA + jobsB, job);
}

// One range: chunk(from, to) for chunks of `size` over items 0 .. count - 1.
template <class Chunk>
void runChunked(uint32_t count, uint32_t size, Chunk&& chunk)
{
    runChunked(count, size, chunk, 0, 1, [](uint32_t, uint32_t) {});
}
