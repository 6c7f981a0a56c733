// The window procedure: keys, pointer input and the window's close command.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct PointerState {
    bool leftHeld = false;  // from a left press to its release
    bool rightDrag = false;
    int16_t rightDragLastX = 0, rightDragLastY = 0;
};

extern PointerState pointer;

// Handles one message, then runs the pending command.
int32_t windowProcedure(const platform::Message& message);
