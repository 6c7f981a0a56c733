// Subdivision of a 16000-face mesh, every face inside the work area (64000
// faces and 32361 vertices afterwards): the split alone, and the whole
// "do triang." command with the derived arrays recreated and refreshed. Then
// the split of a 250000-face grid, every face inside the work area.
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

struct Grid {
    std::vector<Vec3> drawn;
    std::vector<Face> faces;
};

// columns x rows vertices `spacing` pixels apart, two faces per square.
Grid makeGrid(int columns, int rows, float spacing)
{
    Grid s;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            s.drawn.push_back({20.0f + spacing * float(c), 20.0f + spacing * float(r), float((r * 7 + c * 3) % 11)});
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            const uint32_t k = uint32_t(r * columns + c), w = uint32_t(columns);
            s.faces.push_back({k, k + 1, k + w});
            s.faces.push_back({k + 1, k + w + 1, k + w});
        }
    return s;
}

const Grid& grid()
{
    static const Grid g = makeGrid(101, 81, 5.0f);  // 100 x 80 squares
    return g;
}

void load(const Grid& g = grid())
{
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

// The split of every face of g, loaded afresh (untimed) for each iteration.
void splitGrid(benchmark::State& state, const Grid& g)
{
    prepare();
    for (auto _ : state) {
        state.PauseTiming();
        load(g);
        state.ResumeTiming();
        subdivideInArea(facingVerticesOnly());
        benchmark::DoNotOptimize(mesh.faces);
    }
    state.counters["faces"] = mesh.faceCount;
    state.counters["vertices"] = mesh.vertexCount;
    releaseStore();
}

void BM_SubdivideInArea(benchmark::State& state) { splitGrid(state, grid()); }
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

// 501 x 251 vertices a pixel apart: 250000 faces, 1000000 afterwards.
void BM_Subdivide250000Faces(benchmark::State& state)
{
    static const Grid large = makeGrid(501, 251, 1.0f);
    splitGrid(state, large);
}
BENCHMARK(BM_Subdivide250000Faces)->Unit(benchmark::kMillisecond);

}  // namespace
