// Owns the work area. Subdivision works on the positions the last frame drew
// (viewVertices), so the area test is a plain pixel test; the new vertices are
// mapped back through the inverse rotation only, and the refresh that follows
// re-centres and re-scales the object. Shared edge midpoints are found through
// an open-addressing table keyed by the unordered edge.
#include "mesh/subdivide.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/model.h"
#include "raster/shapes.h"
#include "core/convert.h"
#include "core/view.h"
#include "core/screen.h"
#include "platform/platform.h"
#include "raster/lines.h"

WorkArea workArea;

namespace {

// No real edge: its larger index would be the high half.
constexpr uint64_t emptySlot = 0x00000000FFFFFFFFu;

// Midpoints created so far, by unordered edge. Each edge is stored once, so the
// first match in the linear search of every entry is the only match here too.
class MidpointTable {
public:
    explicit MidpointTable(size_t edges)
    {
        size_t size = 16;
        while (size < 2 * edges)
            size *= 2;
        keys_.assign(size, emptySlot);
        values_.resize(size);
        mask_ = size - 1;
    }

    // The midpoint of (a, b) in either orientation; created at the next index
    // from a + (b - a) / 2 when the edge is new.
    uint32_t midpoint(uint32_t a, uint32_t b, Vec3* positions, uint32_t& next)
    {
        const uint64_t key = a < b ? (uint64_t(b) << 32) | a : (uint64_t(a) << 32) | b;
        size_t slot = size_t((key * 0x9E3779B97F4A7C15u) >> 32) & mask_;
        while (keys_[slot] != emptySlot) {
            if (keys_[slot] == key)
                return values_[slot];
            slot = (slot + 1) & mask_;
        }
        const Vec3 pa = positions[a], pb = positions[b];
        const uint32_t m = next++;
        positions[m] = Vec3{pa.x + (pb.x - pa.x) / 2.0f, pa.y + (pb.y - pa.y) / 2.0f, pa.z + (pb.z - pa.z) / 2.0f};
        keys_[slot] = key;
        values_[slot] = m;
        return m;
    }

private:
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> values_;
    size_t mask_ = 0;
};

struct AreaBounds {
    float minX, maxX, minY, maxY;
};

// Left and top edges inside, right and bottom outside; NaN never inside.
inline bool inside(const AreaBounds& a, const Vec3& p)
{
    return a.minX <= p.x && p.x < a.maxX && a.minY <= p.y && p.y < a.maxY;
}

}  // namespace

void initWorkArea()
{
    workArea = WorkArea{};
    workArea.x2 = screen.areaStartMaxX;
    workArea.y2 = screen.areaStartMaxY;
}

void keepWorkAreaInside()
{
    const float maxX = float(screen.dragMaxX), maxY = float(screen.dragMaxY);
    const auto inside = [](float v, float high) { return std::fmin(std::fmax(v, 6.0f), high); };
    workArea.x1 = inside(workArea.x1, maxX);
    workArea.y1 = inside(workArea.y1, maxY);
    workArea.x2 = inside(workArea.x2, maxX);
    workArea.y2 = inside(workArea.y2, maxY);
}

void drawWorkArea()
{
    setLineTarget(screen.frameBuffer, screen.renderWidth, screen.renderHeight);
    drawRectangle(roundToInt(workArea.x1), roundToInt(workArea.y1), roundToInt(workArea.x2), roundToInt(workArea.y2));
    const int xLimit = screen.renderWidth - 4, yLimit = screen.renderHeight - 4;
    drawMarker(workArea.x1, workArea.y1, firstCornerId, xLimit, yLimit);
    drawMarker(workArea.x2, workArea.y2, secondCornerId, xLimit, yLimit);
}

void grabAreaCorner(int x, int y)
{
    if (x < 0 || y < 0 || x >= screen.renderWidth || y >= screen.renderHeight)
        return;
    uint32_t entry;
    std::memcpy(&entry, screen.pickBuffer + (size_t(y) * screen.renderWidth + size_t(x)) * 4, 4);
    if (entry == secondCornerId)
        workArea.grabbed = AreaCorner::Second;
    else if (entry == firstCornerId)
        workArea.grabbed = AreaCorner::First;
}

void moveAreaCorner(int x, int y)
{
    switch (workArea.grabbed) {
    case AreaCorner::None: break;
    case AreaCorner::First:
        workArea.x1 = float(x);
        workArea.y1 = float(y);
        break;
    case AreaCorner::Second:
        workArea.x2 = float(x);
        workArea.y2 = float(y);
        break;
    }
}

void releaseAreaCorner() { workArea.grabbed = AreaCorner::None; }

bool invertMatrix(const Mat3& m, Mat3& out)
{
    const float* a = m.m;
    const float c0 = a[4] * a[8] - a[5] * a[7];
    const float c1 = a[5] * a[6] - a[3] * a[8];
    const float c2 = a[3] * a[7] - a[4] * a[6];
    const float det = (a[0] * c0 + a[1] * c1) + a[2] * c2;
    if (!(det != 0.0f) || !std::isfinite(det))
        return false;
    const float adjugate[9] = {
        c0, a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
        c1, a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
        c2, a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3],
    };
    for (int i = 0; i < 9; ++i)
        out.m[i] = adjugate[i] / det;
    return true;
}

std::string subdivideInArea(bool facingOnly, uint32_t limit)
{
    const uint32_t vertexCount = mesh.vertexCount, faceCount = mesh.faceCount;
    Mat3 inverse;
    if (!invertMatrix(view.viewRotation, inverse))
        return {};  // a rotation never gets here
    // A zoom pressed up to infinity draws no finite position; mapping those back
    // would fill the whole mesh with infinities.
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const Vec3 p = mesh.viewVertices[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return {};
    }

    const AreaBounds area{std::fmin(workArea.x1, workArea.x2), std::fmax(workArea.x1, workArea.x2),
                          std::fmin(workArea.y1, workArea.y2), std::fmax(workArea.y1, workArea.y2)};
    // The drawn positions of the mesh's own vertices, which the pass below
    // leaves as they are until it maps them back.
    const auto counts = [&](uint32_t i) {
        if (facingOnly && !std::signbit(mesh.rotatedNormals[i].z))
            return false;
        return inside(area, mesh.viewVertices[i]);
    };
    // Which faces split, found once: each adds three faces and at most three
    // vertices, so the faces are known before, the vertices (shared midpoints)
    // only after.
    std::vector<uint8_t> splits(faceCount);
    uint64_t split = 0;
    for (uint32_t f = 0; f < faceCount; ++f) {
        const Face& face = mesh.faces[f];
        const bool valid = face.a < vertexCount && face.b < vertexCount && face.c < vertexCount;
        splits[f] = valid && (counts(face.a) || counts(face.b) || counts(face.c));
        split += splits[f];
    }
    if (faceCount + 3 * split > limit)
        return tooManyElements(faceCount + 3 * split, "faces", limit);

    // The working positions are written straight into the new vertex array and
    // mapped back in place at the end; likewise the new faces.
    const uint32_t vertexRoom = vertexCount + 3 * faceCount;
    auto* positions = static_cast<Vec3*>(allocateOrDie(size_t(vertexRoom) * 12 + 20));
    auto* faces = static_cast<Face*>(allocateOrDie(size_t(4 * faceCount) * sizeof(Face) + 65536));
    if (vertexCount)
        std::memcpy(positions, mesh.viewVertices, size_t(vertexCount) * 12);

    MidpointTable midpoints(3 * size_t(faceCount));
    uint32_t next = vertexCount, newFaces = 0;
    for (uint32_t f = 0; f < faceCount; ++f) {
        const Face face = mesh.faces[f];
        if (!splits[f]) {
            faces[newFaces++] = face;
            continue;
        }
        const uint32_t m01 = midpoints.midpoint(face.a, face.b, positions, next);
        const uint32_t m12 = midpoints.midpoint(face.b, face.c, positions, next);
        const uint32_t m20 = midpoints.midpoint(face.a, face.c, positions, next);
        faces[newFaces++] = Face{m20, face.a, m01};
        faces[newFaces++] = Face{m12, m01, face.b};
        faces[newFaces++] = Face{m20, m01, m12};
        faces[newFaces++] = Face{m12, face.c, m20};
    }

    if (next > limit) {
        platform::release(positions);
        platform::release(faces);
        return tooManyElements(next, "vertices", limit);
    }
    mat3TransformArray(inverse, positions, positions, next);
    // The positions were drawn as stored x viewMatrix + (centreX, centreY, 0)
    // and come back through the rotation's inverse alone: stored x (viewMatrix x
    // inverse) + centre x inverse. The model's frame takes that map in.
    double linear[9], offset[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += double(view.viewMatrix.m[3 * i + k]) * double(inverse.m[3 * k + j]);
            linear[3 * i + j] = sum;
        }
        offset[i] = double(screen.centreX) * double(inverse.m[i]) + double(screen.centreY) * double(inverse.m[3 + i]);
    }
    composeStoredTransform(linear, offset);
    platform::release(mesh.vertices);
    platform::release(mesh.faces);
    mesh.vertices = positions;
    mesh.faces = faces;
    mesh.vertexCapacity = vertexRoom;
    mesh.faceCapacity = 4 * faceCount;
    mesh.vertexCount = next;
    mesh.faceCount = uint32_t(newFaces);
    return {};
}
