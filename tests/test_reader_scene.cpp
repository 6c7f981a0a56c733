// The other mesh formats: a small file per format loads with its hand-worked
// counts and triangles, a scene's nodes place their meshes, polygons become
// triangles, corners are shared as the file shares them, points and lines are
// left out, a point cloud is refused with its reason, and an importer that
// crashes, stalls or runs out of memory in its copy of the process is refused
// while the mesh stays as it was; and every real file of the corpus opens.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "mesh/mesh_store.h"
#include "sources/file_dialogs.h"
#include "sources/reader_scene.h"
#include "support/files.h"
#include "support/mesh.h"
#include "support/scene_files.h"

namespace fs = std::filesystem;

namespace {
using support::SceneFile;
using Triangle = std::array<float, 9>;

// A triangle's corners from its smallest one on, turning the same way.
Triangle canonical(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Triangle t = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
    Triangle best = t;
    for (int r = 1; r < 3; ++r) {
        Triangle turned;
        for (int k = 0; k < 9; ++k)
            turned[size_t(k)] = t[size_t((k + 3 * r) % 9)];
        best = std::min(best, turned);
    }
    return best;
}

std::vector<Triangle> meshTriangles()
{
    std::vector<Triangle> all;
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        all.push_back(canonical(mesh.vertices[face.a], mesh.vertices[face.b], mesh.vertices[face.c]));
    }
    std::sort(all.begin(), all.end());
    return all;
}

// The pyramid's four sides, moved by (dx, 0, 0) after a scale of s.
std::vector<Triangle> pyramidSides(float dx, float s)
{
    const Vec3 c[5] = {{dx, 0, 0}, {dx + s, 0, 0}, {dx + s, s, 0}, {dx, s, 0}, {dx + 0.5f * s, 0.5f * s, s}};
    return {canonical(c[0], c[1], c[4]), canonical(c[1], c[2], c[4]), canonical(c[2], c[3], c[4]),
            canonical(c[3], c[0], c[4])};
}

// The base's two triangles, wherever the importer cut the quad: flat at z = 0,
// facing down, their areas adding up to the square's.
void expectBase(const std::vector<Triangle>& base, float area, const std::string& what)
{
    ASSERT_EQ(base.size(), 2u) << what;
    float total = 0;
    for (const Triangle& t : base) {
        EXPECT_EQ(t[2], 0.0f) << what;
        EXPECT_EQ(t[5], 0.0f) << what;
        EXPECT_EQ(t[8], 0.0f) << what;
        const float z = (t[3] - t[0]) * (t[7] - t[1]) - (t[4] - t[1]) * (t[6] - t[0]);
        EXPECT_LT(z, 0.0f) << what << ": the base faces down";
        total += -z / 2;
    }
    EXPECT_EQ(total, area) << what;
}

// The mesh holds the pyramid once for every (dx, s) given.
void expectPyramids(const std::vector<std::pair<float, float>>& placements, const std::string& what)
{
    std::vector<Triangle> all = meshTriangles();
    for (const auto& [dx, s] : placements) {
        std::vector<Triangle> base;
        for (const Triangle& side : pyramidSides(dx, s)) {
            const auto found = std::find(all.begin(), all.end(), side);
            ASSERT_NE(found, all.end()) << what << ": a side at dx " << dx << " scale " << s;
            all.erase(found);
        }
        for (auto it = all.begin(); it != all.end();)
            if (it->at(0) >= dx && it->at(0) <= dx + s && it->at(2) == 0 && it->at(5) == 0 && it->at(8) == 0 &&
                base.size() < 2) {
                base.push_back(*it);
                it = all.erase(it);
            } else {
                ++it;
            }
        expectBase(base, s * s, what);
    }
    EXPECT_TRUE(all.empty()) << what << ": " << all.size() << " triangles more";
}

class SceneReaderTest : public support::EmptyStoreTest {
protected:
    void SetUp() override
    {
        EmptyStoreTest::SetUp();
        folder = support::freshTestFolder("quenmara_scene_");
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        EmptyStoreTest::TearDown();
    }

    std::string write(const SceneFile& f)
    {
        std::ofstream(folder / f.name, std::ios::binary) << f.bytes;
        for (const auto& [name, bytes] : f.beside)
            std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / f.name).string();
    }
    // Reads and loads the file; false with the reason in why.
    bool open(const SceneFile& f, std::string& why) { return readObjectFile(write(f), why) && loadObjectFile(why); }

    fs::path folder;
};
}  // namespace

TEST_F(SceneReaderTest, EachFormatLoadsThePyramid)
{
    const struct {
        SceneFile file;
        const char* extension;
    } cases[] = {
        {support::objPyramid(), "obj"},       {support::stlAsciiPyramid(), "stl"}, {support::stlBinaryPyramid(), "stl"},
        {support::plyAsciiPyramid(), "ply"},  {support::plyBinaryPyramid(), "ply"}, {support::offPyramid(), "off"},
    };
    for (const auto& c : cases) {
        std::string why;
        ASSERT_TRUE(open(c.file, why)) << c.file.name << ": " << why;
        EXPECT_EQ(objectFile.format, ObjectFormat::FormatScene) << c.file.name;
        EXPECT_EQ(objectFile.sceneExtension, c.extension) << c.file.name;
        // Five corners, each shared by the faces that meet there; the base's
        // quad (a pair of triangles in STL) cut in two.
        EXPECT_EQ(mesh.vertexCount, 5) << c.file.name;
        EXPECT_EQ(mesh.faceCount, 6) << c.file.name;
        expectPyramids({{0.0f, 1.0f}}, c.file.name);
    }
}

TEST_F(SceneReaderTest, EveryNodePlacesItsMesh)
{
    // One mesh held by two nodes, (10, 0, 0) away and twice the size: two
    // pyramids of their own vertices.
    for (const SceneFile& f : {support::gltfScene(), support::gltfEmbeddedScene(), support::glbScene(),
                               support::colladaScene(), support::fbxScene()}) {
        std::string why;
        ASSERT_TRUE(open(f, why)) << f.name << ": " << why;
        EXPECT_EQ(mesh.vertexCount, 10) << f.name;
        EXPECT_EQ(mesh.faceCount, 12) << f.name;
        expectPyramids({{10.0f, 1.0f}, {0.0f, 2.0f}}, f.name);
    }
}

TEST_F(SceneReaderTest, CornersAreSharedAsTheFileSharesThem)
{
    const struct {
        SceneFile file;
        uint32_t vertices, faces;
    } cases[] = {
        {support::objCube(), 8, 12},   // six quads on eight corners
        {support::objCrease(), 6, 2},  // one edge, a normal on each side
        {support::objSeam(), 4, 2},    // one edge, texture coordinates apart
        {support::plyApartAtOnePosition(), 5, 2},  // the file's own indices
        {support::objTriangleWithPointAndLine(), 3, 1},
    };
    for (const auto& c : cases) {
        std::string why;
        ASSERT_TRUE(open(c.file, why)) << c.file.name << ": " << why;
        EXPECT_EQ(mesh.vertexCount, c.vertices) << c.file.name;
        EXPECT_EQ(mesh.faceCount, c.faces) << c.file.name;
    }
    // What is left of the mixed file is its triangle alone.
    EXPECT_EQ(meshTriangles(), std::vector<Triangle>{canonical({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
}

TEST_F(SceneReaderTest, RefusalsLeaveTheMeshAsItWas)
{
    std::string why;
    ASSERT_TRUE(open(support::objCube(), why)) << why;
    const Vec3* vertices = mesh.vertices;
    const Face* faces = mesh.faces;

    ASSERT_TRUE(readObjectFile(write(support::objPointCloud()), why)) << why;
    EXPECT_FALSE(loadObjectFile(why));
    EXPECT_EQ(why, "no triangle faces (a point cloud?)");

    // The library's own words stay in the reason.
    const SceneFile noScene = {"empty.gltf", "{\"asset\":{\"version\":\"2.0\"}}", {}};
    ASSERT_TRUE(readObjectFile(write(noScene), why)) << why;
    EXPECT_FALSE(loadObjectFile(why));
    EXPECT_EQ(why.rfind("cannot read this glTF file: ", 0), 0u) << why;
    EXPECT_NE(why.find("No scene"), std::string::npos) << why;

    // A binary PLY file cut short, which this library version crashes on (an
    // OFF file short of its faces trips one of its assertions): refused all
    // the same, whatever the library does.
    SceneFile cut = support::plyBinaryPyramid();
    cut.bytes.resize(cut.bytes.size() - 30);
    const SceneFile shortOff = {"short.off", "OFF\n3 1 0\n0 0 0\n", {}};
    for (const SceneFile& f : {cut, shortOff}) {
        ASSERT_TRUE(readObjectFile(write(f), why)) << f.name << ": " << why;
        EXPECT_FALSE(loadObjectFile(why)) << f.name;
        EXPECT_FALSE(why.empty()) << f.name;
    }

    // A glTF file whose buffer file is missing.
    SceneFile lost = support::gltfScene();
    lost.beside.clear();
    fs::remove(folder / "scene.bin");
    ASSERT_TRUE(readObjectFile(write(lost), why)) << why;
    EXPECT_FALSE(loadObjectFile(why));
    EXPECT_EQ(why.rfind("cannot read this glTF file: ", 0), 0u) << why;

    EXPECT_EQ(mesh.vertexCount, 8);
    EXPECT_EQ(mesh.faceCount, 12);
    EXPECT_EQ(mesh.vertices, vertices);
    EXPECT_EQ(mesh.faces, faces);
}

TEST_F(SceneReaderTest, AnImporterThatFailsInItsCopyIsRefused)
{
    std::string why;
    ASSERT_TRUE(open(support::objCube(), why)) << why;
    const Vec3* vertices = mesh.vertices;
    const std::string path = write(support::objPyramid());
    ASSERT_TRUE(readObjectFile(path, why)) << why;

    SceneImportLimits crash;
    crash.beforeImport = [] { ::raise(SIGSEGV); };
    EXPECT_FALSE(loadSceneFile(objectFile.data, path, "obj", why, crash));
    // "stopped by signal 11 (Segmentation fault)"; under a sanitizer, which
    // reports the fault and exits, "ended with status 1".
    EXPECT_TRUE(why.rfind("the importer stopped by signal 11", 0) == 0 ||
                why == "the importer ended with status 1 before its answer was complete")
        << why;

    SceneImportLimits stall;
    stall.seconds = 0.5;
    stall.beforeImport = [] {
        for (;;)
            ::pause();
    };
    EXPECT_FALSE(loadSceneFile(objectFile.data, path, "obj", why, stall));
    EXPECT_EQ(why, "the importer gave no answer within 0.5 seconds");

    // 4 GiB asked of a copy allowed 256 MiB more than it has.
    SceneImportLimits greedy;
    greedy.memoryBudget = uint64_t(256) << 20;
    greedy.beforeImport = [] {
        std::vector<char> huge(size_t(4) << 30, 1);
        volatile char last = huge.back();  // the vector is used, so it is made
        (void)last;
    };
    EXPECT_FALSE(loadSceneFile(objectFile.data, path, "obj", why, greedy));
    EXPECT_EQ(why.rfind("the importer ", 0), 0u) << why;
    EXPECT_NE(why.find("before its answer was complete"), std::string::npos) << why;

    EXPECT_EQ(mesh.vertexCount, 8);
    EXPECT_EQ(mesh.vertices, vertices);
    // The same file, left alone, loads.
    EXPECT_TRUE(loadObjectFile(why)) << why;
    EXPECT_EQ(mesh.vertexCount, 5);
}

TEST_F(SceneReaderTest, TheFileStateReloadsFromTheBytesRead)
{
    // The file on disk changes after it was read: "file" brings back what was read.
    std::string why;
    const std::string path = write(support::stlBinaryPyramid());
    ASSERT_TRUE(readObjectFile(path, why)) << why;
    std::ofstream(path, std::ios::binary) << support::objCube().bytes;
    ASSERT_TRUE(loadObjectFile(why)) << why;
    EXPECT_EQ(mesh.faceCount, 6);
}

// ---- Real files nobody here wrote ----

TEST_F(SceneReaderTest, EveryRealFileOpensWithItsOwnReader)
{
    const fs::path corpus = QUENMARA_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int opened = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string path = entry.path().string(), name = entry.path().filename().string();
        std::string why;
        ASSERT_TRUE(readObjectFile(path, why) && loadObjectFile(why)) << name << ": " << why;
        EXPECT_GT(mesh.faceCount, 0u) << name;
        ++opened;
        // 3DS and ASC stay with our readers, the file without an extension
        // told by its first bytes; the library's own 3DS reader, as a
        // reference, finds as many faces.
        const std::string extension = extensionOf(name);
        if (extension == "asc") {
            EXPECT_EQ(objectFile.format, ObjectFormat::FormatAsc) << name;
            continue;
        }
        if (extension != "3ds" && !extension.empty()) {
            EXPECT_EQ(objectFile.format, ObjectFormat::FormatScene) << name;
            continue;
        }
        EXPECT_EQ(objectFile.format, ObjectFormat::Format3ds) << name;
        Assimp::Importer reference;
        const aiScene* scene = reference.ReadFile(path, 0);
        ASSERT_NE(scene, nullptr) << name << ": " << reference.GetErrorString();
        uint64_t faces = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            faces += scene->mMeshes[m]->mNumFaces;
        EXPECT_EQ(mesh.faceCount, faces) << name;
    }
    EXPECT_GE(opened, 20);
}
