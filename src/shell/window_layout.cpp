// Owns nothing: the layout itself is the screen's (core/screen).
#include "shell/window_layout.h"

#include <algorithm>
#include <string>

#include "core/screen.h"
#include "core/status.h"
#include "mesh/subdivide.h"
#include "panel/panel_draw.h"

namespace {
// From this width on, a display gets the interface at twice the size.
constexpr int wideDisplay = 2560;
}  // namespace

int minimumClientWidthAt(int scale) { return minimumClientWidth * scale; }
int minimumClientHeightAt(int scale) { return minimumClientHeight * scale; }

int interfaceScaleFor(const platform::DesktopArea& desktop)
{
    const bool large = desktop.width >= wideDisplay || desktop.highDensity;
    const bool fits = desktop.width >= minimumClientWidthAt(2) && desktop.height >= minimumClientHeightAt(2);
    // Both tests must hold: a 2560-pixel-wide desktop too low for the doubled minimum height still
    // gets 1.
    return large && fits ? 2 : 1;
}

void paintWindow()
{
    // The fill covers the whole client area, so it has to come before the panel; the other way
    // round it would wipe the panel out.
    platform::fillClientRect(0, 0, platform::clientWidth(), platform::clientHeight(), layoutBackground);
    drawPanel();
}

bool layOutWindow(int width, int height)
{
    // The scale in use carries over: a resize changes the size only, even when the window grows
    // past wideDisplay.
    const int scale = screen.scale;
    const int w = std::max(width, minimumClientWidthAt(scale));
    const int h = std::max(height, minimumClientHeightAt(scale));
    // Compared after clamping, so shrinking further below the minimum rebuilds and repaints
    // nothing; a missing frame buffer forces the rebuild even at an unchanged size.
    if (w == screen.clientWidth && h == screen.clientHeight && screen.frameBuffer)
        return true;
    if (!resizeScreen(w, h, scale)) {
        postStatus("No room for a window of " + std::to_string(w) + " x " + std::to_string(h) +
                   " pixels (too large, or out of memory): the layout stays as it was");
        return false;
    }
    // Comes after resizeScreen, which sets the sizes read here, and before paintWindow, which
    // paints the new surface.
    platform::createClientSurface(screen.clientWidth, screen.clientHeight);
    keepWorkAreaInside();
    paintWindow();
    return true;
}
