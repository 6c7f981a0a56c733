// Small 2-D shapes for the panel and the overlays of the view.
#pragma once

#include <cstdint>

constexpr uint32_t panelTextColour = 0x00FFFFFF;
constexpr uint32_t markerColour = 0x00FFFF00;

// Ink pixels of each glyph at (x, y); 8 pixels per character; no clipping.
void drawText(int x, int y, const char* text, uint32_t* target, int pitch);
// Four DrawLine calls into lineTarget.
void drawRectangle(int x1, int y1, int x2, int y2);
// 6 x 6 square centred on the rounded (x, y) into the frame buffer and the 4-byte
// pick entries; nothing when x <= 4, y <= 4, x >= xLimit or y >= yLimit.
void drawMarker(float x, float y, uint32_t id, int xLimit, int yLimit);
// The rounded centre (cx, cy) of drawMarker's square; false when it draws
// nothing. The square covers rows cy - 3 .. cy + 2 and columns cx - 3 .. cx + 2.
bool markerCentre(float x, float y, int xLimit, int yLimit, int32_t& cx, int32_t& cy);
// The rows r0 .. r1 - 1 of the square centred on (cx, cy), a centre
// markerCentre gave.
void drawMarkerRows(int32_t cx, int32_t cy, uint32_t id, int r0, int r1);
