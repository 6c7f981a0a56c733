// Line drawing: the plain 2-D line primitive (panel, overlays, editors, model 13)
// and the depth-tested wireframe lines of models 9, 11 and 12.
#pragma once

#include <cstdint>

// Process-wide target of DrawLine and DrawHorizontalRun; set with setLineTarget
// just before drawing.
extern uint32_t* lineTarget;
extern uint32_t lineStride;
extern uint32_t lineColour;  // always 0x0000FF00

inline void setLineTarget(uint32_t* target, uint32_t stride)
{
    lineTarget = target;
    lineStride = stride;
}

// Row y from min(xa, xb) up to but not including max(xa, xb); the single pixel
// xa when xa = xb.
void DrawHorizontalRun(int32_t xa, int32_t xb, int32_t y);
// Plain line, both end rows included; coordinates inside the target, no clipping.
void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

struct RasterTarget;
struct TexCoord;

// One end of a depth-tested line.
struct LineVertex {
    int16_t x = 0, y = 0, depth = 0;
    uint16_t colour[3] = {0, 0, 0};  // blue, green, red (model 9)
    int16_t u = 0, v = 0;            // map coordinate (models 11, 12)
};

// Whole or not at all; Q itself is not drawn. Frame and depth of the target.
void DrawShadedLine(const LineVertex& p, const LineVertex& q, const RasterTarget& target);
void DrawTexturedLine(const LineVertex& p, const LineVertex& q, const uint32_t* map, const RasterTarget& target);
