// Clean-up of the current mesh: welding of near vertices and removal of vertices
// no face uses. Both rewrite vertices and faces in place and shrink the vertex
// count; neither moves a vertex, drops a face or re-creates an array, and neither
// refreshes the derived arrays (their callers do).
#pragma once

#include <cstdint>

// An earlier vertex q is near a later vertex p when p - t < q <= p + t in each of
// x, y and z, the bounds formed in single precision; a NaN coordinate is never
// near. Every earlier vertex near a later one is merged into it, so of a chain
// the last vertex in index order survives and takes over all its faces; positions
// are not averaged. Survivors keep their order; mesh.vertexCount becomes their
// number. Face indices outside the vertex range are left as they are.
void weldVertices(float tolerance);

// Moves the vertices some face uses, in order, to the front and renumbers the
// faces; returns their number, which the caller stores in mesh.vertexCount.
uint32_t removeUnusedVertices();
