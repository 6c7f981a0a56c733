// Model 0's floor and the shadows the spot light casts on it, drawn on the
// window thread before the workers start.
#pragma once

// Floor, ShadowMask cleared, then one shadow triangle per face, on the view
// positions before the centre shift.
void drawFloorAndShadows();
