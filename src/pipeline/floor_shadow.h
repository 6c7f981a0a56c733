// Model 0's floor and the shadows the spot light casts on it, drawn on the
// window thread before the workers start.
#pragma once

#include <cstdint>

#include "raster/raster.h"

// Floor, ShadowMask cleared, then one shadow triangle per face, on the view
// positions before the centre shift. On more than one render thread the work is
// cut into row strips, each drawing the floor, clearing the mask and casting
// every face's shadow in its own rows: a pixel is darkened once if any shadow
// covers it, whatever the order, so the strips give the same picture. With the
// frame's pending work (the frame's own call) those strips are the faces'
// strips of runRenderWorkers, each doing its floor and shadows just before its
// faces (frameWork->rows); the shadow corners are projected here all the same.
// On one thread the pending work is done first.
struct PendingFrameWork;
void drawFloorAndShadows(PendingFrameWork* frameWork = nullptr);

// What the shadows write: the frame and its mask of already darkened pixels,
// both width x height with row pitch width; only rows firstRow..endRow-1 (all by
// default).
struct ShadowTarget {
    uint32_t* frame = nullptr;
    uint8_t* mask = nullptr;
    int width = 0;
    int height = 0;
    int firstRow = 0;
    int endRow = 0x7FFFFFFF;
};

// The shadow corner of a view position (before the centre shift): where the ray
// from the spot light through it meets the shadow plane, rounded, moved by the
// centre and saturated to 16 bits (x and y only).
TriangleVertex shadowCorner(const Vec3& viewPosition);

// The triangle through the x and y of three corners (nothing else is read), rows
// A.y .. C.y - 1 with 16.16 edges.
void drawShadowTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const ShadowTarget& target);

// Darkens pixels min(x1, x2) .. max(x1, x2) - 1 of row y that the mask does not
// hold yet, and marks them. Row 0 and rows outside the frame are never touched.
void drawShadowSpan(int32_t x1, int32_t x2, int32_t y, const ShadowTarget& target);
