// Opening a large mesh file: a 1,000,000-face torus (1000 x 500 corners) as a
// binary STL file (50 MB, every corner written once per face) and as a binary
// PLY file (19 MB, shared corners), both written here once. Each iteration
// times our open, from the start of reading the file to the mesh ready to draw
// (reader, store and refreshDerived: normals, texture coordinates, edges), then
// the library's own import of the same file in this process twice: with the
// same post-processing steps we ask of it (components removed, triangulated),
// and with its own join of identical vertices added, its way to the shared
// mesh we build. The counters give both times and ours over each.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "sources/file_dialogs.h"
#include "sources/reader_scene.h"

namespace {
constexpr int around = 1000, across = 500;  // corners of the torus: 2 x 1000 x 500 triangles

struct Torus {
    std::vector<float> xyz;
    std::vector<uint32_t> corners;  // three per triangle
};

const Torus& torus()
{
    static const Torus t = [] {
        Torus m;
        for (int i = 0; i < around; ++i)
            for (int j = 0; j < across; ++j) {
                const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / across;
                m.xyz.push_back(float((3 + std::cos(v)) * std::cos(u)));
                m.xyz.push_back(float((3 + std::cos(v)) * std::sin(u)));
                m.xyz.push_back(float(std::sin(v)));
            }
        const auto at = [](int i, int j) { return uint32_t((i % around) * across + j % across); };
        for (int i = 0; i < around; ++i)
            for (int j = 0; j < across; ++j) {
                for (uint32_t k : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                    m.corners.push_back(k);
            }
        return m;
    }();
    return t;
}

void put32(std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

std::string folder()
{
    static const std::string f = [] {
        const std::filesystem::path p = std::filesystem::temp_directory_path() / "quenmara_bench_open";
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return f;
}

const std::string& stlFile()
{
    static const std::string path = [] {
        const Torus& t = torus();
        std::string b(80, ' ');
        put32(b, uint32_t(t.corners.size() / 3));
        for (size_t f = 0; f < t.corners.size(); f += 3) {
            b.append(12, '\0');  // the normal: many writers leave it zero
            for (int k = 0; k < 3; ++k)
                b.append(reinterpret_cast<const char*>(&t.xyz[3 * size_t(t.corners[f + size_t(k)])]), 12);
            b.append(2, '\0');
        }
        const std::string p = folder() + "/torus.stl";
        std::ofstream(p, std::ios::binary) << b;
        return p;
    }();
    return path;
}

const std::string& plyFile()
{
    static const std::string path = [] {
        const Torus& t = torus();
        std::string b = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(t.xyz.size() / 3) +
                        "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                        std::to_string(t.corners.size() / 3) +
                        "\nproperty list uchar int vertex_indices\nend_header\n";
        b.append(reinterpret_cast<const char*>(t.xyz.data()), t.xyz.size() * 4);
        for (size_t f = 0; f < t.corners.size(); f += 3) {
            b.push_back(3);
            b.append(reinterpret_cast<const char*>(&t.corners[f]), 12);
        }
        const std::string p = folder() + "/torus.ply";
        std::ofstream(p, std::ios::binary) << b;
        return p;
    }();
    return path;
}

double seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_OpenMesh(benchmark::State& state, const std::string& (*file)(), const char* extension)
{
    const std::string& path = file();
    const ScenePostProcessing steps = scenePostProcessing(extension);
    double ours = 0, library = 0, libraryJoined = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::string why;
        if (!readObjectFile(path, why) || !loadObjectFile(why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        refreshDerived();
        const double o = seconds(start);
        state.SetIterationTime(o);
        ours += o;
        if (mesh.faceCount != 2u * around * across || mesh.vertexCount != uint32_t(around * across)) {
            state.SkipWithError("wrong counts");
            return;
        }

        for (const bool join : {false, true}) {
            start = std::chrono::steady_clock::now();
            Assimp::Importer importer;
            importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, steps.removedComponents);
            importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
            const aiScene* scene =
                importer.ReadFile(path, steps.flags | (join ? unsigned(aiProcess_JoinIdenticalVertices) : 0u));
            benchmark::DoNotOptimize(scene);
            (join ? libraryJoined : library) += seconds(start);
            if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != 2u * around * across ||
                (join && scene->mMeshes[0]->mNumVertices != uint32_t(around * across))) {
                state.SkipWithError("the library's import differs");
                return;
            }
        }
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["library_ms"] = 1000 * library / n;
    state.counters["joined_ms"] = 1000 * libraryJoined / n;
    state.counters["xLibrary"] = ours / library;
    state.counters["xJoined"] = ours / libraryJoined;
}

BENCHMARK_CAPTURE(BM_OpenMesh, stl_binary, stlFile, "stl")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_OpenMesh, ply_binary, plyFile, "ply")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
