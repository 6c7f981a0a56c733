// The eighteen shading models: their numbers and their names as the title strip
// shows them (36 characters each, padded with spaces).
#pragma once

constexpr int shadingModelCount = 18;
constexpr int shadingModelNameLength = 36;

extern const char shadingModelNames[shadingModelCount][shadingModelNameLength + 1];

// The current model: the state of "dr. model".
int currentShadingModel();

// Models whose ZBuffer holds floats.
constexpr bool usesFloatDepth(int model)
{
    return model == 10 || model == 15 || model == 16 || model == 17;
}
