// Owns the rotation angles.
#include "pipeline/rotation.h"

#include "panel/buttons.h"

RotationState rotation;

namespace {
constexpr int rotaryCustom = 3;
}

void advanceRotation()
{
    int step = stateOf(btnRunStop);
    if (stateOf(btnEditMesh) != 0)
        step = 0;
    switch (stateOf(btnRotary)) {
    case 0: rotation.angleY = (rotation.angleY + step) & 255; break;
    case 1: rotation.angleX = (rotation.angleX + step) & 255; break;
    case 2: rotation.angleZ = (rotation.angleZ + step) & 255; break;
    default:
        rotation.angleY = rotation.customDragY & 255;
        rotation.angleX = rotation.customDragX & 255;
        break;
    }
}

void beginCustomDrag(int x, int y)
{
    if (stateOf(btnRotary) != rotaryCustom)
        return;
    rotation.customDragStartX = uint16_t(x);
    rotation.customDragStartY = uint16_t(y);
}

void moveCustomDrag(int x, int y)
{
    if (stateOf(btnRotary) != rotaryCustom || rotation.customDragStartX == 0)
        return;
    // Unsigned 16-bit travel, shifted logically: leftward travel wraps to large steps.
    rotation.customDragX = uint16_t(uint16_t(uint16_t(x) - rotation.customDragStartX) >> 2);
    rotation.customDragY = uint16_t(uint16_t(uint16_t(y) - rotation.customDragStartY) >> 2);
}

void endCustomDrag()
{
    rotation.customDragStartX = 0;
}
