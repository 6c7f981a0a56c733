// Model 0's shadow span, drawn on its own by the tests.
#pragma once

#include <cstdint>

#include "raster/raster.h"

// Darkens pixels min(x1, x2) .. max(x1, x2) - 1 of row y that the mask does not
// hold yet, and marks them. Row 0 and rows outside the frame are never touched.
void DrawShadowSpan(int32_t x1, int32_t x2, int32_t y, const ShadowTarget& target);
