// The window procedure: keys, pointer input, the window's size changes and its
// close command. Positions over the title strip, the panel and the profile
// editor are taken through the interface scale.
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
