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
// strips of runRenderWorkers, each drawing its floor just before its faces
// (frameWork->rows) and its shadows just after them, over only the pixels the
// faces left to the floor (frameWork->rowsDrawn): the same picture, without
// the shadows hidden behind the object; the shadow corners are projected here
// all the same.
// On one thread the pending work is done first.
// pointsFormed: the shadow points are already formed, by prepareShadowPoints
// and then shadowPointsOfVertices over every vertex.
struct PendingFrameWork;
void drawFloorAndShadows(PendingFrameWork* frameWork = nullptr, bool pointsFormed = false);

// Room for every vertex's shadow point; then the points of vertices from .. to
// - 1 from their view positions before the centre shift, chunk by chunk where
// the vertex pass forms those positions.
void prepareShadowPoints();
void shadowPointsOfVertices(uint32_t from, uint32_t to);

// The shadow corner of a view position (before the centre shift): where the ray
// from the spot light through it meets the shadow plane, rounded, moved by the
// centre and saturated to 16 bits (x and y only).
TriangleVertex shadowCorner(const Vec3& viewPosition);

// shadowCorner's x and y, with the spot position, the shadow plane and the
// centre given, formed in fewer steps that give the same values: what the
// shadows are darkened by, one point a vertex each frame.
struct ShadowPoint {
    int16_t x, y;
};
ShadowPoint shadowPointOf(const Vec3& viewPosition, const Vec3& spot, const Vec4& plane, int32_t centreX,
                          int32_t centreY);
// shadowPointOf of positions[0 .. count-1] into out, four at a time where the
// processor has vectors (the same operations lane by lane).
void shadowPointsOfArray(const Vec3* positions, uint32_t count, ShadowPoint* out, const Vec3& spot, const Vec4& plane,
                         int32_t centreX, int32_t centreY);
