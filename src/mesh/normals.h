// What follows from vertices and faces: the object centred and scaled to the
// -1..1 cube, face and vertex normals, texture coordinates and the edge list.
// refreshDerived is the common tail of every object source and mesh operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector.h"

// normalizeObject (composed into the current model's frame), face normals,
// vertex normals, projectTexCoords, then the edge list into edges and edgeCount.
void refreshDerived();

// What a normalisation did: each point became (point - centre) x multiplier.
struct Normalisation {
    Vec3 centre{0.0f, 0.0f, 0.0f};
    float multiplier = 1.0f;
};

// Centres the points on their bounding box's middle and scales them so that the
// largest half-extent is 1. Fewer than two distinct points: centred, not scaled.
Normalisation normalizeObject(Vec3* points, size_t count);

// Unit normal (P1 - P0) x (P2 - P1) of every face; the zero vector for a face
// whose corners are collinear or coincide.
void computeFaceNormals();

// Per vertex: the normalised mean of the normals of the faces that use it, each
// face counted once, summed in face order. The zero vector for a vertex no face
// uses or whose sum is zero.
void computeVertexNormals();

// Every undirected edge once, in the order and orientation of its first
// appearance in (a, b), (b, c), (c, a) of each face. Returns the number of edges.
uint32_t buildEdgeList();
