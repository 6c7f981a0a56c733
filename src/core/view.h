// The view: zoom, the frame's rotation and its zoomed copy, and model 0's shadow
// plane and spot light. The frame pipeline sets the matrices every frame; mesh operations map
// the drawn positions back with them.
#pragma once

#include "core/vector.h"

constexpr Vec3 initialSpotPosition = {-500.0f, -500.0f, -900.0f};

struct ViewState {
    float zoom = 0;          // pixels per object unit
    Mat3 viewRotation{};
    Mat3 viewMatrix{};       // viewRotation x zoom
    Vec4 shadowPlane{0.5f, 0.5f, 1.0f, 0.0f};
    Vec3 spotPosition = initialSpotPosition;  // model 0's point light, in view coordinates
};

extern ViewState view;

constexpr float angleStep = 0.024543691f;  // pi / 128, bits 0x3CC90FDA

// Start-up values: zoom from the render height, the normalised shadow plane.
void initView();
// viewRotation from angles in units of angleStep (row vectors from the left).
Mat3 rotationFromAngles(int angleY, int angleX, int angleZ);
