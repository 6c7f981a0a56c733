// The window's layout as its client area changes size, and the interface
// scale. A new size makes the screen again (metrics and buffers); the object,
// the settings, the zoom and the rotation stay as they were.
#pragma once

#include "platform/platform.h"

// The interface scale for a desktop: 2 on one at least 2560 pixels wide or of
// high density, when the smallest window at that scale fits on it; 1 otherwise
// (and without a desktop).
int interfaceScaleFor(const platform::DesktopArea& desktop);

// The smallest client area at a scale; a smaller one is laid out as this.
int minimumClientWidthAt(int scale);
int minimumClientHeightAt(int scale);

// Lays the window out for a client area of width x height: the screen, the
// client surface, the work area kept inside the render area, the whole client
// area painted and the panel drawn at its place. False, with everything as it
// was and a status line saying so, when the size is beyond the layout's
// largest or the memory for it is missing.
bool layOutWindow(int width, int height);

// Paints the whole client area with the background and draws the panel; what
// the main loop presents each pass then covers its own parts.
void paintWindow();
