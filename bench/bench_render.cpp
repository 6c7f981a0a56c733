// One frame as the main loop makes it, renderFrame plus the presentation copy of
// the render area, for each of the eighteen models with two objects (the welded
// teapot; a 60000-face torus made here), at the render areas of 1920 x 1080 and
// 3840 x 2160 displays, on one thread and on all threads (one per processor the
// process may use), with motion blur off and on. "Floor" is the memory floor at
// the same size: clear a 32-bit colour and a 32-bit depth buffer and copy the
// colour buffer once, on one thread. "Crowded" runs the teapot with threads
// outnumbering the processors. Every frame case reports xFloor, its time over that floor, and the run
// ends with a table of the ratios and the targets they are held to.
//
// Poses cycle through eight fixed angles, so each case averages the same views.
// Leaves out: the panel, the title text and the window thread's message handling.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "maps/light_sources.h"
#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "pipeline/frame_work.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "pipeline/shading_models.h"
#include "core/vector.h"
#include "pipeline/workers.h"
#include "platform/platform.h"
#include "shell/startup.h"
#include "sources/teaset.h"
#include "sphere.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Object : int { teapot = 0, torus = 1, sphere = 2 };
const char* const objectNames[3] = {"teapot", "torus60k", "sphere1M"};

constexpr int motionBlurOn = 0;   // "mot. blur" state "on  "
constexpr int motionBlurOff = 1;

// The display sizes by their height.
int displayWidthOf(int height) { return height == 2160 ? 3840 : 1920; }

// ---- Workloads

// A torus around the z axis, 300 segments by 100 around the tube: 30000
// vertices, 60000 faces, every one at most a few pixels across.
void loadTorus()
{
    constexpr int around = 300, tube = 100;
    constexpr double pi = 3.14159265358979323846;
    mesh.vertexCount = 0;
    mesh.faceCount = 0;
    ensureStoreCapacity(uint16_t(around * tube), uint16_t(2 * around * tube));
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double a = 2 * pi * i / around, b = 2 * pi * j / tube;
            const double r = 1.0 + 0.45 * std::cos(b);
            mesh.vertices[i * tube + j] = Vec3{float(r * std::cos(a)), float(r * std::sin(a)), float(0.45 * std::sin(b))};
        }
    const auto at = [](int i, int j) { return uint16_t((i % around) * tube + (j % tube)); };
    int f = 0;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            mesh.faces[f++] = Face{at(i, j), at(i + 1, j), at(i + 1, j + 1)};
            mesh.faces[f++] = Face{at(i, j), at(i + 1, j + 1), at(i, j + 1)};
        }
    mesh.vertexCount = uint32_t(around * tube);
    mesh.faceCount = uint32_t(f);
    refreshDerived();
}

// The million-face sphere, made once.
void loadMillionFaces()
{
    static const bench::Sphere sphere = bench::makeSphere();
    bench::loadSphere(sphere);
    refreshDerived();
}

// Screen, buttons, lights and maps as start-up leaves them, with the object and
// the display of a case. Done for every case: the other benchmarks of this
// program change the same process-wide state.
bool prepare(int object, int height)
{
    const int width = displayWidthOf(height);
    if (screen.screenWidth != width || screen.screenHeight != height || !screen.frameBuffer) {
        if (!initScreen(width, height))
            return false;
    }
    // The surface the presentation copies to, whoever made the screen.
    if (platform::clientWidth() != screen.screenWidth || platform::clientHeight() != screen.screenHeight + titleHeight)
        platform::createClientSurface(screen.screenWidth, screen.screenHeight + titleHeight);
    resetButtons();
    initView();
    resetLights();
    buildLightsAndMaps();
    if (object == teapot) {
        buttonTable[btnBezier].state = uint8_t(TeaSetPiece::pot);
        buildTeaSet(TeaSetPiece::pot, 0.0009f);
    } else if (object == torus) {
        loadTorus();
    } else {
        loadMillionFaces();
    }
    return true;
}

// ---- The floor

// Seconds per floor pass at each display height, filled by BM_Floor or on first
// need.
// Every sample of a case (one per repetition); the summary takes their median,
// which one slow or lucky repetition does not move.
struct Samples {
    std::vector<double> seconds;
    double median = 0;
    void add(double s)
    {
        seconds.push_back(s);
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

std::map<int, Samples> floorSeconds;

struct FloorBuffers {
    std::vector<uint32_t> colour, depth, copy;
};

void floorPass(FloorBuffers& b)
{
    std::memset(b.colour.data(), 0, b.colour.size() * 4);
    fill32(b.depth.data(), integerDepthFar, b.depth.size());
    std::memcpy(b.copy.data(), b.colour.data(), b.colour.size() * 4);
}

FloorBuffers floorBuffers(int height)
{
    const size_t pixels = size_t(displayWidthOf(height) - panelWidth) * size_t(height - 100);
    return FloorBuffers{std::vector<uint32_t>(pixels, 1), std::vector<uint32_t>(pixels, 1),
                        std::vector<uint32_t>(pixels, 1)};
}

double measureFloor(int height)
{
    FloorBuffers b = floorBuffers(height);
    for (int i = 0; i < 20; ++i)
        floorPass(b);
    const int passes = height == 2160 ? 100 : 400;
    const auto start = Clock::now();
    for (int i = 0; i < passes; ++i) {
        floorPass(b);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / passes;
}

double floorOf(int height)
{
    const auto known = floorSeconds.find(height);
    if (known != floorSeconds.end())
        return known->second.median;
    floorSeconds[height].add(measureFloor(height));
    return floorSeconds[height].median;
}

// Argument: display height.
void BM_Floor(benchmark::State& state)
{
    const int height = int(state.range(0));
    FloorBuffers b = floorBuffers(height);
    floorPass(b);
    const auto start = Clock::now();
    for (auto _ : state) {
        floorPass(b);
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    floorSeconds[height].add(seconds);
    state.counters["xFloor"] = 1.0;
}
BENCHMARK(BM_Floor)->ArgName("display")->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Frames

// (object, display height, model, threads 1 or 0 for all, blur) -> seconds per frame
using CaseKey = std::tuple<int, int, int, int, int>;
std::map<CaseKey, Samples> frameSeconds;

// Seconds per frame of the benchmark's loop with one case's object, display,
// model, render threads and blur; negative when the screen cannot be made.
double timeFrames(benchmark::State& state, int object, int height, int model, int threads, int blur)
{
    if (!prepare(object, height)) {
        state.SkipWithError("display too large for the screen buffers");
        return -1;
    }
    buttonTable[btnDrawModel].state = uint8_t(model);
    buttonTable[btnMotionBlur].state = uint8_t(blur ? motionBlurOn : motionBlurOff);
    setRenderThreadCount(threads);
    rotation = RotationState{};
    std::memset(screen.frameBuffer, 0, size_t(screen.renderWidth) * screen.renderHeight * 4);
    unsigned pose = 0;
    const auto frame = [&] {
        rotation.angleY = int32_t(32 * (pose & 7));
        rotation.angleX = 20;
        ++pose;
        renderFrame(frameSettings(), true);
        presentRenderArea();
    };
    frame();  // first touch of the pages and the pool's threads
    const auto start = Clock::now();
    for (auto _ : state) {
        frame();
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
    state.counters["threads"] = double(renderThreadCount());
    buttonTable[btnMotionBlur].state = uint8_t(motionBlurOff);
    setRenderThreadCount(0);
    return seconds;
}

// Arguments: object, display height, model, threads (0: one per usable processor),
// motion blur (1 on).
void BM_Frame(benchmark::State& state)
{
    const int object = int(state.range(0)), height = int(state.range(1)), model = int(state.range(2));
    const int threads = int(state.range(3)), blur = int(state.range(4));
    const double floor = floorOf(height);
    const double seconds = timeFrames(state, object, height, model, threads, blur);
    if (seconds < 0)
        return;
    frameSeconds[CaseKey{object, height, model, threads, blur}].add(seconds);
    state.counters["xFloor"] = seconds / floor;
}

void frameCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"object", "display", "model", "threads", "blur"});
    // A model's four cases one after another, so that the ratios between them
    // (blur on over off, one thread over all) come from the same minutes of a
    // machine whose speed drifts.
    for (int object : {teapot, torus})
        for (int height : {1080, 2160})
            for (int model = 0; model < shadingModelCount; ++model)
                for (int threads : {1, 0})
                    for (int blur : {0, 1})
                        b->Args({object, height, model, threads, blur});
    for (int model = 0; model < shadingModelCount; ++model)
        for (int threads : {1, 0})
            b->Args({sphere, 1080, model, threads, 0});
}
BENCHMARK(BM_Frame)->Apply(frameCases)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Crowded machines

// (model, threads per usable processor, blur) -> seconds per frame
using CrowdKey = std::tuple<int, int, int>;
std::map<CrowdKey, Samples> crowdSeconds;

// The teapot at 1920 x 1080 with as many threads as the processors this
// process may use, and twice as many: run under `taskset -c 0-3` to see a
// machine whose threads outnumber the processors. Arguments: model, threads
// per usable processor, motion blur (1 on).
void BM_Crowded(benchmark::State& state)
{
    const int model = int(state.range(0)), perCpu = int(state.range(1)), blur = int(state.range(2));
    const double seconds = timeFrames(state, teapot, 1080, model, perCpu * platform::usableCpuCount(), blur);
    if (seconds >= 0)
        crowdSeconds[CrowdKey{model, perCpu, blur}].add(seconds);
}

void crowdedCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"model", "perCpu", "blur"});
    for (int model = 0; model < shadingModelCount; ++model)
        for (int perCpu : {1, 2})
            for (int blur : {0, 1})
                b->Args({model, perCpu, blur});
}
BENCHMARK(BM_Crowded)->Apply(crowdedCases)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The summary

bool filledModel(int model) { return model <= 8 || model == 10 || model >= 15; }

const double* find(int object, int height, int model, int threads, int blur)
{
    const auto it = frameSeconds.find(CaseKey{object, height, model, threads, blur});
    return it == frameSeconds.end() ? nullptr : &it->second.median;
}

void printTable(int object, int height)
{
    const auto floor = floorSeconds.find(height);
    if (floor == floorSeconds.end())
        return;
    bool any = false;
    for (int model = 0; model < shadingModelCount && !any; ++model)
        for (int threads : {1, 0})
            for (int blur : {0, 1})
                any = any || find(object, height, model, threads, blur);
    if (!any)
        return;
    std::printf("\n%s at %dx%d (floor %.3f ms on one thread): frame time / floor\n", objectNames[object],
                displayWidthOf(height), height, floor->second.median * 1e3);
    std::printf("model   1 thread  all threads  1 thread, blur  all, blur  speed-up\n");
    const int threadsOf[4] = {1, 0, 1, 0}, blurOf[4] = {0, 0, 1, 1}, widthOf[4] = {11, 13, 16, 11};
    for (int model = 0; model < shadingModelCount; ++model) {
        std::printf("%5d", model);
        for (int c = 0; c < 4; ++c) {
            const double* s = find(object, height, model, threadsOf[c], blurOf[c]);
            if (s)
                std::printf("%*.2f", widthOf[c], *s / floor->second.median);
            else
                std::printf("%*s", widthOf[c], "-");
        }
        const double* one = find(object, height, model, 1, 0);
        const double* all = find(object, height, model, 0, 0);
        if (one && all)
            std::printf("%9.1fx", *one / *all);
        std::printf("\n");
    }
}

void check(const char* what, bool known, bool met)
{
    std::printf("  %-72s %s\n", what, !known ? "not measured" : (met ? "met" : "NOT met"));
}

void printTargets()
{
    std::printf("\nTargets (all threads: %d, one per usable processor)\n", platform::usableCpuCount());
    const auto ratios = [](int object, int height, int threads, int blur, bool filledOnly) {
        std::vector<double> r;
        const auto floor = floorSeconds.find(height);
        for (int model = 0; model < shadingModelCount; ++model) {
            const double* s = find(object, height, model, threads, blur);
            if (s && floor != floorSeconds.end() && (!filledOnly || filledModel(model)))
                r.push_back(*s / floor->second.median);
        }
        return r;
    };
    const std::vector<double> hd = ratios(teapot, 1080, 0, 0, false);
    std::vector<double> sorted = hd;
    std::sort(sorted.begin(), sorted.end());
    const bool hdAll = hd.size() == size_t(shadingModelCount);
    const double median = hdAll ? (sorted[8] + sorted[9]) / 2 : 0;
    char line[160];
    std::snprintf(line, sizeof line, "teapot 1920x1080: every model <= 3 x floor (worst %.2f)", hdAll ? sorted.back() : 0.0);
    check(line, hdAll, hdAll && sorted.back() <= 3.0);
    std::snprintf(line, sizeof line, "teapot 1920x1080: median over the models <= 2 x floor (%.2f)", median);
    check(line, hdAll, median <= 2.0);
    const std::vector<double> uhd = ratios(teapot, 2160, 0, 0, false);
    const double uhdWorst = uhd.empty() ? 0 : *std::max_element(uhd.begin(), uhd.end());
    std::snprintf(line, sizeof line, "teapot 3840x2160: every model <= 1.5 x floor (worst %.2f)", uhdWorst);
    check(line, uhd.size() == size_t(shadingModelCount), uhdWorst <= 1.5);
    const std::vector<double> many = ratios(torus, 1080, 0, 0, true);
    const double manyWorst = many.empty() ? 0 : *std::max_element(many.begin(), many.end());
    std::snprintf(line, sizeof line, "torus 60000 faces 1920x1080: every filled model <= 6 x floor (worst %.2f)",
                  manyWorst);
    check(line, many.size() == 13, manyWorst <= 6.0);
    double blurWorst = 0;
    int blurKnown = 0;
    for (int model = 0; model < shadingModelCount; ++model) {
        const double* off = find(teapot, 1080, model, 0, 0);
        const double* on = find(teapot, 1080, model, 0, 1);
        if (off && on) {
            blurWorst = std::max(blurWorst, *on / *off);
            ++blurKnown;
        }
    }
    std::snprintf(line, sizeof line, "teapot 1920x1080: blur on <= 1.5 x blur off (worst %.2f)", blurWorst);
    check(line, blurKnown == shadingModelCount, blurWorst <= 1.5);
    double scaleWorst = 1e9;
    int scaleKnown = 0;
    for (int model = 15; model <= 17; ++model) {
        const double* one = find(teapot, 1080, model, 1, 0);
        const double* all = find(teapot, 1080, model, 0, 0);
        if (one && all) {
            scaleWorst = std::min(scaleWorst, *one / *all);
            ++scaleKnown;
        }
    }
    std::snprintf(line, sizeof line, "teapot 1920x1080: models 15 to 17 all threads >= 8 x faster than one (worst %.1f)",
                  scaleKnown ? scaleWorst : 0.0);
    check(line, scaleKnown == 3, scaleWorst >= 8.0);

    const std::vector<double> big = ratios(sphere, 1080, 0, 0, true);
    const double bigWorst = big.empty() ? 0 : *std::max_element(big.begin(), big.end());
    double bigSlowest = 0;
    for (int model = 0; model < shadingModelCount; ++model)
        if (const double* s = find(sphere, 1080, model, 0, 0); s && filledModel(model))
            bigSlowest = std::max(bigSlowest, *s);
    std::snprintf(line, sizeof line, "sphere 1000000 faces 1920x1080: every filled model <= 12 ms (worst %.2f ms)",
                  bigSlowest * 1e3);
    check(line, big.size() == 13, bigSlowest <= 0.012);
    std::snprintf(line, sizeof line, "sphere 1000000 faces 1920x1080: every filled model <= 15 x floor (worst %.2f)",
                  bigWorst);
    check(line, big.size() == 13, bigWorst <= 15.0);
    double lineWorst = 0;
    int lineKnown = 0;
    const double* flat = find(sphere, 1080, 1, 0, 0);
    for (int model : {9, 11, 12, 13, 14})
        if (const double* s = find(sphere, 1080, model, 0, 0); s && flat) {
            lineWorst = std::max(lineWorst, *s / *flat);
            ++lineKnown;
        }
    std::snprintf(line, sizeof line, "sphere 1000000 faces 1920x1080: line models <= 2 x flat (worst %.2f)", lineWorst);
    check(line, lineKnown == 5, lineWorst <= 2.0);
}

void printCrowded()
{
    if (crowdSeconds.empty())
        return;
    const int cpus = platform::usableCpuCount();
    std::printf("\nteapot at 1920x1080 on %d usable processors: ms per frame, blur on / off\n", cpus);
    std::printf("model  %2d threads  blur on  on/off   %2d threads  blur on  on/off\n", cpus, 2 * cpus);
    double worst[3] = {0, 0, 0};
    int known[3] = {0, 0, 0};
    for (int model = 0; model < shadingModelCount; ++model) {
        std::printf("%5d", model);
        for (int perCpu : {1, 2}) {
            const auto off = crowdSeconds.find(CrowdKey{model, perCpu, 0});
            const auto on = crowdSeconds.find(CrowdKey{model, perCpu, 1});
            if (off == crowdSeconds.end() || on == crowdSeconds.end()) {
                std::printf("%12s%9s%8s", "-", "-", "-");
                continue;
            }
            const double ratio = on->second.median / off->second.median;
            worst[perCpu] = std::max(worst[perCpu], ratio);
            ++known[perCpu];
            std::printf("%12.3f%9.3f%7.2fx", off->second.median * 1e3, on->second.median * 1e3, ratio);
        }
        std::printf("\n");
    }
    char line[160];
    std::snprintf(line, sizeof line, "teapot 1920x1080, threads = usable processors: blur on <= 1.5 x off (worst %.2f)",
                  worst[1]);
    check(line, known[1] == shadingModelCount, worst[1] <= 1.5);
    std::snprintf(line, sizeof line, "teapot 1920x1080, threads = twice the processors: blur on <= 2.5 x off (worst %.2f)",
                  worst[2]);
    check(line, known[2] == shadingModelCount, worst[2] <= 2.5);
}

// Printed when the run ends, after the library's own report.
struct Summary {
    ~Summary()
    {
        printCrowded();
        if (frameSeconds.empty())
            return;
        for (int object : {teapot, torus, sphere})
            for (int height : {1080, 2160})
                printTable(object, height);
        printTargets();
        std::fflush(stdout);
    }
};
Summary summary;

}  // namespace
