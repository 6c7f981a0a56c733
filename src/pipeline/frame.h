// One frame: clear or motion blur, depth fill, rotation, vertex and normal
// transforms, model 0's floor and shadows, the mesh-edit drag, the render
// workers and the overlays.
#pragma once

#include "pipeline/vector.h"

struct ViewState {
    float zoom = 0;          // pixels per object unit
    Mat3 viewRotation{};
    Mat3 viewMatrix{};       // viewRotation x zoom
    Vec4 shadowPlane{0.5f, 0.5f, 1.0f, 0.0f};
};

extern ViewState view;

constexpr float angleStep = 0.024543691f;  // pi / 128, bits 0x3CC90FDA

// Start-up values: zoom from the render height, the normalised shadow plane.
void initView();
void renderFrame();
