// Owns the view state and runs the frame pipeline.
#include "pipeline/frame.h"

#include "pipeline/screen.h"
#include "pipeline/shading_models.h"

ViewState view;

void initView()
{
    view = ViewState{};
    view.zoom = float(screen.renderHeight / 2);
    vec4Normalize(view.shadowPlane);
}

void renderFrame()
{
    const size_t pixels = size_t(screen.renderWidth) * screen.renderHeight;
    fill32(screen.frameBuffer, 0, pixels);
    fill32(screen.zBuffer, usesFloatDepth(currentShadingModel()) ? floatDepthFarBits : integerDepthFar, pixels);
}
