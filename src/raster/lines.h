// The plain 2-D line primitive (panel, overlays, editors, model 13): part of the
// raster interface (raster/raster.h includes it). Lines are drawn whole or not at
// all; none is clipped.
#pragma once

#include <cstdint>

// Process-wide target of DrawLine and DrawHorizontalRun; set with setLineTarget
// just before drawing.
struct LineTarget {
    uint32_t* pixels = nullptr;
    uint32_t stride = 0;
    uint32_t rows = 0;              // a line reaching past them is not drawn
    uint32_t colour = 0x0000FF00;   // the program draws every line in green
};
extern LineTarget lineTarget;

// Every caller names the target's rows, so that the line primitive checks its
// own bounds rather than trusting the caller's.
inline void setLineTarget(uint32_t* target, uint32_t stride, uint32_t rows)
{
    lineTarget.pixels = target;
    lineTarget.stride = stride;
    lineTarget.rows = rows;
}

// Row y from min(xa, xb) up to but not including max(xa, xb); the single pixel
// xa when xa = xb. Nothing when a column or the row lies outside the target.
void DrawHorizontalRun(int32_t xa, int32_t xb, int32_t y);
// Plain line, both end rows included, one run per row with x stepped in 16.16.
// Coordinates lie inside the target (columns below its stride, rows below its
// rows); a line with an end outside is not drawn.
void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The runs of that line in rows firstRow..endRow-1 only, each exactly as DrawLine
// draws it: lines cut into row strips that cover the target draw the whole line.
void DrawLineInRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t firstRow, int32_t endRow);
