// refreshDerived on a 65000-face mesh made in code: a 131 x 251 grid of
// vertices, two triangles per cell, heights from a fixed-seed generator.
// Every iteration restores the grid first, as a fresh load would.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "pipeline/workers.h"
#include "sphere.h"

namespace {
constexpr int gridColumns = 131;
// Rows and columns count vertices, so cells are one fewer each way: 130 x 250 x 2 triangles =
// 65000 faces over 131 x 251 = 32881 vertices.
constexpr int gridRows = 251;  // 130 x 250 cells, 65000 faces

struct Grid {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

Grid makeGrid()
{
    Grid g;
    // The fixed seed gives the same heights on each run, so timings compare like with like; they
    // range from 0 to 999 / 250 = 3.996.
    std::mt19937 random(2024);
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridColumns; ++c)
            g.vertices.push_back(Vec3{float(c), float(r), float(random() % 1000) / 250.0f});
    for (int r = 0; r + 1 < gridRows; ++r) {
        for (int c = 0; c + 1 < gridColumns; ++c) {
            // Row-major index matching the push order above: row 1, column 0 is vertex 131.
            const auto at = [](int row, int col) { return uint32_t(row * gridColumns + col); };
            g.faces.push_back(Face{at(r, c), at(r, c + 1), at(r + 1, c + 1)});
            // Shares the diagonal with the triangle before it but runs along it the other way,
            // which keeps the winding of both the same.
            g.faces.push_back(Face{at(r, c), at(r + 1, c + 1), at(r + 1, c)});
        }
    }
    return g;
}

void BM_RefreshDerived65000Faces(benchmark::State& state)
{
    const Grid grid = makeGrid();
    mesh.vertexCount = uint32_t(grid.vertices.size());
    mesh.faceCount = uint32_t(grid.faces.size());
    allocateStore();
    // Copied once, outside the loop, so each pass relies on refreshDerived leaving the faces
    // usable.
    std::memcpy(mesh.faces, grid.faces.data(), grid.faces.size() * sizeof(Face));
    for (auto _ : state) {
        // This copy is inside the timed region, unlike the sphere's load below.
        std::memcpy(mesh.vertices, grid.vertices.data(), grid.vertices.size() * sizeof(Vec3));
        refreshDerived();
        benchmark::DoNotOptimize(mesh.edgeCount);
    }
    state.counters["faces"] = double(mesh.faceCount);
    state.counters["edges"] = double(mesh.edgeCount);
    releaseStore();
}
BENCHMARK(BM_RefreshDerived65000Faces)->Unit(benchmark::kMillisecond);

// The million-face sphere, on one thread.
void BM_RefreshDerivedMillionFaces(benchmark::State& state)
{
    const bench::Sphere sphere = bench::makeSphere();
    setRenderThreadCount(1);
    for (auto _ : state) {
        // Keeps the reload of the sphere out of the measured time.
        state.PauseTiming();
        bench::loadSphere(sphere);
        state.ResumeTiming();
        refreshDerived();
        benchmark::DoNotOptimize(mesh.edgeCount);
    }
    state.counters["faces"] = double(mesh.faceCount);
    state.counters["edges"] = double(mesh.edgeCount);
    // The thread count outlives this benchmark, so it goes back to 0, one per usable processor.
    setRenderThreadCount(0);
    releaseStore();
}
BENCHMARK(BM_RefreshDerivedMillionFaces)->Unit(benchmark::kMillisecond);
}  // namespace
