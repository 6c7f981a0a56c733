// The three rotation angles, their advance once per frame, and the custom
// (mouse-driven) rotation.
#pragma once

#include <cstdint>

struct RotationState {
    int32_t angleY = 0;  // 0..255, units of angleStep
    int32_t angleX = 0;
    int32_t angleZ = 0;
    uint16_t customDragStartX = 0, customDragStartY = 0;  // start x 0: no drag
    uint16_t customDragX = 0, customDragY = 0;            // quarter of the travel
};

extern RotationState rotation;

void advanceRotation();
void beginCustomDrag(int x, int y);
void moveCustomDrag(int x, int y);
void endCustomDrag();
