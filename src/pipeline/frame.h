// One frame: clear or motion blur, depth fill, rotation, vertex and normal
// transforms, model 0's floor and shadows, the mesh-edit drag, the render
// workers and the overlays. Owns the view state and the pending drag record;
// the tea set, the work area and the profile own what their overlays draw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector.h"

struct ViewState {
    float zoom = 0;          // pixels per object unit
    Mat3 viewRotation{};
    Mat3 viewMatrix{};       // viewRotation x zoom
    Vec4 shadowPlane{0.5f, 0.5f, 1.0f, 0.0f};
};

extern ViewState view;

constexpr float angleStep = 0.024543691f;  // pi / 128, bits 0x3CC90FDA

// The element a mesh edit is dragging, shown live by offsetting its view
// positions. Filled by mesh editing; kind None means no drag.
enum class MeshEditKind : uint8_t { None, Vertex, Face, Edge };

struct MeshEditDrag {
    MeshEditKind kind = MeshEditKind::None;
    uint16_t indices[3] = {0, 0, 0};      // vertex: [0]; edge: [0], [1]; face: all three
    uint16_t startX = 0, startY = 0;      // render-area position of the press
    uint16_t currentX = 0, currentY = 0;  // latest pointer position
};

extern MeshEditDrag meshEditDrag;

// Start-up values: zoom from the render height, the normalised shadow plane.
void initView();
// One frame into the FrameBuffer. With presentRows the caller draws nothing into
// the frame before presentRenderArea: then, where no overlay is drawn over the
// faces, the strips copy their rows to the client surface as they finish them
// (presentRowsWithStrips), and presentRenderArea only marks the surface.
void renderFrame(bool presentRows = false);

// viewRotation from angles in units of angleStep (row vectors from the left).
Mat3 rotationFromAngles(int angleY, int angleX, int angleZ);

// One motion-blur pass in place over a width x height frame: row 0 cleared, rows
// 1 to height - 4 faded into the mean of their neighbours, row height - 3
// cleared. Frames narrower than 4 pixels are just cleared.
void motionBlurPass(uint32_t* pixels, int width, int height);
// The same walk one byte at a time, kept beside the vector form to check it.
void motionBlurPassScalar(uint32_t* pixels, int width, int height);

// Adds the drag offset to the dragged element's entries of viewPositions
// (before the centre shift); indices not below vertexCount are left alone.
void applyMeshEditDrag(const MeshEditDrag& drag, Vec3* viewPositions, uint32_t vertexCount);

// Outline of the current profile segment: the bounding rectangle of count view
// positions, clamped to 1 .. renderWidth - 3 by 1 .. renderHeight - 3, drawn
// into the FrameBuffer in lineColour.
void drawSegmentOutline(const Vec3* points, size_t count);
