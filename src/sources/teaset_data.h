// The published tea-set tables: control points of the teapot, teacup and
// teaspoon and one block of patch index tables (spoon, teapot, cup), 16 indices
// per patch, the 4 x 4 net row by row. Indices are stored 1-based as published;
// makeTeaSetIndicesZeroBased (teaset.h) turns the block 0-based once. The point
// tables are writable: choosing a piece normalises its table in place.
#pragma once

#include <cstdint>

#include "core/vector.h"

constexpr int teapotPatchCount = 32, teapotPointCount = 306;
constexpr int teacupPatchCount = 26, teacupPointCount = 251;
constexpr int teaspoonPatchCount = 16, teaspoonPointCount = 256;
constexpr int teaSetPatchTotal = teapotPatchCount + teacupPatchCount + teaspoonPatchCount;  // 74

// Row offsets of each piece's patches in the block.
constexpr int teaspoonFirstPatch = 0;
constexpr int teapotFirstPatch = teaspoonFirstPatch + teaspoonPatchCount;
constexpr int teacupFirstPatch = teapotFirstPatch + teapotPatchCount;

extern uint16_t teaSetPatchIndices[teaSetPatchTotal][16];
extern Vec3 teapotPoints[teapotPointCount];
extern Vec3 teacupPoints[teacupPointCount];
extern Vec3 teaspoonPoints[teaspoonPointCount];
