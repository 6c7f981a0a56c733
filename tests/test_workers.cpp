// Render workers and the dispatch: the regions each model's frame is split into,
// the per-corner values, the plain-line model drawing a line whole or not at all,
// halves that meet without overlap, and the thread pool running every job once,
// also after its waits have slept, its chunked ranges, its default size and
// waits that sleep when what they wait for stalls.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/view.h"
#include "maps/light_maps.h"
#include "pipeline/vertex_lighting.h"
#include "panel/settings.h"
#include "mesh/mesh_store.h"
#include "core/screen.h"
#include "pipeline/shading_models.h"
#include "pipeline/spin_wait.h"
#include "pipeline/workers.h"
#include "platform/platform.h"
#include "support/canvas.h"
#include "support/render_area.h"
#include "support/filled_reference.h"

namespace {

TEST(FrameRegions, HalvesQuadrantsAndWholeArea)
{
    ASSERT_TRUE(initScreen(640, 480));  // render area 240 x 380
    struct Expected {
        int ymin, ymax, xmin, xmax;
    };
    const struct {
        int model;
        std::vector<Expected> regions;
    } cases[] = {
        {0, {{0, 190, 0, 240}, {190, 380, 0, 240}}},
        {8, {{0, 190, 0, 240}, {190, 380, 0, 240}}},
        {15, {{0, 190, 0, 120}, {0, 190, 120, 240}, {190, 380, 0, 120}, {190, 380, 120, 240}}},
        {17, {{0, 190, 0, 120}, {0, 190, 120, 240}, {190, 380, 0, 120}, {190, 380, 120, 240}}},
        {9, {{0, 380, 0, 240}}},
        {10, {{0, 380, 0, 240}}},
        {14, {{0, 380, 0, 240}}},
    };
    for (const auto& c : cases) {
        RasterTarget r[4];
        ASSERT_EQ(frameRegions(c.model, r), int(c.regions.size())) << "model " << c.model;
        for (size_t k = 0; k < c.regions.size(); ++k) {
            const Expected& e = c.regions[k];
            EXPECT_EQ(r[k].ymin, e.ymin) << "model " << c.model << " region " << k;
            EXPECT_EQ(r[k].ymax, e.ymax) << "model " << c.model << " region " << k;
            EXPECT_EQ(r[k].xmin, e.xmin) << "model " << c.model << " region " << k;
            EXPECT_EQ(r[k].xmax, e.xmax) << "model " << c.model << " region " << k;
            EXPECT_EQ(r[k].frame, screen.frameBuffer);
            EXPECT_EQ(r[k].depth, screen.zBuffer);
            EXPECT_EQ(r[k].width, 240);
            EXPECT_EQ(r[k].height, 380);
        }
    }
    releaseScreen();
}

// ---- Per-corner values ----

TEST(CornerValues, RoundingSaturationAndWrappedDepth)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        Vec3 view;
        int16_t x, y, depth;
    } cases[] = {
        {{2.5f, 3.5f, -0.5f}, 2, 4, 0},             // ties to even
        {{40000.0f, -40000.0f, 0.0f}, 32767, -32768, 0},  // clamped, not wrapped
        {{32767.4f, -32768.4f, 32768.0f}, 32767, -32768, -32768},
        {{0.0f, 0.0f, 40000.4f}, 0, 0, -25536},     // low 16 bits of 40000
        {{0.0f, 0.0f, -40000.0f}, 0, 0, 25536},
        {{nan, inf, nan}, 0, 32767, 0},
        {{-inf, 1e20f, 0.0f}, -32768, 32767, 0},
        // Depth past 32 bits holds at their ends: INT32_MAX's low bits, INT32_MIN's.
        {{300000.0f, -300000.0f, inf}, 32767, -32768, -1},
        {{0.0f, 0.0f, 3e9f}, 0, 0, -1},
        {{0.0f, 0.0f, -3e9f}, 0, 0, 0},
        {{0.0f, 0.0f, -inf}, 0, 0, 0},
        {{-1.5f, 0.5f, 65537.5f}, -2, 0, 2},
    };
    for (const auto& c : cases) {
        TriangleVertex v;
        setCornerPosition(v, c.view);
        EXPECT_EQ(v.x, c.x) << c.view.x;
        EXPECT_EQ(v.y, c.y) << c.view.y;
        EXPECT_EQ(v.depth, c.depth) << c.view.z;
    }
    TriangleVertex v;
    setCornerPosition(v, Vec3{0, 0, 123.456f});
    EXPECT_EQ(v.floatDepth, 123.456f);
}

TEST(CornerValues, EnvironmentCoordinates)
{
    const struct {
        Vec3 n;
        int16_t u, v;          // extended precision (face models)
        int16_t uLine, vLine;  // single precision (model 11)
    } cases[] = {
        {{0, 0, -1}, 255, 255, 255, 255},
        {{1, -1, 0}, 510, 0, 510, 0},
        {{0.5f, -0.5f, 0}, 382, 128, 382, 128},  // 382.5 and 127.5: ties to even
        // 255 x -0.7f + 255 is 76.500003 exactly but exactly 76.5 in float.
        {{-0.7f, 0, 0}, 77, 255, 76, 255},
    };
    for (const auto& c : cases) {
        const TexCoord e = environmentCoord(c.n), s = environmentCoordSingle(c.n);
        EXPECT_EQ(e.u, c.u) << c.n.x;
        EXPECT_EQ(e.v, c.v) << c.n.y;
        EXPECT_EQ(s.u, c.uLine) << c.n.x;
        EXPECT_EQ(s.v, c.vLine) << c.n.y;
    }
}

// Map coordinates are rounded from extended-precision values, though mostly
// formed in double: a reference in long double over random normals, normals
// whose coordinate lies within a few ulps of a tie, overlong, tiny,
// non-finite ones, and means whose components cancel.
TEST(CornerValues, MapCoordinatesRoundAsInExtendedPrecision)
{
    using X = long double;
    // Rounded, then held inside the map; NaN gives 0.
    const auto index = [](X v) { return v != v ? 0 : int(std::clamp(std::rintl(v), X(0), X(511))); };
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
    std::vector<float> values;
    for (int i = 0; i < 100000; ++i)
        values.push_back(unit(random));
    // x with 255 x + 255 at k + 0.5, and its float neighbours: ties and near-ties.
    for (int k = -10; k <= 520; ++k) {
        float x = float((k + 0.5 - 255.0) / 255.0);
        for (int step = 0; step < 4; ++step)
            x = std::nextafter(x, -2.0f);
        for (int step = 0; step < 9; ++step, x = std::nextafter(x, 2.0f))
            values.push_back(x);
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.5f, -0.5f, 1e-30f, -1e-40f, 3000.0f, -5e6f, 1e30f, inf, -inf,
                    std::numeric_limits<float>::quiet_NaN()})
        values.push_back(v);
    const std::vector<uint32_t> saved(lightMap, lightMap + mapCells);
    for (uint32_t i = 0; i < uint32_t(mapCells); ++i)
        lightMap[i] = i;  // a colour names its cell
    std::vector<uint32_t> identity(mapCells);
    for (uint32_t i = 0; i < uint32_t(mapCells); ++i)
        identity[i] = i;
    int mismatches = 0;
    for (size_t i = 0; i < values.size() && mismatches < 5; ++i) {
        const float x = values[i], y = values[(i * 7 + 3) % values.size()], z = values[(i * 13 + 5) % values.size()];
        const X ex = X(255) * x + X(255), ey = X(255) * y + X(255);
        const TexCoord e = environmentCoord(Vec3{x, y, 0});
        const auto saturated = [](X v) {
            return v != v ? 0 : (v >= 32767.5L ? 32767 : (v <= -32768.5L ? -32768 : int(std::rintl(v))));
        };
        if (e.u != saturated(ex) || e.v != saturated(ey)) {
            ++mismatches;
            ADD_FAILURE() << "environment coordinate of (" << x << ", " << y << ") is (" << e.u << ", " << e.v << ")";
        }
        uint16_t out[3];
        lightMapVertexColour(Vec3{x, y, 0}, out);
        const uint32_t cell = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16;
        if (std::isfinite(ex) && std::isfinite(ey) && cell != uint32_t(index(ey) * 512 + index(ex))) {
            ++mismatches;
            ADD_FAILURE() << "light map cell of (" << x << ", " << y << ") is " << cell;
        }
        // The mean of three x components, one of them the near-tie itself.
        const Vec3 n0{x, y, 0}, n1{z, -y, 0}, n2{-z, y, 0};
        const uint32_t face = flatFaceColour(identity.data(), n0, n1, n2) & 0x00FFFFFFu;
        const X row = (X(n0.x) + n1.x + n2.x) / 3 * 255 + 255, column = (X(n0.y) + n1.y + n2.y) / 3 * 255 + 255;
        if (std::isfinite(row) && std::isfinite(column) && face != uint32_t(index(row) * 512 + index(column))) {
            ++mismatches;
            ADD_FAILURE() << "face colour of x " << x << ", " << z << ", " << -z << " is cell " << face;
        }
    }
    // Components that cancel in double but not in long double: 2^60 + 1 - 2^60.
    const uint32_t cancelled =
        flatFaceColour(identity.data(), Vec3{0x1p60f, 0, 0}, Vec3{1, 0, 0}, Vec3{-0x1p60f, 0, 0}) & 0x00FFFFFFu;
    EXPECT_EQ(cancelled, uint32_t(340 * 512 + 255));  // (1 / 3) x 255 + 255 = 340
    // -2.5 + 2^-52: 42.5000000000000189 in long double, 42.5 in double, whose
    // tie would round to 42.
    const uint32_t nearTie =
        flatFaceColour(identity.data(), Vec3{-2.5f, 0, 0}, Vec3{0x1p-52f, 0, 0}, Vec3{0, 0, 0}) & 0x00FFFFFFu;
    EXPECT_EQ(nearTie, uint32_t(43 * 512 + 255));
    std::copy(saved.begin(), saved.end(), lightMap);
}

class MapLookupTest : public ::testing::Test {
protected:
    // Every cell holds its own index, so a colour names the cell it came from.
    void SetUp() override
    {
        for (uint32_t i = 0; i < uint32_t(mapCells); ++i)
            map[i] = i;
    }
    static uint32_t cell(int row, int column) { return uint32_t(row * 512 + column); }
    std::vector<uint32_t> map = std::vector<uint32_t>(mapCells);
};

TEST_F(MapLookupTest, FaceColourRowFromXColumnFromY)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        Vec3 n0, n1, n2;
        int row, column;
    } cases[] = {
        {{0, 0, 1}, {0, 0, -1}, {0, 0, 1}, 255, 255},
        {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, 510, 255},
        {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, 255, 0},
        {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, 255, 340},   // mean (0, 1/3): 340
        {{-0.7f, 0, 0}, {-0.7f, 0, 0}, {-0.7f, 0, 0}, 77, 255},
        // Non-finite normals stay inside the map.
        {{nan, inf, 0}, {0, 0, 0}, {0, 0, 0}, 0, 511},
        {{-inf, -inf, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0},
        {{inf, 0, 0}, {0, 0, 0}, {0, 0, 0}, 511, 255},
    };
    for (const auto& c : cases) {
        const uint32_t colour = flatFaceColour(map.data(), c.n0, c.n1, c.n2);
        EXPECT_EQ(colour & 0x00FFFFFFu, cell(c.row, c.column)) << "row " << c.row << " column " << c.column;
        EXPECT_EQ(colour >> 24, 0xFFu);
    }
}

TEST_F(MapLookupTest, ShadedLineColourRowFromYColumnFromX)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Vec3 n;
        int row, column;
    } cases[] = {
        {{0, 0, -1}, 255, 255},
        {{1, 0, 0}, 255, 510},
        {{0, -1, 0}, 0, 255},
        {{-0.7f, 0.5f, 0}, 382, 76},  // single precision: 76.5 rounds to 76
        {{nan, 1e30f, 0}, 511, 0},
    };
    for (const auto& c : cases) {
        uint16_t colour[3];
        shadedLineColour(map.data(), c.n, colour);
        const uint32_t index = cell(c.row, c.column);
        EXPECT_EQ(colour[0], index & 0xFF) << "row " << c.row << " column " << c.column;
        EXPECT_EQ(colour[1], (index >> 8) & 0xFF);
        EXPECT_EQ(colour[2], (index >> 16) & 0xFF);
    }
}

// ---- The dispatch on a small target ----

class DispatchTest : public ::testing::Test {
protected:
    static constexpr int w = 8, h = 8;
    void SetUp() override
    {
        frame.assign(w * h, 0);
        depth.assign(w * h, 0x13880000);
        target = RasterTarget{frame.data(), depth.data(), w, h, 0, h, 0, w};
    }
    void TearDown() override { mesh = Mesh{}; }

    void useMesh(std::vector<Vec3>& positions, std::vector<Vec3>& normals)
    {
        mesh = Mesh{};
        mesh.vertexCount = uint32_t(positions.size());
        mesh.viewVertices = positions.data();
        mesh.rotatedNormals = normals.data();
    }

    std::string picture() const { return support::picture(frame, w, h, 0); }

    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;
    RasterTarget target;
};

TEST_F(DispatchTest, PlainLinesAreDrawnWholeOrNotAtAll)
{
    const struct {
        const char* name;
        Vec3 a, b;
        bool drawn;
    } cases[] = {
        {"inside", {0, 0, 0}, {7, 7, 0}, true},
        {"one pixel right", {0, 0, 0}, {8, 3, 0}, false},
        {"one pixel left", {-1, 2, 0}, {5, 2, 0}, false},
        {"one pixel below", {3, 0, 0}, {3, 8, 0}, false},
        {"rounds inside", {0.4f, 0, 0}, {6.5f, 7.4f, 0}, true},  // 6.5 to 6 (even)
        {"rounds outside", {0, 0, 0}, {7.5f, 0, 0}, false},      // 7.5 to 8 (even)
        {"same pixel", {3.2f, 3.2f, 0}, {2.9f, 3.0f, 0}, true},
    };
    for (const auto& c : cases) {
        SetUp();
        std::vector<Vec3> positions = {c.a, c.b}, normals(2);
        useMesh(positions, normals);
        Edge edge{0, 1};
        mesh.edges = &edge;
        mesh.edgeCount = 1;
        renderRegion(13, target);
        const bool anything = picture().find('#') != std::string::npos;
        EXPECT_EQ(anything, c.drawn) << c.name << "\n" << picture();
    }
    // A drawn line is the plain primitive's, from the first end to the second.
    SetUp();
    std::vector<Vec3> positions = {{0, 0, 0}, {4, 3, 0}}, normals(2);
    useMesh(positions, normals);
    Edge edge{0, 1};
    mesh.edges = &edge;
    mesh.edgeCount = 1;
    renderRegion(13, target);
    EXPECT_EQ(picture(),
              "#.......\n"
              ".#......\n"
              "..#.....\n"
              "...#....\n"
              "........\n"
              "........\n"
              "........\n"
              "........\n");
}

TEST_F(DispatchTest, ElementsNamingMissingVerticesAreSkipped)
{
    std::vector<Vec3> positions = {{1, 1, 0}, {6, 1, 0}, {1, 6, 0}}, normals(3, Vec3{0, 0, -1});
    useMesh(positions, normals);
    Edge edges[] = {{0, 3}, {7, 1}};
    mesh.edges = edges;
    mesh.edgeCount = 2;
    renderRegion(13, target);
    Face faces[] = {{0, 1, 3}};
    mesh.faces = faces;
    mesh.faceCount = 1;
    renderRegion(1, target);
    EXPECT_EQ(picture().find('#'), std::string::npos) << picture();
}

TEST_F(DispatchTest, FaceAcrossTheMiddleRowIsSplitBetweenTheHalves)
{
    std::vector<Vec3> positions = {{1, 1, 5}, {7, 3, 5}, {2, 7, 5}}, normals(3, Vec3{0, 0, -1});
    useMesh(positions, normals);
    Face face{0, 1, 2};
    mesh.faces = &face;
    mesh.faceCount = 1;

    renderRegion(1, target);
    const std::vector<uint32_t> whole = frame;
    const std::string wholePicture = picture();
    ASSERT_NE(wholePicture.find('#'), std::string::npos) << "the face draws nothing at all";

    std::vector<uint32_t> halves[2];
    for (int k = 0; k < 2; ++k) {
        SetUp();
        target.ymin = k * h / 2;
        target.ymax = target.ymin + h / 2;
        renderRegion(1, target);
        halves[k] = frame;
        for (int i = 0; i < w * h; ++i)
            if ((i / w < target.ymin || i / w >= target.ymax) && frame[size_t(i)] != 0)
                ADD_FAILURE() << "half " << k << " wrote row " << i / w << "\n" << picture();
    }
    int top = 0, bottom = 0;
    for (int i = 0; i < w * h; ++i) {
        EXPECT_FALSE(halves[0][size_t(i)] && halves[1][size_t(i)]) << "pixel " << i << " drawn by both";
        EXPECT_EQ(halves[0][size_t(i)] | halves[1][size_t(i)], whole[size_t(i)]) << "pixel " << i << "\n" << wholePicture;
        top += halves[0][size_t(i)] != 0;
        bottom += halves[1][size_t(i)] != 0;
    }
    EXPECT_GT(top, 0);
    EXPECT_GT(bottom, 0);
}

// ---- The pool ----

TEST(RenderPool, RunsEveryJobExactlyOnce)
{
    for (int threads : {1, 2, 5, 16}) {
        setRenderThreadCount(threads);
        EXPECT_EQ(renderThreadCount(), threads);
        for (int jobs : {0, 1, 2, 4, 9}) {
            for (int round = 0; round < 20; ++round) {
                std::vector<std::atomic<int>> runs(size_t(jobs + 1));
                runParallel(
                    jobs, [](int i, void* context) { (*static_cast<std::vector<std::atomic<int>>*>(context))[size_t(i)]++; },
                    &runs);
                for (int i = 0; i <= jobs; ++i)
                    ASSERT_EQ(runs[size_t(i)].load(), i < jobs ? 1 : 0)
                        << threads << " threads, " << jobs << " jobs, job " << i;
            }
        }
    }
    setRenderThreadCount(0);
    EXPECT_GE(renderThreadCount(), 1);
}

using Counts = std::vector<std::atomic<int>>;

void countJob(int i, void* context) { (*static_cast<Counts*>(context))[size_t(i)]++; }

// Waits that sleep: with no spin at all every idle thread and the waiting caller
// sleep on each run, and after a pause the threads are asleep whatever the spin.
// A job that runs long keeps the caller waiting past its spin. Every run must
// still finish every job exactly once and return only then.
TEST(RenderPool, RunsAfterItsThreadsSleptFinishEveryJobOnce)
{
    for (const auto limit : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(-1)}) {
        setSpinLimit(limit);
        for (int threads : {2, 5, 16}) {
            setRenderThreadCount(threads);
            for (int round = 0; round < 6; ++round) {
                if (round % 2 == 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const int jobs = 1 + round * 3;
                Counts runs(static_cast<size_t>(jobs));
                runParallel(jobs, countJob, &runs);
                for (int i = 0; i < jobs; ++i)
                    ASSERT_EQ(runs[size_t(i)].load(), 1) << threads << " threads, round " << round << ", job " << i;
            }
            // The last job sleeps; the others end long before it.
            std::atomic<int> done{0};
            auto slow = [&](int i) {
                if (i == 3)
                    std::this_thread::sleep_for(std::chrono::milliseconds(8));
                done.fetch_add(1);
            };
            runParallelFor(4, slow);
            EXPECT_EQ(done.load(), 4) << threads << " threads: returned before the slow job ended";
        }
    }
    setSpinLimit(std::chrono::nanoseconds(-1));
    setRenderThreadCount(0);
}

// The default count follows the processors the process may use, not the
// machine's: a thread held to one processor gets a pool of one.
TEST(RenderPool, DefaultThreadCountIsTheProcessorsThisProcessMayUse)
{
    cpu_set_t was;
    ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &was))
        ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::usableCpuCount(), 1);
    setRenderThreadCount(0);
    EXPECT_EQ(renderThreadCount(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof was, &was), 0);
    setRenderThreadCount(0);
    EXPECT_LE(renderThreadCount(), CPU_COUNT(&was));
}

// A control group's "cpu.max": the quota over the period, rounded up, or 0
// for no limit and for text that is not a quota.
TEST(RenderPool, CpuQuotaIsTheQuotaOverThePeriodRoundedUp)
{
    const std::pair<const char*, int> cases[] = {
        {"max 100000\n", 0},   {"100000 100000\n", 1}, {"150000 100000", 2}, {"50000 100000", 1},
        {"400000 100000\n", 4}, {"1 1000000", 1},       {"", 0},              {"garbage", 0},
        {"-1 100000", 0},       {"100000 0", 0},        {"12x 100000", 0},    {"100000", 0},
    };
    for (const auto& [text, cpus] : cases)
        EXPECT_EQ(platform::cpuQuotaFromCpuMax(text), cpus) << '"' << text << '"';
}

// A wait whose work does not move sleeps long before its spin time is over: the
// thread it waits for is then most likely not running. It still wakes when the
// word changes.
TEST(RenderPool, WaitWhoseWorkStallsSleepsBeforeItsSpinEnds)
{
    std::atomic<int> word{0}, sleepers{0};
    std::thread waiter([&] {
        waitUntil(
            word, sleepers, std::chrono::seconds(60), [](int v) { return v != 0; }, spinPause, [] { return 0; },
            std::chrono::milliseconds(1));
    });
    const auto start = std::chrono::steady_clock::now();
    while (sleepers.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool slept = sleepers.load() > 0;
    word.store(1, std::memory_order_seq_cst);
    wakeSleepers(word, sleepers);
    waiter.join();
    EXPECT_TRUE(slept) << "the wait kept spinning although nothing it waits for moved";
}

// More jobs than one run's ticket can count are run in several: each once.
TEST(RenderPool, RunOfMoreJobsThanATicketHoldsRunsEachOnce)
{
    setRenderThreadCount(4);
    constexpr int jobs = (1 << 20) + 5;
    Counts runs(static_cast<size_t>(jobs));
    runParallel(jobs, countJob, &runs);
    int wrong = 0;
    for (int i = 0; i < jobs; ++i)
        wrong += runs[size_t(i)].load() != 1;
    EXPECT_EQ(wrong, 0);
    setRenderThreadCount(0);
}

// Two ranges in chunks, on one and several threads: every item of each exactly
// once, each chunk within its range and at most the chunk size.
TEST(RenderPool, ChunkedRangesCoverEachItemOnce)
{
    for (int threads : {1, 6})
        for (const auto& c : {std::pair<uint32_t, uint32_t>{0, 7}, {1, 0}, {256, 257}, {1000, 3}, {513, 2048}}) {
            setRenderThreadCount(threads);
            Counts a(static_cast<size_t>(c.first)), b(static_cast<size_t>(c.second));
            std::atomic<bool> tooLong{false};
            runChunked(
                c.first, 256,
                [&](uint32_t from, uint32_t to) {
                    tooLong = tooLong || (threads > 1 && to - from > 256) || to > c.first || from >= to;
                    for (uint32_t i = from; i < to; ++i)
                        a[i]++;
                },
                c.second, 100,
                [&](uint32_t from, uint32_t to) {
                    tooLong = tooLong || (threads > 1 && to - from > 100) || to > c.second || from >= to;
                    for (uint32_t i = from; i < to; ++i)
                        b[i]++;
                });
            EXPECT_FALSE(tooLong) << threads << " threads, " << c.first << " and " << c.second << " items";
            for (uint32_t i = 0; i < c.first; ++i)
                ASSERT_EQ(a[i].load(), 1) << threads << " threads, first range, item " << i;
            for (uint32_t i = 0; i < c.second; ++i)
                ASSERT_EQ(b[i].load(), 1) << threads << " threads, second range, item " << i;
        }
    setRenderThreadCount(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Against the slow references of support/, bit for bit.

namespace {

using namespace support;

using DispatchSmallArea = RenderAreaTest;

TEST_F(DispatchSmallArea, LineNodeAndPerPixelModelsMatchTheReferenceOnOneAndThreeThreads)
{
    for (int model : {9, 11, 12, 13, 14, 15, 16, 17}) {
        for (int threads : {1, 3}) {
            Rng rng(uint64_t(model * 10 + threads));
            randomMesh(rng, 40, 50, 60);
            buttonTable[btnDrawModel].state = uint8_t(model);
            setRenderThreadCount(threads);
            const bool floatDepth = model >= 15;
            for (int i = 0; i < w * h; ++i) {
                screen.frameBuffer[i] = rng.range(0, 1) ? 0 : rng.next();
                screen.zBuffer[i] = floatDepth ? floatBits(6000.1f) : 0x13880000;
            }
            std::vector<uint32_t> frame = screenFrame();
            std::vector<int32_t> depth = screenDepth();
            refDispatch(model, frame, depth);
            runRenderWorkers(currentShadingModel());
            EXPECT_SAME_BUFFER(frame, screenFrame(), w, h, "frame, model " << model << ", " << threads << " threads");
            EXPECT_SAME_BUFFER(depth, screenDepth(), w, h, "depth, model " << model << ", " << threads << " threads");
            if (HasFailure())
                return;
        }
    }
}


}  // namespace

// ---------------------------------------------------------------------------
// Against the slow reference of support/filled_reference.h, bit for bit.

namespace {

using namespace support::filled;

using FilledDispatch = support::filled::DispatchTest;

TEST_F(FilledDispatch, RenderRegionDrawsEveryModelAsTheReference)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        makeMesh(seed);
        if (seed == 2)
            view.spotPosition = Vec3{30.0f, 20.0f, -900.0f};
        // Vertex 3 faces the spot squarely (channels clamp at 255), vertex 4 away.
        const Vec3 toSpot = vec3Sub(view.spotPosition, positions[3]);
        const float r = 1.0f / std::sqrt((toSpot.x * toSpot.x + toSpot.y * toSpot.y) + toSpot.z * toSpot.z);
        normals[3] = Vec3{toSpot.x * r, toSpot.y * r, toSpot.z * r};
        normals[4] = Vec3{-normals[3].x, -normals[3].y, -normals[3].z};
        for (int model : allModels) {
            Pair p(0, depthFill(model));
            std::vector<std::pair<int, int>> bands;
            if (model == 10) {
                renderRegion(model, p.real(0, H));
                bands = {{0, H}};
            } else {
                for (int k = 0; k < 2; ++k) {
                    renderRegion(model, p.real(k * H / 2, k * H / 2 + H / 2));
                    bands.push_back({k * H / 2, k * H / 2 + H / 2});
                }
            }
            drawReference(model, p.reference(0, H), bands);
            const std::string diff = p.differences(significantBytes(model));
            EXPECT_TRUE(diff.empty()) << "model " << model << " seed " << seed << "\n" << diff;
        }
    }
}

TEST_F(FilledDispatch, WorkerStripsOnOneAndFourThreadsDrawAsTheReference)
{
    initSmallScreen();
    if (HasFatalFailure())
        return;
    makeMesh(9);
    for (int threads : {1, 4}) {
        setRenderThreadCount(threads);
        for (int model : allModels) {
            buttonTable[btnDrawModel].state = uint8_t(model);
            const std::vector<int32_t> fill = depthFill(model);
            std::fill_n(screen.frameBuffer, W * H, 0u);
            std::copy(fill.begin(), fill.end(), screen.zBuffer);
            runRenderWorkers(currentShadingModel());
            Pair p(0, fill);
            std::copy(screen.frameBuffer, screen.frameBuffer + W * H, p.frame.begin());
            std::copy(screen.zBuffer, screen.zBuffer + W * H, p.depth.begin());
            drawReference(model, p.reference(0, H), model == 10 ? std::vector<std::pair<int, int>>{{0, H}}
                                                                : std::vector<std::pair<int, int>>{{0, H / 2}, {H / 2, H}});
            const std::string diff = p.differences(significantBytes(model));
            EXPECT_TRUE(diff.empty()) << "model " << model << " threads " << threads << "\n" << diff;
        }
    }
}

}  // namespace
