// Owns the rotation angles.
#include "pipeline/rotation.h"

// Steps one angle per call, or in the custom case copies the drag offsets into angleY and angleX;
// the begin, move and end calls maintain those offsets in this shared state.
RotationState rotation;

void advanceRotation(const RotationSettings& settings)
{
    const int step = settings.step;
    switch (settings.axis) {
    // The mask wraps both ways: 250 + 10 gives 4, 3 - 5 gives 254.
    case rotaryY: rotation.angleY = (rotation.angleY + step) & 255; break;
    case rotaryX: rotation.angleX = (rotation.angleX + step) & 255; break;
    case rotaryZ: rotation.angleZ = (rotation.angleZ + step) & 255; break;
    default:
        // Four pixels of upward travel store 16383, which masks to 255, one step back.
        rotation.angleY = rotation.customDragY & 255;
        rotation.angleX = rotation.customDragX & 255;
        break;
    }
}

void beginCustomDrag(const RotationSettings& settings, int x, int y)
{
    if (settings.axis != rotaryCustom)
        return;
    rotation.customDragStartX = uint16_t(x);
    rotation.customDragStartY = uint16_t(y);
}

void moveCustomDrag(const RotationSettings& settings, int x, int y)
{
    if (settings.axis != rotaryCustom || rotation.customDragStartX == 0)
        return;
    // Unsigned 16-bit travel, shifted logically: leftward travel wraps to large steps.
    rotation.customDragX = uint16_t(uint16_t(uint16_t(x) - rotation.customDragStartX) >> 2);
    rotation.customDragY = uint16_t(uint16_t(uint16_t(y) - rotation.customDragStartY) >> 2);
}

void endCustomDrag()
{
    // Clearing x alone stops moveCustomDrag; the offsets stay, so the angles hold after release.
    rotation.customDragStartX = 0;
}
