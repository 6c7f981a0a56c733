// Markers, picking and the commit of mesh editing. Pick entries are 2 bytes
// (vertex index + 1) in vertex mode, 6 bytes (the three corners) in face mode
// and 4 bytes (first + 65536 x second) in edge mode; an all-zero entry is empty.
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

size_t entryWidth(int mode) { return mode == editVertices ? 2 : (mode == editFaces ? 6 : 4); }

bool insideView(int x, int y) { return x >= 0 && y >= 0 && x < screen.renderWidth && y < screen.renderHeight; }

// The pick entry of the current mode at (x, y), as three 16-bit words (unused
// words 0); false when (x, y) is outside the view or the entry is empty.
bool readEntry(int mode, int x, int y, uint16_t words[3])
{
    words[0] = words[1] = words[2] = 0;
    if (!insideView(x, y))
        return false;
    const size_t width = entryWidth(mode);
    std::memcpy(words, screen.pickBuffer + (size_t(y) * screen.renderWidth + size_t(x)) * width, width);
    return (words[0] | words[1] | words[2]) != 0;
}

// A 6 x 6 marker of entry width bytes at the rounded (x, y); none within 4
// pixels of the border.
void drawMarkerSquare(float x, float y, const void* entry, size_t width)
{
    const int32_t cx = roundToInt(x), cy = roundToInt(y);
    if (!(cx > 4 && cx < screen.renderWidth - 4 && cy > 4 && cy < screen.renderHeight - 4))
        return;
    const size_t w = screen.renderWidth;
    for (int row = cy - 3; row <= cy + 2; ++row) {
        for (int col = cx - 3; col <= cx + 2; ++col) {
            const size_t i = size_t(row) * w + size_t(col);
            screen.frameBuffer[i] = markerColour;
            std::memcpy(screen.pickBuffer + i * width, entry, width);
        }
    }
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

void drawEditMarkers(int mode)
{
    if (mode == editOff)
        return;
    std::memset(screen.pickBuffer, 0, size_t(screen.renderWidth) * screen.renderHeight * 6);
    const Vec3* p = mesh.viewVertices;
    const uint32_t n = mesh.vertexCount;
    switch (mode) {
    case editVertices:
        for (uint32_t k = 0; k < n; ++k) {
            const uint16_t id = uint16_t(k + 1);
            drawMarkerSquare(p[k].x, p[k].y, &id, 2);
        }
        break;
    case editFaces:
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face face = mesh.faces[f];
            if (face.a >= n || face.b >= n || face.c >= n)
                continue;
            // The pick buffer's words are 16-bit, as the store's vertex numbers are.
            const uint16_t id[3] = {uint16_t(face.a), uint16_t(face.b), uint16_t(face.c)};
            drawMarkerSquare(((p[face.a].x + p[face.b].x) + p[face.c].x) / 3.0f,
                             ((p[face.a].y + p[face.b].y) + p[face.c].y) / 3.0f, id, 6);
        }
        break;
    default: {
        const int xLimit = screen.renderWidth - 4, yLimit = screen.renderHeight - 4;
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face face = mesh.faces[f];
            if (face.a >= n || face.b >= n || face.c >= n)
                continue;
            const uint32_t ends[4] = {face.a, face.b, face.c, face.a};
            for (int e = 0; e < 3; ++e) {
                const Vec3 a = p[ends[e]], b = p[ends[e + 1]];
                drawMarker((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, uint32_t(ends[e]) | (uint32_t(ends[e + 1]) << 16),
                           xLimit, yLimit);
            }
        }
        break;
    }
    }
}

void pickMeshElement(int mode, int x, int y)
{
    uint16_t words[3];
    if (mode == editOff || !readEntry(mode, x, y, words))
        return;
    MeshEditDrag drag;
    drag.kind = kindOfMode(mode);
    if (mode == editVertices)
        drag.indices[0] = uint32_t(words[0] - 1);
    else
        std::copy(words, words + 3, drag.indices);
    // An entry of another object (none is drawn for it, but the buffer may be
    // older than the mesh) selects nothing.
    if (!indicesValid(drag.indices, cornersOf(drag.kind)))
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

void commitMeshEdit(int mode, int x, int y)
{
    if (!meshElementSelected(mode))
        return;
    uint16_t words[3];
    if (!readEntry(mode, x, y, words))
        return;
    Mat3 inverse;
    if (!invertMatrix(view.viewMatrix, inverse))
        return;  // a zoom worn down to nothing
    const float cx = float(screen.centreX), cy = float(screen.centreY);
    const int count = cornersOf(meshEditDrag.kind);
    for (int k = 0; k < count; ++k) {
        const uint32_t i = meshEditDrag.indices[k];
        const Vec3 drawn = mesh.viewVertices[i];
        mesh.vertices[i] = timesMatrix(Vec3{drawn.x - cx, drawn.y - cy, drawn.z}, inverse);
    }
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
