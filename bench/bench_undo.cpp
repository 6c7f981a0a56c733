// Undo then redo on the million-face sphere: of a vertex drag (the moved
// vertex put back and forth, its texture coordinate projected again), and of
// "do triang." over the whole sphere (1,000,000 faces and 4,000,000 after),
// where either is an exchange of the store's arrays with the step's. One
// iteration is one undo and one redo; the step is recorded once, untimed.
// Then the copy of the store that recording such a step takes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/screen.h"
#include "core/view.h"
#include "mesh/edit.h"
#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "mesh/subdivide.h"
#include "panel/buttons.h"
#include "panel/commands.h"
#include "panel/undo.h"
#include "shell/startup.h"
#include "sphere.h"

namespace {

// The sphere loaded and refreshed, the history empty and able to hold it.
bool prepare(benchmark::State& state)
{
    if (!screen.frameBuffer && !initScreen(1920, 1080)) {
        state.SkipWithError("no screen");
        return false;
    }
    resetProgramState();
    setUndoMemory(defaultUndoMemory);
    static const bench::Sphere sphere = bench::makeSphere();
    bench::loadSphere(sphere);
    refreshDerived();
    // Where a frame at zoom 400 would draw it, without the rotation.
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const Vec3 v = mesh.vertices[i];
        mesh.viewVertices[i] = Vec3{v.x * 400 + float(screen.centreX), v.y * 400 + float(screen.centreY), v.z * 400};
    }
    return true;
}

void undoAndRedo(benchmark::State& state, const char* name)
{
    if (undoStepCount() != 1) {
        state.SkipWithError((std::string(name) + " made no undo step").c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(undoChange());
        benchmark::DoNotOptimize(redoChange());
    }
    state.counters["faces"] = double(mesh.faceCount);
    state.counters["history MiB"] = double(undoHistoryBytes()) / (1 << 20);
}

void BM_UndoRedoDragMillionFaces(benchmark::State& state)
{
    if (!prepare(state))
        return;
    // Vertex k's marker under the press and the release, 25 pixels apart.
    const uint32_t k = mesh.vertexCount / 2;
    const int x = screen.centreX, y = screen.centreY;
    const uint32_t entry = k + 1;
    std::memcpy(screen.pickBuffer + (size_t(y) * screen.renderWidth + size_t(x)) * 4, &entry, 4);
    view.viewMatrix = Mat3{{400, 0, 0, 0, 400, 0, 0, 0, 400}};
    pickMeshElement(editVertices, x, y);
    dragMeshElement(editVertices, x + 25, y);
    mesh.viewVertices[k].x += 25;  // as the frame shows the drag
    commitMeshDrag(editVertices, x, y);
    clearMeshSelection();
    undoAndRedo(state, "the drag");
    clearUndoHistory();
    releaseStore();
}
BENCHMARK(BM_UndoRedoDragMillionFaces)->Unit(benchmark::kMicrosecond);

void BM_UndoRedoSubdivisionMillionFaces(benchmark::State& state)
{
    if (!prepare(state))
        return;
    view.viewRotation = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    workArea = WorkArea{0, 0, 30000, 30000};
    advanceButton(buttonTable[btnDoTriangulate]);
    dispatchCommand();
    undoAndRedo(state, "do triang.");
    clearUndoHistory();
    releaseStore();
}
BENCHMARK(BM_UndoRedoSubdivisionMillionFaces)->Unit(benchmark::kMicrosecond);

// What recording a whole-mesh step adds to an operation: the copy of the store
// taken before it, here of the sphere.
void BM_CopyOfStoreMillionFaces(benchmark::State& state)
{
    if (!prepare(state))
        return;
    for (auto _ : state) {
        Mesh copy = copyOfStore();
        benchmark::DoNotOptimize(copy.vertices);
        releaseArrays(copy);
    }
    state.counters["MiB"] = double(copyBytes()) / (1 << 20);
    releaseStore();
}
BENCHMARK(BM_CopyOfStoreMillionFaces)->Unit(benchmark::kMillisecond);

}  // namespace
