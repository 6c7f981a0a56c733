// Mesh editing with the mouse: markers for every vertex, face or edge (by the
// edit mode, which every routine is given) in the frame buffer and the pick
// buffer, picking one element on a press, and writing its dragged position back into the model on
// the release. Owns the selection and both drag positions (meshEditDrag), which
// the frame applies live; the pointer input calls these routines in its own order.
#pragma once

#include <cstdint>

// The element a mesh edit is dragging, shown live by offsetting its view
// positions. Filled by mesh editing; kind None means no drag.
enum class MeshEditKind : uint8_t { None, Vertex, Face, Edge };

struct MeshEditDrag {
    MeshEditKind kind = MeshEditKind::None;
    uint32_t indices[3] = {0, 0, 0};      // vertex: [0]; edge: [0], [1]; face: all three
    uint16_t startX = 0, startY = 0;      // render-area position of the press
    uint16_t currentX = 0, currentY = 0;  // latest pointer position
};

extern MeshEditDrag meshEditDrag;

// Edit modes, the states of "edit mesh.".
constexpr int editOff = 0;
constexpr int editVertices = 1;
constexpr int editFaces = 2;
constexpr int editEdges = 3;

// Clears the pick buffer of the view, then one 6 x 6 marker per element of the
// current mode; nothing when editing is off.
void drawEditMarkers(int mode);

// The markers drawEditMarkers draws, in its order, for drawing them in parts:
// how many there are in mode, and the centre of marker k (see markerCentre),
// false when it draws nothing. Marker k's pick entry is k + 1.
uint32_t editMarkerCount(int mode);
bool editMarkerCentre(int mode, uint32_t k, int32_t& cx, int32_t& cy);

// A press at view position (x, y): selects the element under it, if any, and
// sets both drag positions to (x, y).
void pickMeshElement(int mode, int x, int y);

// A pointer move to the (already clamped) view position: the current drag
// position of a selection.
void dragMeshElement(int mode, int x, int y);

// The release at view position (x, y): if a marker is under it, the selected
// element's drawn positions of the last frame go back into vertices through the
// inverse of viewMatrix. Does not clear the selection. True when it wrote them
// and the drag had moved from where it started.
bool commitMeshEdit(int mode, int x, int y);

// True while an element is selected (after dropping a stale selection).
bool meshElementSelected(int mode);
void clearMeshSelection();

// Drops a selection that no longer fits: an index not below vertexCount (the
// object was replaced during the drag) or a kind other than the current mode
// (the mode was changed during the drag). Run before the selection is used.
void dropStaleMeshSelection(int mode);
