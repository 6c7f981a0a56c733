// The two objects compiled into the program: the heart with its cross and ring
// (76 vertices, 108 faces) and the tetrahedron (4 and 4). Loading copies a
// table into the current mesh; the caller runs refreshDerived afterwards.
#pragma once

#include <cstdint>

#include "mesh/mesh_store.h"

constexpr uint16_t heartVertexCount = 76;
constexpr uint16_t heartFaceCount = 108;
constexpr uint16_t tetrahedronVertexCount = 4;
constexpr uint16_t tetrahedronFaceCount = 4;

// The tables as stored: heart vertices as signed 16-bit triples (y grows
// downwards), the tetrahedron as floats.
extern const int16_t heartVertices[heartVertexCount][3];
extern const Face heartFaces[heartFaceCount];
extern const Vec3 tetrahedronVertices[tetrahedronVertexCount];
extern const Face tetrahedronFaces[tetrahedronFaceCount];

// Makes sure the store holds the object, then copies it and sets both counts.
void loadHeart();
void loadTetrahedron();
