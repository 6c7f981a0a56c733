// The large mesh of the benchmarks, made in code: a unit sphere of `rings`
// rings by `segments` segments between two poles, rings x segments + 2
// vertices and 2 x rings x segments faces, wound outward. 500 x 1000 gives
// 1,000,000 faces on 500,002 vertices.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/mesh_store.h"

namespace bench {

struct Sphere {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

inline Sphere makeSphere(uint32_t rings = 500, uint32_t segments = 1000)
{
    constexpr double pi = 3.14159265358979323846;
    Sphere s;
    s.vertices.reserve(size_t(rings) * segments + 2);
    s.faces.reserve(size_t(2) * rings * segments);
    s.vertices.push_back(Vec3{0, 0, 1});
    s.vertices.push_back(Vec3{0, 0, -1});
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t k = 0; k < segments; ++k) {
            const double polar = pi * (r + 1) / (rings + 1), azimuth = 2 * pi * k / segments;
            s.vertices.push_back(Vec3{float(std::sin(polar) * std::cos(azimuth)),
                                      float(std::sin(polar) * std::sin(azimuth)), float(std::cos(polar))});
        }
    const auto at = [segments](uint32_t r, uint32_t k) { return 2 + r * segments + k % segments; };
    for (uint32_t k = 0; k < segments; ++k) {
        s.faces.push_back(Face{0, at(0, k), at(0, k + 1)});
        s.faces.push_back(Face{1, at(rings - 1, k + 1), at(rings - 1, k)});
    }
    for (uint32_t r = 0; r + 1 < rings; ++r)
        for (uint32_t k = 0; k < segments; ++k) {
            s.faces.push_back(Face{at(r, k), at(r + 1, k), at(r + 1, k + 1)});
            s.faces.push_back(Face{at(r, k), at(r + 1, k + 1), at(r, k + 1)});
        }
    return s;
}

// The sphere into the store, as a load leaves it before the derived arrays.
inline void loadSphere(const Sphere& s)
{
    mesh.vertexCount = 0;
    mesh.faceCount = 0;
    ensureStoreCapacity(uint32_t(s.vertices.size()), uint32_t(s.faces.size()));
    std::copy(s.vertices.begin(), s.vertices.end(), mesh.vertices);
    std::copy(s.faces.begin(), s.faces.end(), mesh.faces);
    mesh.vertexCount = uint32_t(s.vertices.size());
    mesh.faceCount = uint32_t(s.faces.size());
}

}  // namespace bench
