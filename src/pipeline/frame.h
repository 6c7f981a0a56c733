// One frame: clear or motion blur, depth fill, rotation, vertex and normal
// transforms, model 0's floor and shadows, the mesh-edit drag, the render
// workers and the overlays. The tea set, the work area and the profile own what
// their overlays draw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector.h"
#include "core/view.h"
#include "mesh/edit.h"

// What a frame is drawn with: the buttons' states that matter to it.
struct FrameSettings {
    int model = 17;          // "dr. model"
    bool motionBlur = false; // "mot. blur" on
    bool teaSet = false;     // a tea-set piece is the object ("bezier sr." not main)
    bool teaSetNet = false;  // its control net is drawn over it ("b. derives" on)
    bool workArea = false;   // "set t.area" on
    int object = 0;          // "cur object"; 3 to 5 (swept surfaces) outline the current segment
};

// One frame into the FrameBuffer. With presentRows the caller draws nothing into
// the frame before presentRenderArea: then, where no overlay is drawn over the
// faces, the strips copy their rows to the client surface as they finish them
// (presentRowsWithStrips), and presentRenderArea only marks the surface.
void renderFrame(const FrameSettings& settings, bool presentRows = false);


// One motion-blur pass in place over a width x height frame: row 0 cleared, rows
// 1 to height - 4 faded into the mean of their neighbours, row height - 3
// cleared. Frames narrower than 4 pixels are just cleared.
void motionBlurPass(uint32_t* pixels, int width, int height);
// The same walk one byte at a time, kept beside the vector form to check it.
void motionBlurPassScalar(uint32_t* pixels, int width, int height);

// Adds the drag offset to the dragged element's entries of viewPositions
// (before the centre shift); indices not below vertexCount are left alone.
void applyMeshEditDrag(const MeshEditDrag& drag, Vec3* viewPositions, uint32_t vertexCount);

// The markers of mesh editing in mode (see drawEditMarkers) over the frame just
// drawn, the same pixels and pick entries, drawn in row strips on the render
// pool when the mesh is large.
void drawEditMarkersInStrips(int mode);
