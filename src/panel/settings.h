// The settings the lower layers take as parameters, read from the button table.
#pragma once

#include "mesh/displace.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"

// The state of "dr. model".
int currentShadingModel();
FrameSettings frameSettings();
// "rotary", and one step a frame while "run / stop" runs and "edit mesh." is off.
RotationSettings rotationSettings();
// The state of "edit mesh." (editOff, editVertices, editFaces, editEdges).
int editMode();
// The state of "cur object".
int currentObject();
// "t&d wh|pos" on "posi": subdivision and displacement take only the vertices facing the viewer.
bool facingVerticesOnly();
// "bumps" on "tex ".
bool bumpsFromTexture();
// The divisor and colour of "dsp factor" and "set t. col", and "t&d wh|pos".
DisplaceSettings displaceSettings();
