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

// The states of "rotary": the axis turned about, or the custom drag.
enum RotaryAxis : int { rotaryY = 0, rotaryX = 1, rotaryZ = 2, rotaryCustom = 3 };

struct RotationSettings {
    int axis = rotaryY;
    int step = 1;  // angle steps per frame: 0 while stopped or editing
};

void advanceRotation(const RotationSettings& settings);
// The custom drag follows the pointer only while the axis is rotaryCustom.
void beginCustomDrag(const RotationSettings& settings, int x, int y);
void moveCustomDrag(const RotationSettings& settings, int x, int y);
void endCustomDrag();
