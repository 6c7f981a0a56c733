/*
 * Turns button states into the values and structs that the lower layers take. The button table is
 * read anew on each call, so an advanced state shows at the next one. Displacement factor and
 * colour come from commandSettings instead, and follow a press only once dispatchCommand has run.
 */
#include "panel/settings.h"

#include "panel/buttons.h"
#include "panel/commands.h"

namespace {
// On is state 0, so these states can't be used directly as booleans.
constexpr int stateOn = 0;           // "mot. blur", "b. derives" and "set t.area" state "on  "
constexpr int facingPositive = 1;    // "t&d wh|pos" state "posi"
constexpr int bumpsFromTheTexture = 1; // "bumps" state "tex "
}  // namespace

int currentShadingModel() { return stateOf(btnDrawModel); }

FrameSettings frameSettings()
{
    FrameSettings s;
    s.model = stateOf(btnDrawModel);
    s.motionBlur = stateOf(btnMotionBlur) == stateOn;
    s.teaSet = stateOf(btnBezier) != 0;
    s.teaSetNet = stateOf(btnBezierDerives) == stateOn;
    s.workArea = stateOf(btnSetTextureArea) == stateOn;
    s.object = stateOf(btnCurrentObject);
    return s;
}

RotationSettings rotationSettings()
{
    RotationSettings s;
    s.axis = stateOf(btnRotary);
    // Any edit mode but state 0 forces the step to 0, whatever "run / stop" says.
    s.step = stateOf(btnEditMesh) != 0 ? 0 : stateOf(btnRunStop);
    return s;
}

int editMode() { return stateOf(btnEditMesh); }

int currentObject() { return stateOf(btnCurrentObject); }

bool facingVerticesOnly() { return stateOf(btnAreaWholePos) == facingPositive; }

bool bumpsFromTexture() { return stateOf(btnBumps) == bumpsFromTheTexture; }

DisplaceSettings displaceSettings()
{
    DisplaceSettings s;
    // Stays 5800, which no "dsp factor" state selects, until command 20 runs.
    s.factor = commandSettings.displacementFactor;
    s.transparentColour = commandSettings.transparentColour;
    s.facingOnly = facingVerticesOnly();
    return s;
}
