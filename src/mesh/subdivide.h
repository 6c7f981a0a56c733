// The work area, a rectangle of the view with two draggable corner handles, and
// the subdivision of every face with a corner inside it into four through its
// edge midpoints. Owns the work area and its grabbed corner; the pointer input
// decides when a corner is grabbed, moved and released, and "do triang." runs
// the subdivision and the refresh after it.
#pragma once

#include <cstdint>
#include <string>

#include "core/vector.h"
#include "mesh/mesh_store.h"

// Pick entries of the two handles: above every entry a mesh element can have.
constexpr uint32_t firstCornerId = 0xFFFFFFFFu;
constexpr uint32_t secondCornerId = 0xFFFFFFFEu;

enum class AreaCorner : uint8_t { None, First, Second };

struct WorkArea {
    float x1 = 7, y1 = 7;  // first corner, render-area pixels
    float x2 = 0, y2 = 0;  // second corner; either may be the larger
    AreaCorner grabbed = AreaCorner::None;
};

extern WorkArea workArea;

// The start-up area: (7, 7) to (renderWidth - 7, renderHeight - 7), nothing grabbed.
void initWorkArea();
// After the render area changed size: both corners moved inside it as far as
// a drag may take them (6 .. renderWidth - 6, 6 .. renderHeight - 6).
void keepWorkAreaInside();

// Outline and the two handles, into the frame buffer and the pick buffer.
void drawWorkArea();

// A press at view position (x, y): grabs the corner whose handle is under it.
// Positions outside the view grab nothing.
void grabAreaCorner(int x, int y);
// Stores the (already clamped) view position into the grabbed corner, if any.
void moveAreaCorner(int x, int y);
void releaseAreaCorner();

// Splits every face with a counting corner (with facingOnly, only corners
// facing the viewer count) inside the work area into four and
// maps the positions of the last frame back to model space with the inverse of
// viewRotation. Replaces vertices and faces and sets both counts; the caller
// recreates the derived arrays and refreshes them. Does nothing when a drawn
// position is not finite, and nothing but return why ("N faces, at most M")
// when the result would have more than `limit` vertices or faces.
std::string subdivideInArea(bool facingOnly, uint32_t limit = maxMeshElements);

// The inverse of m as the adjugate divided by the determinant. False (and out
// untouched) when the determinant is zero or not finite.
bool invertMatrix(const Mat3& m, Mat3& out);
