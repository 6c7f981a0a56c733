// renderFrame for each of the eighteen models with the heart at the render area
// of a 1920 x 1080 display (1520 x 980), on one thread and on all hardware
// threads, at a fixed pose (angleY advances one step per frame, wrapping).
// "Floor" times the clear and the depth fill alone, "PoolRoundTrip" the pool.
// Leaves out: presentation and the window thread's message handling.
#include <benchmark/benchmark.h>

#include <cstring>

#include "maps/light_sources.h"
#include "mesh/normals.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "core/vector.h"
#include "pipeline/workers.h"
#include "shell/startup.h"
#include "sources/builtin.h"

namespace {

// Every case: the other benchmarks of this program change the same state.
void prepareOnce()
{
    if (!initScreen(1920, 1080))
        return;
    resetButtons();
    initView();
    resetLights();
    loadHeart();
    refreshDerived();
    buildLightsAndMaps();
}

// Arguments: model, threads (0: one per usable processor).
void BM_RenderFrame(benchmark::State& state)
{
    prepareOnce();
    buttonTable[btnDrawModel].state = uint8_t(state.range(0));
    setRenderThreadCount(int(state.range(1)));
    rotation = RotationState{};
    for (auto _ : state) {
        renderFrame(frameSettings());
        rotation.angleY = (rotation.angleY + 1) & 255;
        benchmark::ClobberMemory();
    }
    setRenderThreadCount(0);
}
BENCHMARK(BM_RenderFrame)->ArgsProduct({benchmark::CreateDenseRange(0, 17, 1), {1, 0}})->Unit(benchmark::kMillisecond);

void BM_Floor(benchmark::State& state)
{
    prepareOnce();
    const size_t pixels = size_t(screen.renderWidth) * screen.renderHeight;
    for (auto _ : state) {
        std::memset(screen.frameBuffer, 0, pixels * 4);
        fill32(screen.zBuffer, integerDepthFar, pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

// One round trip through the pool with empty jobs: the cost of waking the
// threads and waiting for all of them. Argument: jobs.
void BM_PoolRoundTrip(benchmark::State& state)
{
    setRenderThreadCount(0);
    const int jobs = int(state.range(0));
    for (auto _ : state)
        runParallel(jobs, [](int, void*) {}, nullptr);
}
BENCHMARK(BM_PoolRoundTrip)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
