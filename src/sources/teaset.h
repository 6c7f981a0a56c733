// The Bezier tea set: the chosen piece (teapot, teacup, teaspoon) tessellated
// from its bicubic patches into the mesh store and welded, the control points
// moved to render-area pixels every frame, and their nets and markers drawn over
// the view. The tables themselves are in teaset_data.h; the buttons that choose
// a piece and draw the nets are read by the command dispatch and the frame.
#pragma once

#include <cstdint>

#include "mesh/mesh_store.h"
#include "core/vector.h"
#include "sources/teaset_data.h"

// The states 1 to 3 of "bezier sr."; 0 ("main") is no piece.
enum class TeaSetPiece : int { pot = 1, cup = 2, spoon = 3 };

struct TeaSetSelection {
    const uint16_t (*patches)[16] = nullptr;  // 0-based indices into points
    Vec3* points = nullptr;
    uint16_t patchCount = 0;
    uint16_t pointCount = 0;
};

struct TeaSetState {
    TeaSetSelection selection;                      // the last piece chosen; kept across objects
    Vec3 staging[teapotPatchCount * 16];            // control points gathered patch by patch
    Vec3 frameControlPoints[teapotPointCount];      // selection's points in render-area pixels
    bool indicesZeroBased = false;
};

extern TeaSetState teaSet;

// The published 1-based patch indices made 0-based; later calls do nothing.
void makeTeaSetIndicesZeroBased();

// The control points back to their published values (building a piece
// normalises them in place); start-up calls it so every start begins alike.
void restoreTeaSetControlPoints();

// The weld tolerance of each "set ap tol" state: 0.009, 0.0009, 0.00009 as the
// nearest floats; any other state gives the initial state's 0.0009.
float teaSetWeldTolerance(int toleranceState);

struct PatchCounts {
    uint16_t vertices = 0;
    uint16_t faces = 0;
};

// One bicubic patch (16 control points, row r column c at 4r + c) evaluated on
// a (rows + 1) x (columns + 1) grid spaced exactly 1 / rows and 1 / columns apart:
// vertex (columns + 1) i + j at u = i / rows, v = j / columns, u weighting the
// columns of the net and v its rows; then two faces per grid cell with
// patch-local indices. Writes at vertexOut and faceOut and advances both.
// rows and columns from 1 to 180 (counts within 16 bits), or nothing is written.
PatchCounts tessellatePatch(const Vec3* points16, int rows, int columns, Vec3*& vertexOut, Face*& faceOut);

// Makes the piece the selection, re-creates the store, normalises the piece's
// control points in place, tessellates every patch at 8 x 8, welds at the
// tolerance and recomputes normals, texture coordinates and edges (the vertices
// are not normalised again).
void buildTeaSet(TeaSetPiece piece, float tolerance);

// Every frame while "bezier sr." is not "main", before the overlay: the
// selection's control points times viewMatrix plus (centreX, centreY, 0).
void updateTeaSetControlPoints(const Mat3& viewMatrix, int32_t centreX, int32_t centreY);

// After the faces of a frame, while "bezier sr." is not "main" and "b. derives"
// is "on": clears the render area's 4-byte pick entries, draws every patch's
// control net in lineTarget.colour into the frame buffer and a marker (id: the point's
// index) at every control point reference.
void drawTeaSetOverlay();
