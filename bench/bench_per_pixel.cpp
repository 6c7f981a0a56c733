// Per-pixel models 15 (Phong) and 17 (glass) on a fixed 2000-face sphere at the
// render area of a 1920 x 1080 display (1520 x 980). The rasterizer cases hand
// every face to the triangle operation of each of the four quadrants, as the
// workers do, one quadrant after another or one thread per quadrant; each frame
// starts with the frame clear and the float depth fill, which "Floor" times
// alone. "RenderFrame" runs the whole frame pipeline on the same sphere loaded
// as the mesh. Leaves out: presentation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "maps/light_sources.h"
#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "core/convert.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "pipeline/workers.h"
#include "raster/internal/glass.h"
#include "raster/internal/phong.h"
#include "shell/startup.h"

namespace {

constexpr int areaWidth = 1520, areaHeight = 980;
constexpr uint32_t farDepthBits = 0x45BB80CD;  // 6000.1f

// A latitude-longitude sphere: 40 segments, 26 stacks, fans at the poles:
// 2 x 40 x 25 = 2000 faces. Radius 450 pixels at the area's centre, seen from
// negative z, so the front half is nearer and faces the viewer.
struct SphereScene {
    std::vector<TriangleVertex> corners;  // three per face, in face order
    std::vector<Vec3> positions;          // the unit sphere, for the mesh
    std::vector<Face> faces;
    PixelLight lights[3] = {
        {{0, 0, -1, 0}, {50, 49, 44, 0}, {30, 41, 30, 0}, {255, 255, 5, 0}},
        {{-0.5f, -0.5f, -1, 0}, {32, 27, 17, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}},
        {{0.5f, 0.5f, -1, 0}, {13, 1, 80, 0}, {7, 3, 17, 0}, {25, 255, 255, 0}},
    };

    SphereScene()
    {
        for (PixelLight& l : lights)
            vec4Normalize(l.direction);
        constexpr int segments = 40, stacks = 26;
        const double pi = 3.14159265358979323846;
        std::vector<TriangleVertex> vertices;
        const auto add = [&](double theta, double phi) {
            const Vec3 n{float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                         float(std::sin(theta) * std::sin(phi))};
            TriangleVertex v;
            v.x = roundToInt16(float(areaWidth / 2) + 450.0f * n.x);
            v.y = roundToInt16(float(areaHeight / 2) + 450.0f * n.y);
            v.floatDepth = 1000.0f + 450.0f * n.z;
            v.normal = n;
            vertices.push_back(v);
            positions.push_back(n);
        };
        add(0, 0);  // top pole
        for (int s = 1; s < stacks; ++s)
            for (int k = 0; k < segments; ++k)
                add(pi * s / stacks, 2 * pi * k / segments);
        add(pi, 0);  // bottom pole
        const auto ring = [&](int s, int k) { return 1 + (s - 1) * segments + (k % segments); };
        const int bottom = int(vertices.size()) - 1;
        const auto face = [&](int a, int b, int c) {
            faces.push_back(Face{uint16_t(a), uint16_t(b), uint16_t(c)});
            corners.push_back(vertices[size_t(a)]);
            corners.push_back(vertices[size_t(b)]);
            corners.push_back(vertices[size_t(c)]);
        };
        for (int k = 0; k < segments; ++k)
            face(0, ring(1, k + 1), ring(1, k));
        for (int s = 1; s < stacks - 1; ++s)
            for (int k = 0; k < segments; ++k) {
                face(ring(s, k), ring(s, k + 1), ring(s + 1, k));
                face(ring(s, k + 1), ring(s + 1, k + 1), ring(s + 1, k));
            }
        for (int k = 0; k < segments; ++k)
            face(bottom, ring(stacks - 1, k), ring(stacks - 1, k + 1));
    }
    size_t faceCount() const { return corners.size() / 3; }
};

struct Area {
    std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(areaWidth) * areaHeight);
    std::vector<int32_t> depth = std::vector<int32_t>(size_t(areaWidth) * areaHeight);

    void clear()
    {
        std::memset(frame.data(), 0, frame.size() * 4);
        fill32(depth.data(), farDepthBits, depth.size());
    }
    RasterTarget quadrant(int k)
    {
        const int ymin = (k / 2) * (areaHeight / 2), xmin = (k % 2) * (areaWidth / 2);
        return RasterTarget{frame.data(), depth.data(),      areaWidth, areaHeight, ymin, ymin + areaHeight / 2,
                            xmin,         xmin + areaWidth / 2};
    }
};

using DrawTriangle = void (*)(const TriangleVertex&, const TriangleVertex&, const TriangleVertex&, const PixelLight*,
                              const RasterTarget&);

void drawQuadrant(const SphereScene& scene, DrawTriangle draw, const RasterTarget& target)
{
    const TriangleVertex* c = scene.corners.data();
    for (size_t f = 0; f < scene.faceCount(); ++f)
        draw(c[3 * f], c[3 * f + 1], c[3 * f + 2], scene.lights, target);
}

const SphereScene& scene()
{
    static const SphereScene s;
    return s;
}

void frameLoop(benchmark::State& state, DrawTriangle draw, bool threaded)
{
    Area area;
    for (auto _ : state) {
        area.clear();
        if (threaded) {
            std::thread workers[4];
            for (int k = 0; k < 4; ++k)
                workers[k] = std::thread([&area, draw, k] { drawQuadrant(scene(), draw, area.quadrant(k)); });
            for (std::thread& t : workers)
                t.join();
        } else {
            for (int k = 0; k < 4; ++k)
                drawQuadrant(scene(), draw, area.quadrant(k));
        }
        benchmark::DoNotOptimize(area.frame.data());
        benchmark::ClobberMemory();
    }
    size_t lit = 0;
    for (uint32_t p : area.frame)
        lit += p != 0;
    state.counters["pixels"] = double(lit);
    state.counters["faces"] = double(scene().faceCount());
}

void Floor(benchmark::State& state)
{
    Area area;
    for (auto _ : state) {
        area.clear();
        benchmark::DoNotOptimize(area.frame.data());
        benchmark::ClobberMemory();
    }
}

// The whole frame for the sphere as the mesh: model, threads (0: all hardware
// threads); motion blur off. The store is left as it was found.
void RenderFrame(benchmark::State& state)
{
    if (!screen.frameBuffer && !initScreen(1920, 1080)) {
        state.SkipWithError("no screen buffers");
        return;
    }
    const std::vector<Vec3> oldVertices(mesh.vertices, mesh.vertices + mesh.vertexCount);
    const std::vector<Face> oldFaces(mesh.faces, mesh.faces + mesh.faceCount);
    const auto load = [](const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
        ensureStoreCapacity(uint16_t(vertices.size()), uint16_t(faces.size()));
        mesh.vertexCount = uint32_t(vertices.size());
        mesh.faceCount = uint32_t(faces.size());
        std::copy(vertices.begin(), vertices.end(), mesh.vertices);
        std::copy(faces.begin(), faces.end(), mesh.faces);
        refreshDerived();
    };
    resetButtons();
    initView();
    resetLights();
    load(scene().positions, scene().faces);
    buildLightsAndMaps();
    buttonTable[btnDrawModel].state = uint8_t(state.range(0));
    buttonTable[btnMotionBlur].state = 1;  // "off "
    setRenderThreadCount(int(state.range(1)));
    rotation = RotationState{};
    for (auto _ : state) {
        renderFrame(frameSettings());
        rotation.angleY = (rotation.angleY + 1) & 255;
        benchmark::ClobberMemory();
    }
    setRenderThreadCount(0);
    resetButtons();
    if (!oldVertices.empty())
        load(oldVertices, oldFaces);
}

void Phong(benchmark::State& state) { frameLoop(state, DrawPhongTriangle, state.range(0) == 4); }
void PhongScalar(benchmark::State& state) { frameLoop(state, DrawPhongTriangleScalar, state.range(0) == 4); }
void Glass(benchmark::State& state) { frameLoop(state, DrawGlassTriangle, state.range(0) == 4); }
void GlassScalar(benchmark::State& state) { frameLoop(state, DrawGlassTriangleScalar, state.range(0) == 4); }

}  // namespace

BENCHMARK(Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(Phong)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PhongScalar)->ArgName("threads")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Glass)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderFrame)->ArgNames({"model", "threads"})->ArgsProduct({{15, 17}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GlassScalar)->ArgName("threads")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
