// Drawing of the control panel.
#pragma once

#include <cstdint>

#include "panel/buttons.h"
#include "raster/shapes.h"

// Clears the panel bitmap, draws every button and presents it.
void drawPanel();
// Blits the panel bitmap to (panelX, 0) at the interface scale.
void presentPanel();
// The inner outline of a pressed button, then presents the panel.
void drawPressedButton(const Button& button);
