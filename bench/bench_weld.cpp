// Vertex welding on two fixed workloads: the unwelded teapot (2592 vertices,
// 4096 faces) at the tea set's three tolerances, and three overlapping 100 x 100
// sheets (30000 vertices, 58806 faces) whose copies of each point lie within the
// tolerance of each other. The every-pair rule runs once on each for comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "../tests/weld_reference.h"
#include "mesh/mesh_store.h"
#include "mesh/weld.h"
#include "sources/teaset.h"
#include "sphere.h"

namespace {

// An unwelded mesh held apart from the global store, because welding changes its input in place
// and each iteration needs the same start.
struct Workload {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

// Built once and kept. The first call builds the tea pot in the global store and copies it out,
// replacing whatever mesh was there, so it has to come before load(), as it does when passed as an
// argument.
const Workload& teapot()
{
    static const Workload w = [] {
        buildTeaSet(TeaSetPiece::pot, 0.0f);  // tolerance 0 welds nothing
        return Workload{std::vector<Vec3>(mesh.vertices, mesh.vertices + mesh.vertexCount),
                        std::vector<Face>(mesh.faces, mesh.faces + mesh.faceCount)};
    }();
    return w;
}

const Workload& sheets()
{
    static const Workload w = [] {
        constexpr int side = 100, copies = 3;
        Workload s;
        std::mt19937 random(2024);
        // Two copies of a point differ by at most 0.0004 on each axis, so by at most about 0.0007
        // in distance, while neighbouring grid points stay over 0.019 apart. At 0.0009 only copies
        // of the same point are within tolerance.
        std::uniform_real_distribution<float> jitter(-0.0002f, 0.0002f);  // within 0.0009 of each other
        for (int copy = 0; copy < copies; ++copy) {
            // Sheets start at 0, 10000 and 20000, so the largest index is 29999 and fits 16 bits.
            const uint16_t base = uint16_t(s.vertices.size());
            for (int i = 0; i < side; ++i)
                for (int j = 0; j < side; ++j)
                    s.vertices.push_back({-1.0f + 0.02f * i + jitter(random), -1.0f + 0.02f * j + jitter(random),
                                          0.1f * (i % 7) + jitter(random)});
            for (int i = 0; i + 1 < side; ++i) {
                for (int j = 0; j + 1 < side; ++j) {
                    const uint16_t k = uint16_t(base + side * i + j);
                    // The two triangles share the edge from k + side to k + 1 and wind the same
                    // way, counter-clockwise seen from +z.
                    s.faces.push_back({k, uint16_t(k + side), uint16_t(k + 1)});
                    s.faces.push_back({uint16_t(k + side), uint16_t(k + side + 1), uint16_t(k + 1)});
                }
            }
        }
        return s;
    }();
    return w;
}

void load(const Workload& w)
{
    // Tests capacity rather than the counts, which the last weld may have lowered, so the store is
    // reused between iterations. The counts are set first because allocateStore() takes no sizes.
    if (!mesh.vertices || mesh.vertexCapacity < w.vertices.size() || mesh.faceCapacity < w.faces.size()) {
        mesh.vertexCount = uint32_t(w.vertices.size());
        mesh.faceCount = uint32_t(w.faces.size());
        allocateStore();
    }
    mesh.vertexCount = uint32_t(w.vertices.size());
    mesh.faceCount = uint32_t(w.faces.size());
    std::memcpy(mesh.vertices, w.vertices.data(), w.vertices.size() * sizeof(Vec3));
    std::memcpy(mesh.faces, w.faces.data(), w.faces.size() * sizeof(Face));
}

void weldWorkload(benchmark::State& state, const Workload& w, float t)
{
    for (auto _ : state) {
        state.PauseTiming();
        load(w);
        state.ResumeTiming();
        weldVertices(t);
        benchmark::DoNotOptimize(mesh.vertexCount);
    }
    // The last iteration's count stands for all, since each one welds the same input.
    state.counters["survivors"] = mesh.vertexCount;
}

void everyPairRule(benchmark::State& state, const Workload& w, float t)
{
    size_t survivors = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Workload copy = w;
        state.ResumeTiming();
        // Works on the vectors alone, so the count comes from the copy and not from the store.
        reference::weld(copy.vertices, copy.faces, t);
        survivors = copy.vertices.size();
    }
    state.counters["survivors"] = double(survivors);
}

void BM_WeldTeapot(benchmark::State& state)
{
    weldWorkload(state, teapot(), teaSetWeldTolerance(int(state.range(0))));
}
BENCHMARK(BM_WeldTeapot)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_WeldSheets30000(benchmark::State& state)
{
    weldWorkload(state, sheets(), 0.0009f);
}
BENCHMARK(BM_WeldSheets30000)->Unit(benchmark::kMillisecond);

void BM_WeldMillionFaces(benchmark::State& state)
{
    static const bench::Sphere sphere = bench::makeSphere();
    // The temporary lives until the call returns, and its copying stays outside the timed loop.
    weldWorkload(state, Workload{sphere.vertices, sphere.faces}, 0.0009f);
}
BENCHMARK(BM_WeldMillionFaces)->Unit(benchmark::kMillisecond);

void BM_EveryPairRuleTeapot(benchmark::State& state)
{
    everyPairRule(state, teapot(), 0.0009f);
}
BENCHMARK(BM_EveryPairRuleTeapot)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EveryPairRuleSheets30000(benchmark::State& state)
{
    everyPairRule(state, sheets(), 0.0009f);
}
// A fixed count keeps the library from repeating a run that may compare up to 450 million pairs.
BENCHMARK(BM_EveryPairRuleSheets30000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
