// Subdivision of a 16000-face mesh, every face inside the work area (64000
// faces and 32361 vertices afterwards): the split alone, and the whole
// "do triang." command with the derived arrays recreated and refreshed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/subdivide.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/commands.h"
#include "pipeline/frame.h"

namespace {

constexpr int columns = 101, rows = 81;  // 100 x 80 squares, two faces each

struct Grid {
    std::vector<Vec3> drawn;
    std::vector<Face> faces;
};

const Grid& grid()
{
    static const Grid g = [] {
        Grid s;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                s.drawn.push_back({20.0f + 5.0f * float(c), 20.0f + 5.0f * float(r), float((r * 7 + c * 3) % 11)});
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                const uint16_t k = uint16_t(r * columns + c);
                s.faces.push_back({k, uint16_t(k + 1), uint16_t(k + columns)});
                s.faces.push_back({uint16_t(k + 1), uint16_t(k + columns + 1), uint16_t(k + columns)});
            }
        return s;
    }();
    return g;
}

void load()
{
    const Grid& g = grid();
    mesh.vertexCount = uint32_t(g.drawn.size());
    mesh.faceCount = uint32_t(g.faces.size());
    allocateStore();
    std::memcpy(mesh.viewVertices, g.drawn.data(), g.drawn.size() * sizeof(Vec3));
    std::memcpy(mesh.faces, g.faces.data(), g.faces.size() * sizeof(Face));
}

void prepare()
{
    resetButtons();
    view.viewRotation = rotationFromAngles(20, 45, 7);
    workArea = WorkArea{0, 0, 1000, 1000};
}

void BM_SubdivideInArea(benchmark::State& state)
{
    prepare();
    for (auto _ : state) {
        state.PauseTiming();
        load();
        state.ResumeTiming();
        subdivideInArea(facingVerticesOnly());
        benchmark::DoNotOptimize(mesh.faces);
    }
    state.counters["faces"] = mesh.faceCount;
    state.counters["vertices"] = mesh.vertexCount;
    releaseStore();
}
BENCHMARK(BM_SubdivideInArea)->Unit(benchmark::kMillisecond);

void BM_DoTriangCommand(benchmark::State& state)
{
    prepare();
    for (auto _ : state) {
        state.PauseTiming();
        load();
        state.ResumeTiming();
        advanceButton(buttonTable[btnDoTriangulate]);
        dispatchCommand();
        benchmark::DoNotOptimize(mesh.edges);
    }
    state.counters["edges"] = double(mesh.edgeCount);
    releaseStore();
}
BENCHMARK(BM_DoTriangCommand)->Unit(benchmark::kMillisecond);

}  // namespace
