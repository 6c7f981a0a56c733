// Owns the pass counter; one pass renders, presents and handles at most one
// message. In a real window the passes keep to the display's refresh in idle
// speed, and none runs while the picture is still and no message comes.
#include "shell/main_loop.h"

#include <algorithm>

#include "core/status.h"
#include "mesh/edit.h"
#include "mesh/subdivide.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/panel_draw.h"
#include "pipeline/frame.h"
#include "pipeline/frame_work.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "pipeline/shading_models.h"
#include "pipeline/workers.h"
#include "platform/platform.h"
#include "shell/feedback.h"
#include "shell/frame_rate.h"
#include "shell/window_proc.h"
#include "sources/profile.h"

namespace {
unsigned long passes = 0;
constexpr int speedFull = 1;
// Whether the last pass's advance moved the angles, so the next frame differs.
bool anglesMoved = true;

bool advanceMovesAngles()
{
    const RotationState before = rotation;
    advanceRotation(rotationSettings());
    return rotation.angleX != before.angleX || rotation.angleY != before.angleY || rotation.angleZ != before.angleZ;
}

// Paced frames need no more render threads than keep them inside the refresh
// period: each thread beyond those only adds processor time (its waits and
// hand-overs) without showing a frame any sooner. The count is judged over a
// run of frames, so that one slow frame changes nothing.
struct ThreadPacing {
    static constexpr int framesJudged = 30;
    int most = 0;  // the unpaced count, taken at the first paced frame
    int frames = 0;
    double workMs = 0;
};
ThreadPacing threadPacing;

void paceRenderThreads(bool idle, double workMs)
{
    ThreadPacing& p = threadPacing;
    if (p.most == 0)
        p.most = renderThreadCount();
    if (!idle) {
        // Full speed draws on every thread, as it always has.
        if (renderThreadCount() != p.most)
            setRenderThreadCount(p.most);
        p.frames = 0;
        p.workMs = 0;
        return;
    }
    p.workMs += workMs;
    if (++p.frames < ThreadPacing::framesJudged)
        return;
    const int threads = renderThreadCount();
    const int next = pacedRenderThreads(threads, p.most, p.workMs / p.frames, platform::refreshPeriodMs());
    if (next != threads)
        setRenderThreadCount(next);
    p.frames = 0;
    p.workMs = 0;
}

// Idle speed in a real window: the frame waits for the display, and while the
// picture is still the program waits for a message instead of drawing.
// Headless passes run back to back, as before.
void waitBeforeMessage(bool editing, double passStartMs)
{
    const bool idle = stateOf(btnSpeed) != speedFull;
    if (!platform::framesArePaced()) {
        if (!editing && idle)
            platform::sleepMilliseconds(3);
        return;
    }
    paceRenderThreads(idle, platform::nowMilliseconds() - passStartMs);
    if (idle && !pictureCanChange()) {
        showFrameRatePaused();
        platform::waitForMessage(restTimeoutMs(platform::nowMilliseconds()));
    }
    platform::paceFrame(idle);
}
}  // namespace

int pacedRenderThreads(int threads, int most, double workMs, double periodMs)
{
    // Far enough apart that half as many threads never take more than the
    // upper bound, nor twice as many less than the lower one.
    if (workMs > periodMs * pacedWorkMost)
        threads *= 2;
    else if (workMs < periodMs * pacedWorkLeast)
        threads /= 2;
    return std::clamp(threads, 1, std::max(1, most));
}

unsigned long passCount() { return passes; }

bool pictureCanChange()
{
    const bool dragging = pointer.rightDrag || rotation.customDragStartX != 0 ||
                          workArea.grabbed != AreaCorner::None || meshElementSelected(editMode()) ||
                          profile.dragId >= 0 || profile.turning;
    return anglesMoved || frameSettings().motionBlur || pointer.leftHeld || dragging || pendingCommand != 0;
}

double restTimeoutMs(double nowMs)
{
    const double ends = statusEndsAt(nowMs);
    // A millisecond more, so that the pass after the rest no longer shows it.
    return ends > 0 ? ends - nowMs + 1 : -1;
}

bool runPass(int& exitCode)
{
    const double passStartMs = platform::framesArePaced() ? platform::nowMilliseconds() : 0;
    // The strips may present the frame as they finish it unless the markers are
    // drawn over it.
    const bool editing = stateOf(btnEditMesh) != editOff;
    renderFrame(frameSettings(), !editing);
    if (editing)
        drawEditMarkersInStrips(editMode());
    anglesMoved = advanceMovesAngles();
    presentRenderArea();
    presentPanel();
    presentProfileEditor(currentObject());
    platform::drawClientText(10 * screen.scale, 10 * screen.scale, shadingModelNames[currentShadingModel()],
                             shadingModelNameLength, screen.scale);
    showFrameRate();
    showStatusLine();
    updateWindowTitle();
    ++passes;
    waitBeforeMessage(editing, passStartMs);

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
