// The command dispatch: runs the command a button advance posted.
#pragma once

#include <cstdint>

struct CommandSettings {
    int32_t displacementFactor = 5800;
    uint32_t transparentColour = 0x00FFFFFF;
};

extern CommandSettings commandSettings;

// Acts on pendingCommand and sets it to 0.
void dispatchCommand();
