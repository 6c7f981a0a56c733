// Offers mesh tests a store loaded from lists (the counts, every array created
// for them, the faces and the positions copied in) and a fixture whose tests
// start and end with an empty store.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mesh/mesh_store.h"

namespace support {

// The positions go into `into`: the object's vertices, or viewVertices for a
// test that gives where the last frame drew them.
inline void loadMesh(const std::vector<Vec3>& positions, const std::vector<Face>& faces,
                     Vec3* Mesh::*into = &Mesh::vertices)
{
    mesh.vertexCount = uint32_t(positions.size());
    mesh.faceCount = uint32_t(faces.size());
    allocateStore();
    // An empty list may have no data at all, which memcpy must not be given.
    if (!positions.empty())
        std::memcpy(mesh.*into, positions.data(), positions.size() * sizeof(Vec3));
    if (!faces.empty())
        std::memcpy(mesh.faces, faces.data(), faces.size() * sizeof(Face));
}

// No vertices, no faces, every array created.
inline void emptyStore()
{
    mesh.vertexCount = mesh.faceCount = 0;
    allocateStore();
}

class EmptyStoreTest : public ::testing::Test {
protected:
    void SetUp() override { emptyStore(); }
    void TearDown() override { emptyStore(); }
};

}  // namespace support
