// Markers, picking and the commit of mesh editing. Pick entries are 32-bit:
// vertex index + 1 in vertex mode, face index + 1 in face mode, and
// 3 x face index + side + 1 in edge mode (side 0 from the first corner to the
// second, 1 on to the third, 2 back to the first); 0 is empty. Any index of
// the store fits, in 4 bytes a pixel.
#include "mesh/edit.h"

#include <algorithm>
#include <cstring>

#include "mesh/mesh_store.h"
#include "mesh/subdivide.h"
#include "raster/shapes.h"
#include "core/convert.h"
#include "core/view.h"
#include "core/screen.h"

MeshEditDrag meshEditDrag;

namespace {


MeshEditKind kindOfMode(int mode)
{
    switch (mode) {
    case editVertices: return MeshEditKind::Vertex;
    case editFaces: return MeshEditKind::Face;
    case editEdges: return MeshEditKind::Edge;
    default: return MeshEditKind::None;
    }
}

int cornersOf(MeshEditKind kind)
{
    switch (kind) {
    case MeshEditKind::Vertex: return 1;
    case MeshEditKind::Edge: return 2;
    case MeshEditKind::Face: return 3;
    default: return 0;
    }
}

bool insideView(int x, int y) { return x >= 0 && y >= 0 && x < screen.renderWidth && y < screen.renderHeight; }

// The pick entry at (x, y); 0 outside the view.
uint32_t readEntry(int x, int y)
{
    if (!insideView(x, y))
        return 0;
    uint32_t entry;
    std::memcpy(&entry, screen.pickBuffer + (size_t(y) * screen.renderWidth + size_t(x)) * 4, 4);
    return entry;
}

// The corners an entry of the mode names; false when it names no face of the
// mesh (an entry left from another object).
bool cornersOfEntry(int mode, uint32_t entry, uint32_t indices[3])
{
    if (entry == 0)
        return false;
    if (mode == editVertices) {
        indices[0] = entry - 1;
        return true;
    }
    const uint32_t f = mode == editFaces ? entry - 1 : (entry - 1) / 3;
    if (f >= mesh.faceCount)
        return false;
    const Face& face = mesh.faces[f];
    const uint32_t corners[4] = {face.a, face.b, face.c, face.a};
    if (mode == editFaces) {
        std::copy(corners, corners + 3, indices);
    } else {
        const uint32_t side = (entry - 1) % 3;
        indices[0] = corners[side];
        indices[1] = corners[side + 1];
    }
    return true;
}

// v as a row vector times m, summed in the order of mat3TransformArray.
Vec3 timesMatrix(const Vec3& v, const Mat3& m)
{
    const float* r = m.m;
    return Vec3{(v.x * r[0] + v.y * r[3]) + v.z * r[6], (v.x * r[1] + v.y * r[4]) + v.z * r[7],
                (v.x * r[2] + v.y * r[5]) + v.z * r[8]};
}

bool indicesValid(const uint32_t* indices, int count)
{
    for (int k = 0; k < count; ++k)
        if (indices[k] >= mesh.vertexCount)
            return false;
    return true;
}

}  // namespace

uint32_t editMarkerCount(int mode)
{
    switch (mode) {
    case editVertices: return mesh.vertexCount;
    case editFaces: return mesh.faceCount;
    case editEdges: return uint32_t(std::min<uint64_t>(uint64_t(3) * mesh.faceCount, UINT32_MAX));
    default: return 0;
    }
}

bool editMarkerCentre(int mode, uint32_t k, int32_t& cx, int32_t& cy)
{
    const Vec3* p = mesh.viewVertices;
    const uint32_t n = mesh.vertexCount;
    const int xLimit = screen.renderWidth - 4, yLimit = screen.renderHeight - 4;
    switch (mode) {
    case editVertices: return markerCentre(p[k].x, p[k].y, xLimit, yLimit, cx, cy);
    case editFaces: {
        const Face face = mesh.faces[k];
        if (face.a >= n || face.b >= n || face.c >= n)
            return false;
        return markerCentre(((p[face.a].x + p[face.b].x) + p[face.c].x) / 3.0f,
                            ((p[face.a].y + p[face.b].y) + p[face.c].y) / 3.0f, xLimit, yLimit, cx, cy);
    }
    case editEdges: {
        const Face face = mesh.faces[k / 3];
        if (face.a >= n || face.b >= n || face.c >= n)
            return false;
        const uint32_t ends[4] = {face.a, face.b, face.c, face.a};
        const Vec3 a = p[ends[k % 3]], b = p[ends[k % 3 + 1]];
        return markerCentre((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, xLimit, yLimit, cx, cy);
    }
    default: return false;
    }
}

void drawEditMarkers(int mode)
{
    if (mode == editOff)
        return;
    std::memset(screen.pickBuffer, 0, size_t(screen.renderWidth) * screen.renderHeight * 4);
    const uint32_t count = editMarkerCount(mode);
    for (uint32_t k = 0; k < count; ++k) {
        int32_t cx, cy;
        if (editMarkerCentre(mode, k, cx, cy))
            drawMarkerRows(cx, cy, k + 1, cy - 3, cy + 3);
    }
}

void pickMeshElement(int mode, int x, int y)
{
    if (mode == editOff)
        return;
    MeshEditDrag drag;
    drag.kind = kindOfMode(mode);
    // An entry of another object (none is drawn for it, but the buffer may be
    // older than the mesh) selects nothing.
    if (!cornersOfEntry(mode, readEntry(x, y), drag.indices) || !indicesValid(drag.indices, cornersOf(drag.kind)))
        return;
    drag.startX = drag.currentX = uint16_t(x);
    drag.startY = drag.currentY = uint16_t(y);
    meshEditDrag = drag;
}

void dragMeshElement(int mode, int x, int y)
{
    if (!meshElementSelected(mode))
        return;
    meshEditDrag.currentX = uint16_t(x);
    meshEditDrag.currentY = uint16_t(y);
}

bool commitMeshEdit(int mode, int x, int y)
{
    if (!meshElementSelected(mode))
        return false;
    if (readEntry(x, y) == 0)
        return false;
    Mat3 inverse;
    if (!invertMatrix(view.viewMatrix, inverse))
        return false;  // a zoom worn down to nothing
    const float cx = float(screen.centreX), cy = float(screen.centreY);
    const int count = cornersOf(meshEditDrag.kind);
    for (int k = 0; k < count; ++k) {
        const uint32_t i = meshEditDrag.indices[k];
        const Vec3 drawn = mesh.viewVertices[i];
        mesh.vertices[i] = timesMatrix(Vec3{drawn.x - cx, drawn.y - cy, drawn.z}, inverse);
    }
    return meshEditDrag.currentX != meshEditDrag.startX || meshEditDrag.currentY != meshEditDrag.startY;
}

bool meshElementSelected(int mode)
{
    dropStaleMeshSelection(mode);
    return meshEditDrag.kind != MeshEditKind::None;
}

void clearMeshSelection() { meshEditDrag = MeshEditDrag{}; }

void dropStaleMeshSelection(int mode)
{
    const MeshEditKind kind = meshEditDrag.kind;
    if (kind == MeshEditKind::None)
        return;
    if (kind != kindOfMode(mode) || !indicesValid(meshEditDrag.indices, cornersOf(kind)))
        clearMeshSelection();
}
