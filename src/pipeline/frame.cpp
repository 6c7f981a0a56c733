// Owns the view state and the pending mesh-edit drag, and runs the frame
// pipeline on the window thread: everything before and after the render workers.
#include "pipeline/frame.h"

#include <cmath>

#include "mesh/mesh_store.h"
#include "mesh/subdivide.h"
#include "panel/buttons.h"
#include "panel/panel_draw.h"
#include "core/convert.h"
#include "pipeline/floor_shadow.h"
#include "pipeline/frame_work.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "pipeline/shading_models.h"
#include "pipeline/workers.h"
#include "raster/lines.h"
#include "sources/profile.h"
#include "sources/teaset.h"

ViewState view;
MeshEditDrag meshEditDrag;

namespace {

constexpr int motionBlurOff = 1;  // "mot. blur" state "off "
constexpr int overlayOn = 0;      // "b. derives" and "set t.area" state "on  "

// The overlays drawn over the finished faces, from the panel's settings.
struct Overlays {
    bool teaSet = false;          // the tea set's control net ("b. derives" on)
    bool workArea = false;        // the texture work area ("set t.area" on)
    bool segmentOutline = false;  // the current profile segment (objects 3 to 5)

    bool any() const { return teaSet || workArea || segmentOutline; }
};

Overlays overlaysToDraw()
{
    Overlays o;
    o.teaSet = stateOf(btnBezier) != 0 && stateOf(btnBezierDerives) == overlayOn;
    o.workArea = stateOf(btnSetTextureArea) == overlayOn;
    const int object = stateOf(btnCurrentObject);
    o.segmentOutline = object >= 3 && object <= 5;
    return o;
}

void drawOverlays(const Overlays& o)
{
    // The tea set clears the pick entries of the render area itself.
    if (o.teaSet)
        drawTeaSetOverlay();
    if (o.workArea)
        drawWorkArea();
    if (o.segmentOutline)
        drawCurrentSegmentOutline();
}

}  // namespace

void initView()
{
    view = ViewState{};
    view.zoom = float(screen.renderHeight / 2);
    vec4Normalize(view.shadowPlane);
}

Mat3 rotationFromAngles(int angleY, int angleX, int angleZ)
{
    using X = long double;
    const X a = X(angleY) * angleStep, b = X(angleX) * angleStep, c = X(angleZ) * angleStep;
    // Sines in extended precision, each stored as single precision.
    const float sa = float(std::sin(a)), ca = float(std::cos(a));
    const float sb = float(std::sin(b)), cb = float(std::cos(b));
    const float sc = float(std::sin(c)), cc = float(std::cos(c));
    return rotationFromSines(sa, ca, sb, cb, sc, cc);
}

void applyMeshEditDrag(const MeshEditDrag& drag, Vec3* viewPositions, uint32_t vertexCount)
{
    int count = 0;
    switch (drag.kind) {
    case MeshEditKind::None: return;
    case MeshEditKind::Vertex: count = 1; break;
    case MeshEditKind::Edge: count = 2; break;
    case MeshEditKind::Face: count = 3; break;
    }
    const float dx = float(int32_t(drag.currentX) - int32_t(drag.startX));
    const float dy = float(int32_t(drag.currentY) - int32_t(drag.startY));
    for (int k = 0; k < count; ++k) {
        const uint16_t i = drag.indices[k];
        if (i >= vertexCount)
            continue;
        viewPositions[i].x += dx;
        viewPositions[i].y += dy;
    }
}

void drawSegmentOutline(const Vec3* points, size_t count)
{
    if (count == 0)
        return;
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (size_t i = 1; i < count; ++i) {
        minX = std::fmin(minX, points[i].x);
        maxX = std::fmax(maxX, points[i].x);
        minY = std::fmin(minY, points[i].y);
        maxY = std::fmax(maxY, points[i].y);
    }
    // Both ends are clamped on both sides: a segment wholly off one edge would
    // otherwise hand the unclipped line primitive a corner outside the frame.
    const auto clampTo = [](float v, float hi) { return std::fmin(std::fmax(v, 1.0f), hi); };
    const int x1 = roundToInt(clampTo(minX, screen.outlineMaxX)), x2 = roundToInt(clampTo(maxX, screen.outlineMaxX));
    const int y1 = roundToInt(clampTo(minY, screen.outlineMaxY)), y2 = roundToInt(clampTo(maxY, screen.outlineMaxY));
    setLineTarget(screen.frameBuffer, screen.renderWidth);
    drawRectangle(x1, y1, x2, y2);
}

void renderFrame(bool presentRows)
{
    const int model = currentShadingModel();

    // Frame and depth, left to the strips that draw when on the render pool.
    PendingFrameWork work = prepareFrameAndDepth(stateOf(btnMotionBlur) != motionBlurOff,
                                                 usesFloatDepth(model) ? floatDepthFarBits : integerDepthFar);

    // The rotation and its zoomed copy.
    view.viewRotation = rotationFromAngles(rotation.angleY, rotation.angleX, rotation.angleZ);
    view.viewMatrix = view.viewRotation;
    mat3Scale(view.viewMatrix, view.zoom);

    if (stateOf(btnBezier) != 0)
        updateTeaSetControlPoints(view.viewMatrix, screen.centreX, screen.centreY);

    // View positions and rotated normals.
    transformMesh(view.viewMatrix, view.viewRotation);

    // The shadows are cast from the positions before the centre shift. On the
    // render pool the floor and shadows are drawn by the faces' strips.
    if (model == 0)
        drawFloorAndShadows(&work);

    // The live drag, then render-area pixel coordinates.
    applyMeshEditDrag(meshEditDrag, mesh.viewVertices, mesh.vertexCount);
    moveToRenderArea();

    // Strips copy their rows to the window only when nothing is drawn over them.
    const Overlays overlays = overlaysToDraw();
    if (presentRows && !overlays.any())
        presentRowsWithStrips(work);
    runRenderWorkers(&work);
    drawOverlays(overlays);
}
