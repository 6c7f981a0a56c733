// Model 0's floor and the shadows the spot light casts on it, drawn on the
// window thread before the workers start.
#pragma once

#include <cstdint>

#include "raster/raster.h"

// Floor, ShadowMask cleared, then one shadow triangle per face, on the view
// positions before the centre shift.
void drawFloorAndShadows();

// What the shadows write: the frame and its mask of already darkened pixels,
// both width x height with row pitch width.
struct ShadowTarget {
    uint32_t* frame = nullptr;
    uint8_t* mask = nullptr;
    int width = 0;
    int height = 0;
};

// The triangle through the x and y of three corners (nothing else is read), rows
// A.y .. C.y - 1 with 16.16 edges.
void drawShadowTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const ShadowTarget& target);

// Darkens pixels min(x1, x2) .. max(x1, x2) - 1 of row y that the mask does not
// hold yet, and marks them. Row 0 and rows outside the frame are never touched.
void drawShadowSpan(int32_t x1, int32_t x2, int32_t y, const ShadowTarget& target);
