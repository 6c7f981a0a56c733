// The window thread's per-frame memory work: the frame clear, the depth fill,
// the motion blur, the vertex and normal transforms, the move to render-area
// pixels and the presentation copy of the render area, each spread over the
// render pool where the result stays the same pixel for pixel (one thread does
// it all in place, as the plain loops would). Also the strip runner, which does
// a frame's pending row work in each strip just before the strip draws. Leaves
// the order of the frame's work to renderFrame.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "pipeline/blur_strips.h"

// The frame's work left to the next strip pass, done strip by strip just before
// each strip draws, while its rows are in cache: built by prepareFrameAndDepth
// and the calls after it, consumed by runRowStrips. Until then nothing may read
// the frame or depth buffer.
struct PendingFrameWork {
    bool clear = false;     // the frame's pixels set to 0
    bool fill = false;      // the depth elements set to depthFar
    uint32_t depthFar = 0;
    blur::BlurSource blur;  // the motion blur, pending when blur.from is set
    // Row work after those (model 0's floor), before the strip draws.
    void (*rows)(int r0, int r1) = nullptr;
    // Row work once the strip has drawn (model 0's shadows, over what the faces
    // left of the floor), before its rows are presented.
    void (*rowsDrawn)(int r0, int r1) = nullptr;
    bool present = false;                   // each strip's rows copied to the client surface once drawn
    blur::FrameExtents* extents = nullptr;  // the frame's, taken as the rows are presented
    blur::DrawnArea drawn;                  // where the strips' drawing can reach, for those extents

    // Whether the next strip pass makes the frame's motion blur.
    bool blurs() const { return blur.from != nullptr; }
};

// The frame's start: every FrameBuffer pixel set to 0 (blur off) or one
// motion-blur pass (blur on, motionBlurPass), then every ZBuffer element set to
// depthFar.
//
// All of it is returned pending for the first strip pass that draws (model 0's
// floor, or the faces of runRenderWorkers), except a blur on one render thread
// (or without a spare buffer): that is done here with the depth fill, and the
// record returned holds nothing. A pending blur swaps frameBuffer with
// spareFrameBuffer, which keeps the previous frame for the pass to read.
PendingFrameWork prepareFrameAndDepth(bool blur, uint32_t depthFar);

// Runs draw(s, context) for the row strips s = 0 .. count - 1 (rows rows[s] ..
// rows[s + 1] - 1, rows[0] = 0, rows[s] < rows[s + 1]) on the pool, each after
// the pending work of its rows: the clear, the depth fill or its share of the
// blur, then work.rows; work.rowsDrawn follows the draw. Rows below rows[count]
// get the pending work too. Then nothing is pending: work is left empty.
//
// With a history (the caller's, one per kind of pass), strips laid out as in the
// frame before are taken longest first by their times then, so that no long
// strip is left to start last; the order changes no pixel. Not with a pending
// blur, whose strips wait for the one above where their first rows cannot be
// known without it: they are taken in order.
constexpr int maxRowStrips = 256;
static_assert(maxRowStrips + 1 <= blur::maxChainJobs);
struct StripHistory {
    int count = 0;
    int rows[maxRowStrips + 1] = {};
    int64_t nanoseconds[maxRowStrips] = {};
};
void runRowStrips(PendingFrameWork& work, int count, const int* rows, void (*draw)(int strip, void* context),
                  void* context, StripHistory* history = nullptr);

// One motion-blur pass over a buffer of the caller's, the same as
// motionBlurPass, made as a frame's pass is on several threads: in `strips`
// strips of rows (0: four per render thread) from a copy of the buffer, read
// only where its rows are not 0.
void motionBlurPassParallel(uint32_t* pixels, int width, int height, int strips = 0);

// viewVertices and rotatedNormals from the mesh's vertices and vertex normals
// (mat3TransformArray, vertex by vertex).
void transformMesh(const Mat3& viewMatrix, const Mat3& viewRotation);

// (centreX, centreY) added to x and y of every viewVertices entry.
void moveToRenderArea();

// The transform and the move of a frame left to the pass that forms the
// vertices' values for the frame's model, which does them a chunk at a time
// just before: each chunk's positions and normals are then still in cache when
// read again, instead of making two more trips through memory.
struct PendingFrameWork;
struct VertexTransform {
    Mat3 viewMatrix;
    Mat3 viewRotation;
    // Per chunk of vertices, once their view positions are formed and before
    // they move to render-area pixels (model 0's shadow points), if any.
    void (*beforeMove)(uint32_t from, uint32_t to) = nullptr;
    // Once every vertex is formed, before the strips draw (model 0's floor and
    // shadows, which read those points), if any.
    void (*afterVertices)(PendingFrameWork* work) = nullptr;
};

// Vertices from .. to - 1 of viewVertices and rotatedNormals, as transformMesh
// and then moveToRenderArea form them, with t.beforeMove between.
void transformAndMoveVertices(const VertexTransform& t, uint32_t from, uint32_t to);

// Has every strip of the pass that consumes `work` copy its rows of the
// FrameBuffer to the client surface once it has drawn them, while they are in
// its cache. Only for a pass after which nothing draws into the frame, before
// presentRenderArea or before the next frame: a blurred frame after it may read
// the frame only where it found anything but 0 (when that frame is presented by
// its strips too).
void presentRowsWithStrips(PendingFrameWork& work);

// 1:1 copy of the FrameBuffer to the client surface below the title strip, the
// copy the main loop makes every pass; only marks the surface changed when the
// strips of the frame have copied their rows already (presentRowsWithStrips).
void presentRenderArea();
