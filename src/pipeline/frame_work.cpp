// Per-frame memory work of the window thread on the render pool.
#include "pipeline/frame_work.h"

#include "pipeline/screen.h"
#include "platform/platform.h"

void presentRenderArea()
{
    platform::presentPixels(screen.frameBuffer, screen.renderWidth, screen.renderHeight, screen.renderWidth, 0,
                            titleHeight);
}
