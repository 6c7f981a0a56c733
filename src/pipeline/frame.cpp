// Runs the frame pipeline on the window thread: everything before and after
// the render workers.
#include "pipeline/frame.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/edit.h"
#include "mesh/mesh_store.h"
#include "mesh/subdivide.h"
#include "raster/shapes.h"
#include "core/convert.h"
#include "pipeline/floor_shadow.h"
#include "pipeline/frame_work.h"
#include "pipeline/rotation.h"
#include "pipeline/row_bins.h"
#include "core/screen.h"
#include "pipeline/shading_models.h"
#include "pipeline/workers.h"
#include "raster/lines.h"
#include "sources/profile.h"
#include "sources/teaset.h"


namespace {

// The overlays drawn over the finished faces. Strips may copy their rows to the
// window as they finish them only when there are none.
struct Overlays {
    bool teaSetNet = false;
    bool workArea = false;
    bool segmentOutline = false;
    bool any() const { return teaSetNet || workArea || segmentOutline; }
};

Overlays overlaysOf(const FrameSettings& s)
{
    return Overlays{s.teaSet && s.teaSetNet, s.workArea, s.object >= 3 && s.object <= 5};
}

void drawOverlays(const Overlays& overlays, int object)
{
    // The tea set clears the pick entries of the render area itself.
    if (overlays.teaSetNet)
        drawTeaSetOverlay();
    if (overlays.workArea)
        drawWorkArea();
    if (overlays.segmentOutline)
        drawCurrentSegmentOutline(object);
}

// Below this many markers one thread draws them all.
constexpr uint32_t minMarkersInStrips = 16384;

// Per marker: its centre and the rows it covers, grown with the mesh and kept.
struct MarkerCache {
    std::vector<int16_t> x, y, top, bottom;
};
MarkerCache markerCache;
RowBins markerBins;

}  // namespace

void drawEditMarkersInStrips(int mode)
{
    const uint32_t count = editMarkerCount(mode);
    if (mode == editOff || renderThreadCount() <= 1 || count < minMarkersInStrips || !screen.pickBuffer ||
        !mesh.viewVertices) {
        drawEditMarkers(mode);
        return;
    }
    MarkerCache& c = markerCache;
    if (c.x.size() < count) {
        c.x.resize(count);
        c.y.resize(count);
        c.top.resize(count);
        c.bottom.resize(count);
    }
    runChunked(count, chunkSizeFor(count, 2048), [&](uint32_t from, uint32_t to) {
        for (uint32_t k = from; k < to; ++k) {
            int32_t cx, cy;
            if (editMarkerCentre(mode, k, cx, cy)) {
                // Inside the area, four pixels from its edges: 16 bits hold it.
                c.x[k] = int16_t(cx);
                c.y[k] = int16_t(cy);
                c.top[k] = int16_t(cy - 3);
                c.bottom[k] = int16_t(cy + 2);
            } else {
                c.top[k] = INT16_MAX;
                c.bottom[k] = INT16_MIN;
            }
        }
    });
    int rows[maxStrips + 1];
    const int strips = wholeAreaStrips(renderThreadCount(), screen.renderHeight, rows);
    markerBins.build(c.top.data(), c.bottom.data(), count, rows, strips);
    const size_t rowBytes = size_t(screen.renderWidth) * 4;
    auto strip = [&](int s) {
        const int r0 = rows[s], r1 = rows[s + 1];
        std::memset(screen.pickBuffer + size_t(r0) * rowBytes, 0, size_t(r1 - r0) * rowBytes);
        markerBins.forEachIn(r0, r1, [&](uint32_t k) { drawMarkerRows(c.x[k], c.y[k], k + 1, r0, r1); });
    };
    runParallelFor(strips, strip);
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
        const uint32_t i = drag.indices[k];
        if (i >= vertexCount)
            continue;
        viewPositions[i].x += dx;
        viewPositions[i].y += dy;
    }
}

void renderFrame(const FrameSettings& settings, bool presentRows)
{
    const int model = settings.model;

    // Frame and depth, left to the strips that draw when on the render pool.
    PendingFrameWork work =
        prepareFrameAndDepth(settings.motionBlur, usesFloatDepth(model) ? floatDepthFarBits : integerDepthFar);

    // The rotation and its zoomed copy.
    view.viewRotation = rotationFromAngles(rotation.angleY, rotation.angleX, rotation.angleZ);
    view.viewMatrix = view.viewRotation;
    mat3Scale(view.viewMatrix, view.zoom);

    if (settings.teaSet)
        updateTeaSetControlPoints(view.viewMatrix, screen.centreX, screen.centreY);

    // View positions and rotated normals, then render-area pixel coordinates:
    // left to the faces' vertex pass unless the live drag moves some between.
    // The shadows take theirs from each chunk before its move.
    const bool shadows = model == int(ShadingModel::ShadowSpotLight);
    VertexTransform transform{view.viewMatrix, view.viewRotation};
    const bool transformLater = meshEditDrag.kind == MeshEditKind::None;
    if (shadows && transformLater) {
        // Each chunk's shadow points from its positions before the move, then
        // the shadows' lists from all of them before the strips draw.
        prepareShadowPoints();
        transform.beforeMove = shadowPointsOfVertices;
        transform.afterVertices = [](PendingFrameWork* frameWork) { drawFloorAndShadows(frameWork, true); };
    }
    if (!transformLater) {
        transformMesh(view.viewMatrix, view.viewRotation);
        // The shadows are cast from the positions before the centre shift. On
        // the render pool the floor and shadows are drawn by the faces' strips.
        if (shadows)
            drawFloorAndShadows(&work);
        applyMeshEditDrag(meshEditDrag, mesh.viewVertices, mesh.vertexCount);
        moveToRenderArea();
    }

    // Strips copy their rows to the window only when nothing is drawn over them.
    const Overlays overlays = overlaysOf(settings);
    if (presentRows && !overlays.any())
        presentRowsWithStrips(work);
    runRenderWorkers(model, &work, transformLater ? &transform : nullptr);
    drawOverlays(overlays, settings.object);
}
