// Flat shading (models 1 and 10): one colour per face, spans filled four pixels at
// a time with masked stores. Model 1 keeps 8.8 integer depth and draws one band;
// model 10 keeps float depth and draws the whole target. The four-lane fills sit
// beside plain one-pixel-at-a-time twins that must agree with them bit for bit.
#pragma once

#include <cstdint>

#include "raster/raster.h"

// One row between two edges at integer columns xa and xb with 8.8 depths (either
// end may be the left one): columns min..max-1, clipped to the target's region.
void DrawFlatSpan(int y, int xa, int32_t depthA, int xb, int32_t depthB, uint32_t faceColour, const RasterTarget& target);
// The same with float depths; rows clipped to 0..height-1.
void DrawFlatSpanFloatDepth(int y, int xa, float depthA, int xb, float depthB, uint32_t faceColour, const RasterTarget& target);

// The clipped run of count pixels from depth d with step s per pixel: colour and
// depth written where the depth is less than the stored one.
void fillFlatRun(uint32_t* frame, int32_t* depth, int count, int32_t d, int32_t s, uint32_t colour);
void fillFlatRunScalar(uint32_t* frame, int32_t* depth, int count, int32_t d, int32_t s, uint32_t colour);
// Float depths, stored as float bits in depth.
void fillFlatRunFloat(uint32_t* frame, int32_t* depth, int count, float d, float s, uint32_t colour);
void fillFlatRunFloatScalar(uint32_t* frame, int32_t* depth, int count, float d, float s, uint32_t colour);

