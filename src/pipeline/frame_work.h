// The window thread's per-frame memory work: the frame clear, the depth fill,
// the motion blur, the vertex and normal transforms, the move to render-area
// pixels and the presentation copy of the render area, each spread over the
// render pool where the result stays the same pixel for pixel (one thread does
// it all in place, as the plain loops would). Leaves the order of the frame's
// steps to renderFrame.
#pragma once

#include <cstdint>

#include "pipeline/vector.h"

// Steps 1 and 2 of a frame: every FrameBuffer pixel set to 0 (blur off) or one
// motion-blur pass (blur on, the same pixels as motionBlurPass), then every
// ZBuffer element set to depthFar.
//
// With more than one render thread the clear and the fill are left pending and
// done row by row by the first strip pass that draws (model 0's floor, or the
// faces of runRenderWorkers), each strip just before it draws its rows, while
// they are in its cache. Until then nothing may read either buffer.
void prepareFrameAndDepth(bool blur, uint32_t depthFar);

// The pending clear and fill of rows r0..r1-1, if any; called by every strip of a
// strip pass that covers all rows, then finishPendingRows once the pass is done.
void drawPendingRows(int r0, int r1);
void finishPendingRows();

// The motion-blur pass over a width x height frame with the pool: the same
// result as motionBlurPass. Each thread blurs a band of rows at once from a
// guess of the rows above it (their values before the pass); the bands are then
// mended in order from the true rows above, until the mended pixels agree with
// the guessed ones for a whole row, from where on every later pixel of the band
// was computed from the same inputs and needs no change.
void motionBlurPassParallel(uint32_t* pixels, int width, int height);

// Steps 6 and 7: viewVertices and rotatedNormals from the mesh's vertices and
// vertex normals (mat3TransformArray, vertex by vertex).
void transformMesh(const Mat3& viewMatrix, const Mat3& viewRotation);

// Step 10: (centreX, centreY) added to x and y of every viewVertices entry.
void moveToRenderArea();

// 1:1 copy of the FrameBuffer to the client surface below the title strip, the
// copy the main loop makes every pass.
void presentRenderArea();
