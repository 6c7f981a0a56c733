// Owns the pass counter; one pass renders, presents and handles at most one message.
#include "shell/main_loop.h"

#include "mesh/edit.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/panel_draw.h"
#include "pipeline/frame.h"
#include "pipeline/frame_work.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "pipeline/shading_models.h"
#include "platform/platform.h"
#include "shell/feedback.h"
#include "shell/frame_rate.h"
#include "shell/window_proc.h"
#include "sources/profile.h"

namespace {
unsigned long passes = 0;
constexpr int speedFull = 1;
}  // namespace

unsigned long passCount() { return passes; }

bool runPass(int& exitCode)
{
    // The strips may present the frame as they finish it unless the markers are
    // drawn over it.
    const bool editing = stateOf(btnEditMesh) != editOff;
    renderFrame(frameSettings(), !editing);
    if (editing)
        drawEditMarkersInStrips(editMode());
    advanceRotation(rotationSettings());
    presentRenderArea();
    presentPanel();
    presentProfileEditor(currentObject());
    platform::drawClientText(10 * screen.scale, 10 * screen.scale, shadingModelNames[currentShadingModel()],
                             shadingModelNameLength, screen.scale);
    showFrameRate();
    showStatusLine();
    updateWindowTitle();
    if (stateOf(btnEditMesh) == 0 && stateOf(btnSpeed) != speedFull)
        platform::sleepMilliseconds(3);
    ++passes;

    if (!platform::peekMessage())
        return true;
    platform::Message message;
    if (!platform::takeMessage(message))
        return true;
    if (message.type == platform::MessageType::Quit) {
        exitCode = message.exitCode;
        return false;
    }
    windowProcedure(message);
    return true;
}

int runMainLoop()
{
    int exitCode = 0;
    while (runPass(exitCode)) {
    }
    return exitCode;
}
