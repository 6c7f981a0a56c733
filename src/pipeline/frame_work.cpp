// Per-frame memory work of the window thread on the render pool: row bands for
// the presentation copy, vertex chunks for the transforms, and the strip runner,
// which does the frame's pending clear, depth fill, motion blur and row work in
// each strip just before it draws.
#include "pipeline/frame_work.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/mesh_store.h"
#include "pipeline/frame.h"
#include "core/screen.h"
#include "pipeline/workers.h"
#include "platform/platform.h"

namespace {

// Row bands per participant for the presentation copy: a little more than one
// each evens out threads that start late.
constexpr int bandsPerThread = 2;

bool parallel() { return renderThreadCount() > 1; }

// Rows of a blurred strip's depth fill between two looks at the strip above.
constexpr int fillRowsPerCheck = 8;

// Row r of `bands` equal bands over rows first..end-1.
int bandRow(int first, int end, int bands, int r) { return first + int(int64_t(end - first) * r / bands); }

int bandCount(int rows) { return std::max(1, std::min(rows, bandsPerThread * renderThreadCount())); }

// Whether the strips have copied the frame to the client surface since the
// frame began.
bool rowsPresented = false;

// What the client surface's render area holds, when known: `frame` as its
// strips presented it, whose extents were taken as they did, and nothing else
// written to the surface since (`writes`).
struct ClientRows {
    const uint32_t* frame = nullptr;
    uint64_t writes = 0;
};
ClientRows clientRows;

// The finished rows r0..r1-1 to the client surface below the title strip.
void presentRows(int r0, int r1)
{
    r0 = std::max(r0, 0);
    r1 = std::min(r1, int(screen.renderHeight));
    if (r0 < r1)
        platform::copyPixelsToClient(screen.frameBuffer + size_t(r0) * screen.renderWidth, screen.renderWidth,
                                     r1 - r0, screen.renderWidth, 0, screen.renderTop + r0);
}

// The pending clear and fill of rows r0..r1-1.
void clearAndFillRows(const PendingFrameWork& work, int r0, int r1)
{
    r0 = std::max(r0, 0);
    r1 = std::min(r1, int(screen.renderHeight));
    if (r0 >= r1)
        return;
    const size_t w = screen.renderWidth, from = size_t(r0) * w, count = size_t(r1 - r0) * w;
    if (work.clear)
        std::memset(screen.frameBuffer + from, 0, count * 4);
    if (work.fill)
        fill32(screen.zBuffer + from, work.depthFar, count);
}

// The pending row work of rows r0..r1-1 once they are cleared, filled or
// blurred.
void rowWork(const PendingFrameWork& work, int r0, int r1)
{
    if (work.rows && r0 < r1)
        work.rows(r0, r1);
}

// The pending row work of rows r0..r1-1 once they are drawn.
void drawnRowWork(const PendingFrameWork& work, int r0, int r1)
{
    if (work.rowsDrawn && r0 < r1)
        work.rowsDrawn(r0, r1);
}

// The pending work of rows r0..r1-1 once they are drawn; `blurred`, if known,
// tells what the blur left in each row, and `shown`, if known, the extents of
// the frame the client surface holds.
void finishRows(const PendingFrameWork& work, int r0, int r1, const blur::RowExtent* blurred = nullptr,
                const blur::RowExtent* shown = nullptr)
{
    if (!work.present)
        return;
    if (!work.extents) {
        presentRows(r0, r1);
        return;
    }
    const size_t w = size_t(screen.renderWidth);
    for (int r = r0; r < r1; ++r) {
        if (!shown) {
            // A row's non-zero columns are looked for right after its copy to
            // the window has brought it into cache.
            presentRows(r, r + 1);
            blur::takeExtents(*work.extents, r, r + 1, blurred, work.drawn);
            continue;
        }
        // Outside both frames' extents the window already holds the 0 it
        // would be given: only the columns either lights are copied.
        blur::takeExtents(*work.extents, r, r + 1, blurred, work.drawn);
        const blur::RowExtent copy = blur::spanning(shown[r], work.extents->rows[size_t(r)]);
        const size_t lo = size_t(std::clamp<int32_t>(copy.lo, 0, int32_t(w)));
        const size_t hi = size_t(std::clamp<int32_t>(copy.hi, 0, int32_t(w)));
        if (lo < hi)
            platform::copyPixelsToClient(screen.frameBuffer + size_t(r) * w + lo, int(hi - lo), 1, int(w), int(lo),
                                         screen.renderTop + r);
    }
}

struct StripRun {
    const PendingFrameWork& work;
    int count;  // strips that draw; with a pending blur one more job ends the rows
    const int* rows;
    void (*draw)(int, void*);
    void* context;
    StripHistory* history;
    int order[maxRowStrips + 1] = {};
    int tailRows[2] = {};
    blur::BlurChain chain{};  // with a pending blur
    // The extents of what the client surface holds, when its rows need copying
    // only where either frame has anything.
    const blur::RowExtent* shown = nullptr;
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

// Job i: strip order[i] with its rows' pending work just before it draws, while
// they are in cache. With a pending blur the jobs keep their order, and job
// `count` is the rows below the last strip, if any.
void stripJob(int i, void* context)
{
    StripRun& run = *static_cast<StripRun*>(context);
    const PendingFrameWork& work = run.work;
    const int s = run.order[i];
    const bool tail = i == run.count;
    const int r0 = tail ? run.tailRows[0] : run.rows[s], r1 = tail ? run.tailRows[1] : run.rows[s + 1];
    if (work.blurs()) {
        const blur::StripGuess guess = blur::blurFromGuess(run.chain, i, r0, r1);
        // The depth rows are filled while the strip above is still mending, a
        // few at a time, but never while the strips below wait for this one.
        int filled = r0;
        for (; filled < r1 && !blur::mayMend(run.chain, i, guess); filled += fillRowsPerCheck)
            clearAndFillRows(work, filled, std::min(r1, filled + fillRowsPerCheck));
        blur::mendAndHandDown(run.chain, i, r0, r1, guess);
        clearAndFillRows(work, filled, r1);
    } else {
        clearAndFillRows(work, r0, r1);
    }
    rowWork(work, r0, r1);
    if (!tail)
        drawTimed(run, s);
    drawnRowWork(work, r0, r1);
    finishRows(work, r0, r1, work.blurs() ? run.chain.pass.blurred : nullptr, run.shown);
}

// Forgets what is known of the frame buffers' contents (they are new, or the
// frame was not presented by its strips).
void forgetFrameContents() { blur::forgetExtents(); }

}  // namespace

PendingFrameWork prepareFrameAndDepth(bool blur, uint32_t depthFar)
{
    rowsPresented = false;
    // New buffers hold nothing of the frames known before.
    static uint64_t knownGeneration = 0;
    if (screenGeneration() != knownGeneration) {
        forgetFrameContents();
        knownGeneration = screenGeneration();
    }
    PendingFrameWork work;
    const int w = screen.renderWidth, h = screen.renderHeight;
    const size_t pixels = size_t(w) * size_t(h);
    if (!screen.frameBuffer || !screen.zBuffer || pixels == 0)
        return work;
    // The blur stays whole on one thread: its strips would each wait for the
    // one above.
    if (blur && (!parallel() || !screen.spareFrameBuffer)) {
        forgetFrameContents();
        motionBlurPass(screen.frameBuffer, w, h);
        fill32(screen.zBuffer, depthFar, pixels);
        return work;
    }
    work.clear = !blur;
    work.fill = true;
    work.depthFar = depthFar;
    if (blur) {
        // The previous frame stays where it is for the strips to read; the pass
        // writes the other buffer, which becomes the frame.
        std::swap(screen.frameBuffer, screen.spareFrameBuffer);
        work.blur = blur::BlurSource{screen.spareFrameBuffer, screen.frameBuffer, w, h};
        // Taken only in blurred frames, for the blurred frame after them.
        work.extents = &blur::startExtents(screen.frameBuffer, w, h, screen.spareFrameBuffer);
    } else {
        forgetFrameContents();
    }
    return work;
}

void presentRowsWithStrips(PendingFrameWork& work) { work.present = screen.frameBuffer != nullptr; }

void motionBlurPassParallel(uint32_t* pixels, int width, int height, int strips)
{
    if (width <= 0 || height <= 0)
        return;
    if (strips <= 0)
        strips = 4 * renderThreadCount();
    strips = std::clamp(strips, 1, std::min(height, maxRowStrips));
    std::vector<int> rows(size_t(strips) + 1);
    for (int s = 0; s <= strips; ++s)
        rows[size_t(s)] = int(int64_t(height) * s / strips);
    const std::vector<uint32_t> previous(pixels, pixels + size_t(width) * size_t(height));
    // With the columns of the previous frame known, as a presented frame's are.
    std::vector<blur::RowExtent> extents(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
        extents[size_t(r)] = blur::nonZeroColumns(previous.data() + size_t(r) * size_t(width), 0, size_t(width));
    PendingFrameWork work;
    work.blur = blur::BlurSource{previous.data(), pixels, width, height, extents.data()};
    runRowStrips(work, strips, rows.data(), [](int, void*) {}, nullptr);
}

void runRowStrips(PendingFrameWork& work, int count, const int* rows, void (*draw)(int strip, void* context),
                  void* context, StripHistory* history)
{
    count = std::min(count, maxRowStrips);
    StripRun run{work, count, rows, draw, context, history};
    for (int s = 0; s <= count; ++s)
        run.order[s] = s;
    const bool blur = work.blurs();
    const int height = blur ? work.blur.height : screen.renderHeight;
    run.tailRows[0] = rows[count];
    run.tailRows[1] = std::max(rows[count], height);
    if (blur) {
        // What the frame before left is known only when nothing has drawn into it
        // since: both frames are presented by their strips.
        // So is what the frame two before left in the buffer the pass writes,
        // which was only read since: its rows are cleared only where it held anything.
        if (work.present) {
            work.blur.fromExtents = blur::knownExtents(work.blur.from, work.blur.width, work.blur.height);
            if (work.extents && work.extents->knownBefore)
                work.blur.toExtents = work.extents->rows.data();
            if (work.extents && work.blur.fromExtents && clientRows.frame == work.blur.from &&
                clientRows.writes == platform::clientWrites() && work.blur.width == screen.renderWidth &&
                work.blur.height == screen.renderHeight)
                run.shown = work.blur.fromExtents;
        }
        blur::startChain(run.chain, work.blur, count, rows);
        // The rows below the last strip, if any, as one more job after it.
        runParallel(count + 1, stripJob, &run);
    } else {
        if (history && history->count == count && std::equal(rows, rows + count + 1, history->rows))
            std::stable_sort(run.order, run.order + count,
                             [history](int a, int b) { return history->nanoseconds[a] > history->nanoseconds[b]; });
        runParallel(count, stripJob, &run);
        // An odd height's last row.
        clearAndFillRows(work, run.tailRows[0], run.tailRows[1]);
        rowWork(work, run.tailRows[0], run.tailRows[1]);
        drawnRowWork(work, run.tailRows[0], run.tailRows[1]);
        finishRows(work, run.tailRows[0], run.tailRows[1]);
    }
    rowsPresented = work.present && height == screen.renderHeight;
    if (work.extents && rowsPresented && work.extents->frame == screen.frameBuffer)
        work.extents->valid = true;
    if (work.present)
        clientRows = work.extents && work.extents->valid ? ClientRows{screen.frameBuffer, platform::clientWrites()}
                                                         : ClientRows{};
    work = PendingFrameWork{};
    if (history) {
        history->count = count;
        std::copy(rows, rows + count + 1, history->rows);
    }
}

namespace {

void transformVertices(const Mat3& viewMatrix, const Mat3& viewRotation, uint32_t from, uint32_t to)
{
    mat3TransformArray(viewMatrix, mesh.vertices + from, mesh.viewVertices + from, to - from);
    mat3TransformArray(viewRotation, mesh.vertexNormals + from, mesh.rotatedNormals + from, to - from);
}

void moveVertices(uint32_t from, uint32_t to)
{
    const float cx = float(screen.centreX), cy = float(screen.centreY);
    for (uint32_t i = from; i < to; ++i) {
        mesh.viewVertices[i].x += cx;
        mesh.viewVertices[i].y += cy;
    }
}

}  // namespace

void transformMesh(const Mat3& viewMatrix, const Mat3& viewRotation)
{
    runChunked(mesh.vertexCount, chunkSizeFor(mesh.vertexCount, vertexChunk),
               [&](uint32_t from, uint32_t to) { transformVertices(viewMatrix, viewRotation, from, to); });
}

void moveToRenderArea()
{
    runChunked(mesh.vertexCount, chunkSizeFor(mesh.vertexCount, vertexChunk), moveVertices);
}

void transformAndMoveVertices(const VertexTransform& t, uint32_t from, uint32_t to)
{
    transformVertices(t.viewMatrix, t.viewRotation, from, to);
    if (t.beforeMove)
        t.beforeMove(from, to);
    moveVertices(from, to);
}

void presentRenderArea()
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    if (!screen.frameBuffer)
        return;
    if (rowsPresented) {
        rowsPresented = false;
        platform::markClientSurfaceDirty();
        return;
    }
    if (!parallel()) {
        platform::presentPixels(screen.frameBuffer, w, h, w, 0, screen.renderTop);
        return;
    }
    clientRows = ClientRows{};
    const int bands = bandCount(h);
    auto band = [&](int k) { presentRows(bandRow(0, h, bands, k), bandRow(0, h, bands, k + 1)); };
    runParallelFor(bands, band);
    platform::markClientSurfaceDirty();
}
