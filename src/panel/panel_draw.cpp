// Panel drawing: the buttons, their labels and states, the pressed outline.
#include "panel/panel_draw.h"

#include <cstring>

#include "core/screen.h"
#include "platform/platform.h"
#include "raster/lines.h"
#include "raster/shapes.h"

void presentPanel()
{
    platform::presentScaledPixels(screen.panelBitmap, panelWidth, panelHeight, panelWidth, screen.panelX, 0,
                                  screen.scale);
}

void drawPanel()
{
    // Each pixel takes 4 bytes; clearing also wipes any pressed outline drawn earlier.
    std::memset(screen.panelBitmap, 0, size_t(panelWidth) * panelHeight * 4);
    setLineTarget(screen.panelBitmap, panelWidth, panelHeight);
    lineTarget.colour = 0x0000FF00;
    // The sentinel record's 0xFFFF ends the loop, so a pressed field must never hold that value.
    for (const Button* b = buttonTable; b->pressed != 0xFFFF; ++b) {
        drawRectangle(b->x1, b->y1, b->x2, b->y2);
        drawText(b->x1 + 3, b->y1, b->label, screen.panelBitmap, panelWidth);
        // A button without state labels yields nullptr and shows only its name.
        if (const char* state = stateLabelOf(*b))
            drawText(b->x1 + 93, b->y1, state, screen.panelBitmap, panelWidth);
    }
    presentPanel();
}

void drawPressedButton(const Button& button)
{
    setLineTarget(screen.panelBitmap, panelWidth, panelHeight);
    lineTarget.colour = 0x0000FF00;
    // Inset by 2 on each side: x edges 10 and 110 give 12 and 108. The outline stays in the bitmap
    // until drawPanel clears it.
    drawRectangle(button.x1 + 2, button.y1 + 2, button.x2 - 2, button.y2 - 2);
    presentPanel();
}

