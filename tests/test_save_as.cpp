// Save As through the running program: a model in millimetres far from the
// origin, loaded, one vertex dragged and every face subdivided, saved in each
// format and read back by our readers and by the library, against the model
// positions worked out here from the file, the drag and the midpoints; the
// replace question, refusals and failures that leave every file as it was; and
// the program's title, status lines and script through the headless tool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "core/view.h"
#include "mesh/mesh_store.h"
#include "mesh/model.h"
#include "panel/buttons.h"
#include "pipeline/rotation.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/feedback.h"
#include "shell/main_loop.h"
#include "shell/save_as.h"
#include "sources/file_dialogs.h"
#include "sources/save_model.h"
#include "sources/writer_scene.h"
#include "support/files.h"
#include "support/program.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {
using Point = std::array<double, 3>;

// A pyramid on a 400 x 300 mm base, 250 mm high, its base corner at
// (1000, -400, 30): the model's own millimetres, all whole numbers.
const std::vector<Point> pyramid = {
    {1000, -400, 30}, {1400, -400, 30}, {1400, -100, 30}, {1000, -100, 30}, {1200, -250, 280},
};
const std::vector<Face> pyramidFaces = {{0, 2, 1}, {0, 3, 2}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
constexpr uint32_t apex = 4;
constexpr double largestHalfExtent = 200;  // of x: 1000 .. 1400
// Everything is within a few float steps of its place at 1400 mm.
constexpr double tolerance = 1e-3;

std::string pyramidAsc()
{
    std::string t = "Named Object: \"Pyramid\"\r\nTri-mesh, Vertices: 5 Faces: 6\r\nVertex list:\r\n";
    for (size_t i = 0; i < pyramid.size(); ++i)
        t += "Vertex " + std::to_string(i) + ": X: " + std::to_string(pyramid[i][0]) + " Y: " +
             std::to_string(pyramid[i][1]) + " Z: " + std::to_string(pyramid[i][2]) + "\r\n";
    t += "Face list:\r\n";
    for (size_t i = 0; i < pyramidFaces.size(); ++i)
        t += "Face " + std::to_string(i) + ": A: " + std::to_string(pyramidFaces[i].a) + " B: " +
             std::to_string(pyramidFaces[i].b) + " C: " + std::to_string(pyramidFaces[i].c) + " AB:1 BC:1 CA:1\r\n";
    return t;
}

double distance(const Point& a, const Point& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The nearest of points to p, and how far it is.
size_t nearest(const std::vector<Point>& points, const Point& p, double& howFar)
{
    size_t best = 0;
    howFar = INFINITY;
    for (size_t i = 0; i < points.size(); ++i) {
        if (const double d = distance(points[i], p); d < howFar) {
            howFar = d;
            best = i;
        }
    }
    return best;
}

// Every point of a within tolerance of one of b and the other way round.
void expectSamePoints(const std::vector<Point>& got, const std::vector<Point>& want, const std::string& what)
{
    double far = 0;
    for (const Point& p : got) {
        nearest(want, p, far);
        EXPECT_LT(far, tolerance) << what << ": " << p[0] << " " << p[1] << " " << p[2] << " is no expected vertex";
    }
    for (const Point& p : want) {
        nearest(got, p, far);
        EXPECT_LT(far, tolerance) << what << ": " << p[0] << " " << p[1] << " " << p[2] << " is missing";
    }
}

// The program on the pyramid, in a folder of its own.
class SaveAsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = support::freshTestFolder("quenmara_save_");
        std::ofstream(folder / "pyramid.asc", std::ios::binary) << pyramidAsc();
        int exitCode = 0;
        ASSERT_TRUE(support::startProgram(1200, 800, (folder / "pyramid.asc").string(), exitCode)) << exitCode;
        support::answerDialogsFrom(answers);
        headless::clearMessageBoxes();
        passes(2);
    }
    void TearDown() override
    {
        support::stopProgram();
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }

    static void passes(int n) { support::runPasses(n); }
    static void post(platform::MessageType type, int x, int y)
    {
        support::postPointer(type, x, y);
        passes(1);
    }
    // S with the chooser's answer, then the keys the replace question takes.
    void saveAs(const fs::path& path, std::vector<uint16_t> keys = {})
    {
        answers.push_back(path.string());
        support::postKey('S');
        for (uint16_t k : keys)
            support::postKey(k);
        passes(1);
        EXPECT_FALSE(platform::peekMessage()) << "a key was left over";
        platform::clearMessages();
    }

    fs::path folder;
    std::vector<std::string> answers;
};

// Drags the apex ten pixels to the right with "edit mesh." on "vert", then
// subdivides every face; returns the positions the model should now have.
std::vector<Point> editThePyramid(void (*passesOf)(int))
{
    support::postKey('V');  // "edit mesh." on "vert": the rotation stops
    passesOf(1);
    rotation.angleY = 20;
    rotation.angleX = 45;
    rotation.angleZ = 7;
    view.zoom = 150;
    passesOf(1);
    const int mx = int(std::nearbyint(mesh.viewVertices[apex].x));
    const int my = int(std::nearbyint(mesh.viewVertices[apex].y));
    // The press picks at (x - 1, y - 30); the drag and release are at (x, y - 30).
    for (const auto& [type, x] : {std::pair{platform::MessageType::LeftDown, mx + 1},
                                  std::pair{platform::MessageType::MouseMove, mx + 10},
                                  std::pair{platform::MessageType::LeftUp, mx + 10}}) {
        platform::Message m;
        m.type = type;
        m.x = int16_t(x);
        m.y = int16_t(my + 30);
        platform::postMessage(m);
        passesOf(1);
    }
    // Ten pixels at zoom 150 are 10 / 150 of the half extent, along the
    // rotation's first column.
    const Mat3 r = rotationFromAngles(20, 45, 7);
    const double step = 10.0 / 150.0 * largestHalfExtent;
    std::vector<Point> corners = pyramid;
    corners[apex][0] += step * r.m[0];
    corners[apex][1] += step * r.m[3];
    corners[apex][2] += step * r.m[6];

    support::postKey('T');  // "do triang." over the whole view
    passesOf(1);
    std::vector<Point> expected = corners;
    std::map<std::pair<uint32_t, uint32_t>, bool> edges;
    for (const Face& f : pyramidFaces)
        for (const auto& [a, b] : {std::pair{f.a, f.b}, std::pair{f.b, f.c}, std::pair{f.c, f.a}})
            edges[{std::min(a, b), std::max(a, b)}] = true;
    for (const auto& [edge, unused] : edges) {
        const Point &a = corners[edge.first], &b = corners[edge.second];
        expected.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
    }
    return expected;
}

// Where the mesh's own numbering of vertices shows in a reading: the library
// hands over a PLY, glTF or OFF file's vertices in its order, our own readers
// a 3DS or ASC file's; an OBJ or STL file, and our scene reader, number them
// otherwise.
enum class Numbering { Neither, Library, Ours };
struct Saved {
    const char* name;
    bool libraryReads;  // assimp reads it back (not ASC)
    Numbering kept;
    bool texCoords;     // the file holds the mapping
};
const Saved savedFiles[] = {
    {"model.obj", true, Numbering::Neither, true}, {"model.stl", true, Numbering::Neither, false},
    {"model.ply", true, Numbering::Library, true}, {"model.glb", true, Numbering::Library, true},
    {"model.off", true, Numbering::Library, false}, {"model.3ds", true, Numbering::Ours, true},
    {"model.asc", false, Numbering::Ours, false},
};

// A reading's vertices and faces against the mesh's, index for index.
void expectSameNumbering(const std::vector<Point>& positions, const std::vector<std::array<uint32_t, 3>>& read,
                         const std::vector<Point>& reference, const std::vector<Face>& faces)
{
    ASSERT_EQ(positions.size(), reference.size());
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_LT(distance(positions[i], reference[i]), tolerance) << "vertex " << i;
    ASSERT_EQ(read.size(), faces.size());
    for (size_t f = 0; f < faces.size(); ++f)
        EXPECT_EQ(read[f], (std::array<uint32_t, 3>{faces[f].a, faces[f].b, faces[f].c})) << "face " << f;
}

struct LibraryMesh {
    std::vector<Point> positions;
    std::vector<std::array<double, 2>> texCoords;
    std::vector<std::array<uint32_t, 3>> faces;
};

bool readWithLibrary(const fs::path& path, LibraryMesh& out)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path.string(), aiProcess_Triangulate);
    if (!scene)
        return false;
    for (unsigned k = 0; k < scene->mNumMeshes; ++k) {
        const aiMesh& m = *scene->mMeshes[k];
        const uint32_t base = uint32_t(out.positions.size());
        for (unsigned v = 0; v < m.mNumVertices; ++v) {
            out.positions.push_back({m.mVertices[v].x, m.mVertices[v].y, m.mVertices[v].z});
            if (m.HasTextureCoords(0))
                out.texCoords.push_back({m.mTextureCoords[0][v].x, m.mTextureCoords[0][v].y});
        }
        for (unsigned f = 0; f < m.mNumFaces; ++f)
            if (m.mFaces[f].mNumIndices == 3)
                out.faces.push_back({base + m.mFaces[f].mIndices[0], base + m.mFaces[f].mIndices[1],
                                     base + m.mFaces[f].mIndices[2]});
    }
    return true;
}

// A triangle's corners from its first corner of least position, so that two
// descriptions of one face with the same winding compare equal.
std::array<Point, 3> canonical(const Point& a, const Point& b, const Point& c)
{
    std::array<Point, 3> t = {a, b, c};
    const auto less = [](const Point& p, const Point& q) {
        for (int k = 0; k < 3; ++k)
            if (std::fabs(p[k] - q[k]) > tolerance)
                return p[k] < q[k];
        return false;
    };
    size_t first = 0;
    for (size_t i = 1; i < 3; ++i)
        if (less(t[i], t[first]))
            first = i;
    return {t[first], t[(first + 1) % 3], t[(first + 2) % 3]};
}

bool sameTriangle(const std::array<Point, 3>& a, const std::array<Point, 3>& b)
{
    for (size_t i = 0; i < 3; ++i)
        if (distance(a[i], b[i]) > tolerance)
            return false;
    return true;
}
}  // namespace

TEST_F(SaveAsTest, EachFormatHoldsTheEditedModelInItsOwnMillimetres)
{
    const std::vector<Point> expected = editThePyramid(passes);
    ASSERT_EQ(mesh.faceCount, 4 * pyramidFaces.size()) << "every face subdivided";
    ASSERT_EQ(mesh.vertexCount, expected.size());
    EXPECT_TRUE(currentModel.modified);
    EXPECT_EQ(headless::windowTitle(), "Quenmara - *pyramid.asc");

    // The stored mesh is the expected model centred on its box and scaled by
    // its largest half extent (what every refresh does): the reference for
    // each stored vertex and so for every face, in the mesh's own order.
    Point lo = expected[0], hi = expected[0];
    for (const Point& p : expected)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    const double half = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) / 2;
    std::vector<Point> reference(mesh.vertexCount);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const Vec3 s = mesh.vertices[i];
        reference[i] = {s.x * half + (lo[0] + hi[0]) / 2, s.y * half + (lo[1] + hi[1]) / 2,
                        s.z * half + (lo[2] + hi[2]) / 2};
    }
    expectSamePoints(reference, expected, "the stored mesh");
    const std::vector<Face> faces(mesh.faces, mesh.faces + mesh.faceCount);
    std::vector<std::array<double, 2>> mapping(mesh.vertexCount);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i)
        mapping[i] = {mesh.texCoords[i].u / 512.0, 1 - mesh.texCoords[i].v / 512.0};
    std::vector<std::array<Point, 3>> triangles;
    for (const Face& f : faces)
        triangles.push_back(canonical(reference[f.a], reference[f.b], reference[f.c]));

    for (const Saved& s : savedFiles) {
        saveAs(folder / s.name);
        ASSERT_TRUE(fs::is_regular_file(folder / s.name)) << s.name;
        EXPECT_EQ(currentModel.name, s.name);
        EXPECT_FALSE(currentModel.modified) << s.name;
        passes(1);
        EXPECT_EQ(headless::windowTitle(), "Quenmara - " + std::string(s.name));
    }
    EXPECT_TRUE(headless::messageBoxes().empty());

    for (const Saved& s : savedFiles) {
        SCOPED_TRACE(s.name);
        if (s.libraryReads) {
            LibraryMesh read;
            ASSERT_TRUE(readWithLibrary(folder / s.name, read));
            expectSamePoints(read.positions, expected, "the library's reading");
            ASSERT_EQ(read.faces.size(), faces.size());
            for (size_t f = 0; f < faces.size(); ++f) {
                const auto& c = read.faces[f];
                EXPECT_TRUE(sameTriangle(
                    canonical(read.positions[c[0]], read.positions[c[1]], read.positions[c[2]]), triangles[f]))
                    << "face " << f << " in its order and winding";
            }
            if (s.kept == Numbering::Library)
                expectSameNumbering(read.positions, read.faces, reference, faces);
            EXPECT_EQ(!read.texCoords.empty(), s.texCoords);
            for (size_t v = 0; v < read.texCoords.size(); ++v) {
                double far = 0;
                const size_t i = nearest(reference, read.positions[v], far);
                EXPECT_NEAR(read.texCoords[v][0], mapping[i][0], 1e-6) << "vertex " << v;
                EXPECT_NEAR(read.texCoords[v][1], mapping[i][1], 1e-6) << "vertex " << v;
            }
        }
        // Our own reader, the file's coordinates before any refresh.
        std::string why;
        ASSERT_TRUE(readObjectFile((folder / s.name).string(), why) && loadObjectFile(why)) << why;
        EXPECT_EQ(mesh.vertexCount, reference.size());
        ASSERT_EQ(mesh.faceCount, faces.size());
        std::vector<Point> ours(mesh.vertexCount);
        for (uint32_t i = 0; i < mesh.vertexCount; ++i)
            ours[i] = {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z};
        expectSamePoints(ours, expected, "our reading");
        std::vector<std::array<uint32_t, 3>> ourFaces;
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face& c = mesh.faces[f];
            EXPECT_TRUE(sameTriangle(canonical(ours[c.a], ours[c.b], ours[c.c]), triangles[f])) << "face " << f;
            ourFaces.push_back({c.a, c.b, c.c});
        }
        if (s.kept == Numbering::Ours)
            expectSameNumbering(ours, ourFaces, reference, faces);
    }
}

TEST_F(SaveAsTest, AnUneditedModelComesBackInItsOwnWholeNumbers)
{
    // The chooser proposes the file's own folder and name.
    EXPECT_EQ(proposedSaveFolder(), fs::canonical(folder).string());
    EXPECT_EQ(proposedSaveName(), "pyramid.asc");
    saveAs(folder / "again.off");
    std::ifstream in(folder / "again.off");
    std::string word;
    in >> word;
    EXPECT_EQ(word, "OFF");
    size_t vertices = 0, faces = 0, edges = 0;
    in >> vertices >> faces >> edges;
    ASSERT_EQ(vertices, pyramid.size());
    for (const Point& p : pyramid) {
        // Exactly the file's numbers, not numbers a float step away.
        double x, y, z;
        in >> x >> y >> z;
        EXPECT_EQ(x, p[0]);
        EXPECT_EQ(y, p[1]);
        EXPECT_EQ(z, p[2]);
    }
}

TEST_F(SaveAsTest, BuiltObjectsProposeTheirNameAsObjInTheCurrentFolder)
{
    support::postKey(platform::VK_F2);  // "cur object" to the heart
    passes(1);
    EXPECT_EQ(currentModel.name, "heart");
    EXPECT_EQ(proposedSaveName(), "heart.obj");
    EXPECT_EQ(proposedSaveFolder(), fs::current_path().string());
    passes(1);
    EXPECT_EQ(headless::windowTitle(), "Quenmara - heart");
}

TEST_F(SaveAsTest, ReplacingAsksFirstAndKeepsTheFileUnlessConfirmed)
{
    struct Case {
        uint16_t key;
        bool replaced;
    };
    const Case cases[] = {{'N', false}, {platform::VK_ESCAPE, false}, {'Y', true}, {platform::VK_RETURN, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const fs::path target = folder / "mine.obj";
        std::ofstream(target) << "mine";
        // Keeping it goes back to the chooser, which the next answer (none: a cancel) closes.
        saveAs(target, {c.key});
        EXPECT_EQ(support::readAll(target) != "mine", c.replaced);
        EXPECT_EQ(currentModel.name, c.replaced ? "mine.obj" : "pyramid.asc");
        EXPECT_EQ(support::namesIn(folder), (std::vector<std::string>{"mine.obj", "pyramid.asc"}));
        markModelSaved("pyramid.asc", (folder / "pyramid.asc").string());
    }
    EXPECT_TRUE(headless::messageBoxes().empty());
}

TEST_F(SaveAsTest, RefusalsAndFailuresLeaveEveryFileAndSayWhy)
{
    markModelModified();
    const std::string mine = "mine, not to be lost";
    const fs::path kept = folder / "kept.obj";
    std::ofstream(kept) << mine;
    struct Case {
        const char* what;
        std::string target;
        std::vector<uint16_t> keys;
        std::string message;  // what the box says after "Cannot save NAME"
    };
    const std::string where = " in " + fs::canonical(folder).string() + ":\n";
    const std::vector<Case> cases = {
        {"an extension we do not write", "kept.xyz", {},
         "Cannot save kept.xyz: unknown extension .xyz; Quenmara writes .3ds, .asc, .obj, .stl, .ply, .glb and .off"},
        {"no extension", "kept", {}, "Cannot save kept: no extension; Quenmara writes .3ds, .asc, .obj, .stl, .ply, "
                                     ".glb and .off"},
        {"a folder in the way", "box.obj", {}, "Cannot save box.obj" + where + "a folder has that name"},
        {"a file nobody may write", "locked.obj", {'Y'}, "Cannot save locked.obj" + where + "Permission denied"},
        {"a full disk", "kept.obj", {'Y'}, "Cannot save kept.obj" + where + "File too large"},
    };
    fs::create_directory(folder / "box.obj");
    std::ofstream(folder / "box.obj" / "inside") << mine;
    std::ofstream(folder / "locked.obj") << mine;
    fs::permissions(folder / "locked.obj", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::vector<std::string> before = support::namesIn(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::clearMessageBoxes();
        {
            support::FileSizeLimit limit(16);
            ASSERT_TRUE(limit.ok());
            saveAs(folder / c.target, c.keys);
        }
        ASSERT_EQ(headless::messageBoxes().size(), 1u);
        EXPECT_EQ(headless::messageBoxes()[0], c.message);
        EXPECT_EQ(support::namesIn(folder), before) << "nothing new, no temporary file";
        EXPECT_EQ(support::readAll(kept), mine);
        EXPECT_EQ(support::readAll(folder / "locked.obj"), mine);
        EXPECT_EQ(support::readAll(folder / "box.obj" / "inside"), mine);
        EXPECT_TRUE(currentModel.modified) << "nothing was saved";
        EXPECT_EQ(currentModel.name, "pyramid.asc");
    }
    // The program goes on, and a save with room works.
    saveAs(kept, {'Y'});
    EXPECT_NE(support::readAll(kept), mine);
    EXPECT_FALSE(currentModel.modified);
}

// ---- Through the headless tool ----

namespace {
// The tool's working folder, holding the pyramid; its script, output and
// errors are kept beside the folder, not in it.
struct ToolFolder {
    fs::path path, io;
    explicit ToolFolder(const char* what)
        : path(support::freshTestFolder(std::string("quenmara_save_") + what + "_")),
          io(support::freshTestFolder(std::string("quenmara_save_io_") + what + "_"))
    {
        std::ofstream(path / "pyramid.asc", std::ios::binary) << pyramidAsc();
    }
    ~ToolFolder()
    {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(path);
        fs::remove_all(io);
    }
    support::ToolRun run(const std::string& script, const std::string& prefix = "",
                         const std::string& tool = QUENMARA_HEADLESS) const
    {
        std::ofstream(io / "script") << script;
        const std::string command = "cd " + support::quoted(path.string()) + " && " + prefix + support::quoted(tool) +
                                    " --display 640x480 --script " + support::quoted((io / "script").string()) +
                                    " pyramid.asc";
        return support::runCommand(command, (io / "out").string(), (io / "err").string());
    }
};
}  // namespace

TEST(SaveAsTool, StatusLinesForEverySaveAndTheReplaceQuestionByScript)
{
    const ToolFolder f("tool");
    const std::string where = fs::canonical(f.path).string();
    const support::ToolRun r = f.run("frames 2\n"
                                     "key S\nchoose copy.ply\n"
                                     "key CTRL+S\nchoose copy.ply\nkey N\n"  // kept; the chooser asked again: cancel
                                     "key S\nchoose copy.ply\nkey Y\n"
                                     "key F8\n"
                                     "key CTRL+SHIFT+S\nchoose copy.ply\nkey RETURN\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "status: Saved copy.ply in " + where + "\n" +
                         "status: Saved copy.ply in " + where + "\n" +
                         "status: Saved object.asc and object.3ds in " + where + "\n" +
                         "status: Saved copy.ply in " + where + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(SaveAsTool, AFolderNobodyMayWriteInKeepsItsFiles)
{
    const ToolFolder f("readonly");
    std::ofstream(f.path / "copy.obj") << "mine";
    fs::permissions(f.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root writes anywhere: then the tool runs as nobody, from a copy nobody
    // may run wherever the build is.
    const bool root = ::geteuid() == 0;
    const fs::path copy = f.io / "quenmara-headless";
    if (root)
        fs::copy_file(QUENMARA_HEADLESS, copy);
    const support::ToolRun r = f.run("key S\nchoose copy.obj\nkey Y\nkey S\nchoose other.stl\n",
                                     root ? "setpriv --reuid=65534 --regid=65534 --clear-groups -- " : "",
                                     root ? copy.string() : std::string(QUENMARA_HEADLESS));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string where = fs::canonical(f.path).string();
    EXPECT_EQ(r.err, "message: Cannot save copy.obj in " + where + ":\nmessage: Permission denied\n"
                     "message: Cannot save other.stl in " + where + ":\nmessage: Permission denied\n");
    EXPECT_EQ(support::readAll(f.path / "copy.obj"), "mine");
    EXPECT_EQ(support::namesIn(f.path), (std::vector<std::string>{"copy.obj", "pyramid.asc"}));
}

// ---- The exporter in its copy ----

namespace {
const std::vector<Vec3> triangle = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
const std::vector<Face> triangleFace = {{0, 1, 2}};

ExportMesh triangleMesh()
{
    ExportMesh m;
    m.name = "t";
    m.positions = triangle.data();
    m.faces = triangleFace.data();
    m.vertexCount = 3;
    m.faceCount = 1;
    return m;
}
}  // namespace

TEST(SceneExport, BinaryStlCarriesEachFacetsOwnNormal)
{
    ExportMesh m = triangleMesh();
    m.faceCorners = true;
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(exportSceneBytes(m, "stlb", bytes, why)) << why;
    ASSERT_EQ(bytes.size(), 84u + 50u);
    float normal[3];
    std::memcpy(normal, bytes.data() + 84, sizeof normal);
    EXPECT_EQ(normal[0], 0.0f);
    EXPECT_EQ(normal[1], 0.0f);
    EXPECT_EQ(normal[2], 1.0f);
}

TEST(SceneExport, AnExporterThatCrashesOrStallsEndsItsCopyAndSaysHow)
{
    std::vector<uint8_t> bytes;
    std::string why;
    SceneExportLimits crash;
    crash.beforeExport = [] { ::raise(SIGSEGV); };
    EXPECT_FALSE(exportSceneBytes(triangleMesh(), "plyb", bytes, why, crash));
    EXPECT_EQ(why, "the exporter stopped by signal 11 (Segmentation fault) before its answer was complete");
    SceneExportLimits stall;
    stall.seconds = 0.5;
    stall.beforeExport = [] { ::sleep(30); };
    EXPECT_FALSE(exportSceneBytes(triangleMesh(), "plyb", bytes, why, stall));
    EXPECT_EQ(why, "the exporter gave no answer within 0.5 seconds");
    EXPECT_FALSE(exportSceneBytes(triangleMesh(), "no such format", bytes, why));
    EXPECT_EQ(why, "the exporter refused it: Found no exporter to handle this file format: no such format");
    EXPECT_TRUE(bytes.empty());
}
