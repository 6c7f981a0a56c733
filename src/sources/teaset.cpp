// Builds the chosen tea-set piece into the mesh store and draws its control nets.
// Owns the tea-set state: the selection, the staging array and the per-frame
// control points. Reads the tables of teaset_data.cpp, which it normalises in
// place and whose indices it makes 0-based. Leaves the buttons to the command
// dispatch and the frame pipeline, which call in here.
#include "sources/teaset.h"

#include <algorithm>
#include <cstddef>

#include "mesh/model.h"
#include "mesh/normals.h"
#include "mesh/tex_coords.h"
#include "mesh/weld.h"
#include "raster/shapes.h"
#include "core/convert.h"
#include "core/screen.h"
#include "raster/lines.h"

namespace {

constexpr int gridSteps = 8;  // every patch is cut into 8 x 8 cells
constexpr int maxSteps = 180; // keeps a patch's vertex and face counts in 16 bits
constexpr uint16_t teaSetStoreCount = 32768;

// Cubic Bernstein weights at t. At t = k / 8 every weight is exact, so a
// seam shared by two patches comes out the same from either side.
void bernstein(float t, float w[4])
{
    const float s = 1.0f - t;
    w[0] = (s * s) * s;
    w[1] = (3.0f * t) * (s * s);
    w[2] = (3.0f * s) * (t * t);
    w[3] = (t * t) * t;
}

// Four products summed in pairs; reversing both sequences gives the same sum.
float weightedSum(const float w[4], float p0, float p1, float p2, float p3)
{
    return (w[0] * p0 + w[1] * p1) + (w[2] * p2 + w[3] * p3);
}

TeaSetSelection selectionOf(TeaSetPiece piece)
{
    switch (piece) {
    case TeaSetPiece::pot:
        return {&teaSetPatchIndices[teapotFirstPatch], teapotPoints, teapotPatchCount, teapotPointCount};
    case TeaSetPiece::cup:
        return {&teaSetPatchIndices[teacupFirstPatch], teacupPoints, teacupPatchCount, teacupPointCount};
    case TeaSetPiece::spoon:
        return {&teaSetPatchIndices[teaspoonFirstPatch], teaspoonPoints, teaspoonPatchCount, teaspoonPointCount};
    }
    return {};
}

bool insideForNet(int32_t x, int32_t y)
{
    return x >= 1 && x <= screen.renderWidth - 1 && y >= 1 && y <= screen.renderHeight - 1;
}

// The control points as published, taken before anything normalises the
// tables in place (they are constant-initialised, so this runs after).
struct PublishedPoints {
    Vec3 pot[teapotPointCount], cup[teacupPointCount], spoon[teaspoonPointCount];
    PublishedPoints()
    {
        std::copy(teapotPoints, teapotPoints + teapotPointCount, pot);
        std::copy(teacupPoints, teacupPoints + teacupPointCount, cup);
        std::copy(teaspoonPoints, teaspoonPoints + teaspoonPointCount, spoon);
    }
};
const PublishedPoints published;

}  // namespace

TeaSetState teaSet;

void restoreTeaSetControlPoints()
{
    std::copy(published.pot, published.pot + teapotPointCount, teapotPoints);
    std::copy(published.cup, published.cup + teacupPointCount, teacupPoints);
    std::copy(published.spoon, published.spoon + teaspoonPointCount, teaspoonPoints);
}

void makeTeaSetIndicesZeroBased()
{
    if (teaSet.indicesZeroBased)
        return;
    for (auto& patch : teaSetPatchIndices) {
        for (uint16_t& index : patch)
            --index;
    }
    teaSet.indicesZeroBased = true;
}

float teaSetWeldTolerance(int toleranceState)
{
    switch (toleranceState) {
    case 0:
        return 0.009f;
    case 2:
        return 0.00009f;
    default:
        return 0.0009f;
    }
}

PatchCounts tessellatePatch(const Vec3* points16, int rows, int columns, Vec3*& vertexOut, Face*& faceOut)
{
    if (rows < 1 || columns < 1 || rows > maxSteps || columns > maxSteps)
        return {};
    // The net as three arrays of 16, so a row of four meets the four u weights at once.
    float px[16], py[16], pz[16];
    for (int k = 0; k < 16; ++k) {
        px[k] = points16[k].x;
        py[k] = points16[k].y;
        pz[k] = points16[k].z;
    }
    const float hu = 1.0f / float(rows);
    const float hv = 1.0f / float(columns);

    Vec3* out = vertexOut;
    float u = 0.0f;
    for (int i = 0; i <= rows; ++i, u += hu) {
        float wu[4];
        bernstein(u, wu);
        // Each row of the net reduced to one point of the curve at u.
        float rx[4], ry[4], rz[4];
        for (int r = 0; r < 4; ++r) {
            const int k = 4 * r;
            rx[r] = weightedSum(wu, px[k], px[k + 1], px[k + 2], px[k + 3]);
            ry[r] = weightedSum(wu, py[k], py[k + 1], py[k + 2], py[k + 3]);
            rz[r] = weightedSum(wu, pz[k], pz[k + 1], pz[k + 2], pz[k + 3]);
        }
        float v = 0.0f;
        for (int j = 0; j <= columns; ++j, v += hv) {
            float wv[4];
            bernstein(v, wv);
            *out++ = Vec3{weightedSum(wv, rx[0], rx[1], rx[2], rx[3]), weightedSum(wv, ry[0], ry[1], ry[2], ry[3]),
                          weightedSum(wv, rz[0], rz[1], rz[2], rz[3])};
        }
    }

    Face* face = faceOut;
    const int stride = columns + 1;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const int k = stride * i + j;
            *face++ = Face{uint16_t(k), uint16_t(k + stride), uint16_t(k + 1)};
            *face++ = Face{uint16_t(k + stride), uint16_t(k + stride + 1), uint16_t(k + 1)};
        }
    }

    PatchCounts counts;
    counts.vertices = uint16_t(out - vertexOut);
    counts.faces = uint16_t(face - faceOut);
    vertexOut = out;
    faceOut = face;
    return counts;
}

void buildTeaSet(TeaSetPiece piece, float tolerance)
{
    makeTeaSetIndicesZeroBased();
    const TeaSetSelection selection = selectionOf(piece);
    if (!selection.points)
        return;
    teaSet.selection = selection;

    mesh.vertexCount = teaSetStoreCount;
    mesh.faceCount = teaSetStoreCount;
    allocateStore();
    normalizeObject(selection.points, selection.pointCount);

    Vec3* staged = teaSet.staging;
    for (int p = 0; p < selection.patchCount; ++p) {
        for (uint16_t index : selection.patches[p])
            *staged++ = selection.points[index];
    }

    mesh.vertexCount = 0;
    mesh.faceCount = 0;
    Vec3* vertexOut = mesh.vertices;
    Face* faceOut = mesh.faces;
    for (int p = 0; p < selection.patchCount; ++p) {
        Face* const first = faceOut;
        const PatchCounts counts = tessellatePatch(&teaSet.staging[16 * p], gridSteps, gridSteps, vertexOut, faceOut);
        const uint32_t base = mesh.vertexCount;
        for (Face* f = first; f != faceOut; ++f) {
            f->a += base;
            f->b += base;
            f->c += base;
        }
        mesh.vertexCount += counts.vertices;
        mesh.faceCount += counts.faces;
    }

    weldVertices(tolerance);
    // Kept in the frame of the normalised control points it was built from.
    beginModel(piece == TeaSetPiece::pot ? "teapot" : piece == TeaSetPiece::cup ? "cup" : "spoon", "");
    computeFaceNormals();
    computeVertexNormals();
    projectTexCoords();
    mesh.edgeCount = buildEdgeList();
}

void updateTeaSetControlPoints(const Mat3& viewMatrix, int32_t centreX, int32_t centreY)
{
    const TeaSetSelection& selection = teaSet.selection;
    if (!selection.points)
        return;
    mat3TransformArray(viewMatrix, selection.points, teaSet.frameControlPoints, selection.pointCount);
    const float cx = float(centreX), cy = float(centreY);
    for (int k = 0; k < selection.pointCount; ++k) {
        teaSet.frameControlPoints[k].x += cx;
        teaSet.frameControlPoints[k].y += cy;
    }
}

void drawTeaSetOverlay()
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    fill32(screen.pickBuffer, 0, size_t(w) * h);
    const TeaSetSelection& selection = teaSet.selection;
    if (!selection.patches)
        return;

    setLineTarget(screen.frameBuffer, w, h);
    for (int p = 0; p < selection.patchCount; ++p) {
        int32_t x[16], y[16];
        bool inside[16];
        for (int k = 0; k < 16; ++k) {
            const Vec3& q = teaSet.frameControlPoints[selection.patches[p][k]];
            x[k] = roundToInt(q.x);
            y[k] = roundToInt(q.y);
            inside[k] = insideForNet(x[k], y[k]);
        }
        auto segment = [&](int a, int b) {
            if (inside[a] && inside[b])
                DrawLine(x[a], y[a], x[b], y[b]);
        };
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c)
                segment(4 * r + c, 4 * r + c + 1);
        }
        for (int k = 0; k < 12; ++k)
            segment(k, k + 4);
    }

    for (int p = 0; p < selection.patchCount; ++p) {
        for (uint16_t index : selection.patches[p]) {
            const Vec3& q = teaSet.frameControlPoints[index];
            drawMarker(q.x, q.y, index, w - 4, h - 4);
        }
    }
}
