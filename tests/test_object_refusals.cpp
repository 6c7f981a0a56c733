// Refused object files say why: every reason a user meets, each made by a
// fixture and read off the tool's "message:" lines, the box's text on stderr;
// a refused start-up object ends the program with status 3 before any window
// opens; and the other formats open from the command line and by a drop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "sources/file_dialogs.h"
#include "support/scene_files.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {
using support::quoted;
using support::ToolRun;

struct Refusal {
    const char* name;  // written into the test's folder, unless missing
    std::string bytes;
    std::string why;
};

// A 3DS file of 1237 bytes: the main chunk's header, a chunk of 1228 bytes the
// reader passes over, then 3 bytes where a 6-byte chunk header should be.
std::string le32(uint32_t v)
{
    std::string b;
    for (int i = 0; i < 4; ++i)
        b.push_back(char(v >> (8 * i)));
    return b;
}

std::string chunkPastTheEnd()
{
    std::string b = "MM" + le32(1237) + std::string("\x00\xB0", 2) + le32(1228);
    b.resize(6 + 1228, '\0');
    return b + std::string("\x00\x40\x20", 3);
}

// Thirteen vertex lines, the last without its Z.
std::string vertexWithoutZ()
{
    std::string s = "Named object: \"Box\"\r\nTri-mesh, Vertices: 13     Faces: 1\r\nVertex list:\r\n";
    for (int i = 0; i < 12; ++i)
        s += "Vertex " + std::to_string(i) + ":  X:1     Y:2     Z:3\r\n";
    return s + "Vertex 12:  X:1     Y:2\r\n";
}

std::vector<Refusal> refusals()
{
    return {
        {"missing.obj", "", "file not found"},
        {"folder.stl", "", "is a folder"},
        {"empty.obj", "", "empty file"},
        {"points.xyz", "1 2 3\n4 5 6\n", "format not recognised (.xyz)"},
        {"huge.asc", "Tri-mesh, Vertices: 3     Faces: 70000000\r\n", "has 70,000,000 faces, at most 16,777,215"},
        {"chunk.3ds", chunkPastTheEnd(), "damaged 3DS file: chunk at byte 1234 runs past the end"},
        {"noz.asc", vertexWithoutZ(), "vertex 12 has no Z coordinate"},
        {"cloud.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "end_header\n0 0 0\n1 0 0\n0 1 0\n",
         "no triangle faces (a point cloud?)"},
        // The library's own words, after the format's name.
        {"noscene.gltf", "{\"asset\":{\"version\":\"2.0\"}}", "cannot read this glTF file: GLTF: No scene"},
    };
}

fs::path writeRefusal(const fs::path& folder, const Refusal& r)
{
    const fs::path path = folder / r.name;
    if (std::string(r.name) == "folder.stl")
        fs::create_directory(path);
    else if (std::string(r.name) != "missing.obj")
        std::ofstream(path, std::ios::binary) << r.bytes;
    return path;
}

ToolRun runTool(const fs::path& folder, const std::string& args)
{
    std::ofstream(folder / "script") << "stats\n";
    return support::runCommand(quoted(QUENMARA_HEADLESS) + " --display 640x480 --script " +
                                   quoted((folder / "script").string()) + " " + args,
                               (folder / "out").string(), (folder / "err").string());
}

class RefusalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = support::freshTestFolder("quenmara_refusals_");
        headless::setDisplaySize(640, 480);
        headless::setPumpHook(nullptr);
        headless::setDialogAnswerSource(nullptr);
        headless::clearMessageBoxes();
    }
    void TearDown() override
    {
        headless::clearMessageBoxes();
        fs::remove_all(folder);
    }
    fs::path folder;
};
}  // namespace

TEST_F(RefusalTest, EveryReasonIsShownBelowTheMessage)
{
    for (const Refusal& r : refusals()) {
        const fs::path path = writeRefusal(folder, r);
        const ToolRun run = runTool(folder, quoted(path.string()));
        EXPECT_EQ(run.status, 3) << r.name;
        EXPECT_EQ(run.out, "") << r.name;
        EXPECT_EQ(run.err, "message: Not an 3d object file or read error.\nmessage: " + path.string() + ": " + r.why +
                               "\n")
            << r.name;
    }
}

TEST_F(RefusalTest, ARefusedStartupObjectOpensNoWindow)
{
    const Refusal r = refusals()[4];  // huge.asc
    const fs::path path = writeRefusal(folder, r);
    const int opened = headless::windowsOpened();
    StartupOptions options;
    options.objectFile = path.string();
    int exitCode = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(startup(options, exitCode));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(headless::windowsOpened(), opened);
    EXPECT_EQ(headless::messageBoxes(),
              std::vector<std::string>{"Not an 3d object file or read error.\n" + path.string() + ": " + r.why});

    // A good one opens the window once.
    options.objectFile = std::string(QUENMARA_SOURCE_DIR) + "/samples/tetrahedron.asc";
    ASSERT_TRUE(startup(options, exitCode));
    EXPECT_EQ(headless::windowsOpened(), opened + 1);
    shutdown();
}

TEST_F(RefusalTest, OtherFormatsOpenFromTheCommandLineAndByADrop)
{
    const support::SceneFile stl = support::stlBinaryPyramid(), dae = support::colladaScene();
    for (const support::SceneFile& f : {stl, dae})
        std::ofstream(folder / f.name, std::ios::binary) << f.bytes;
    const ToolRun run = runTool(folder, quoted((folder / stl.name).string()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("object 0 vertices 5 faces 6 edges 9"), std::string::npos) << run.out;

    StartupOptions options;
    options.objectFile = (folder / stl.name).string();
    int exitCode = 0;
    ASSERT_TRUE(startup(options, exitCode));
    platform::Message drop;
    drop.type = platform::MessageType::DropFile;
    drop.path = (folder / dae.name).string();
    platform::postMessage(drop);
    ASSERT_TRUE(runPass(exitCode));
    EXPECT_EQ(mesh.vertexCount, 10);
    EXPECT_EQ(mesh.faceCount, 12);
    EXPECT_EQ(objectFile.sceneExtension, "dae");
    EXPECT_TRUE(headless::messageBoxes().empty());
    shutdown();
}

#ifdef QUENMARA_PROGRAM
TEST_F(RefusalTest, TheRealProgramEndsWithStatusThreeAndTheReason)
{
    // Without a display the box cannot be shown; its text is on stderr all the same.
    const fs::path path = folder / "missing.obj";
    const ToolRun run = support::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + quoted(QUENMARA_PROGRAM) + " " +
                                                quoted(path.string()),
                                            (folder / "out").string(), (folder / "err").string());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("message: Not an 3d object file or read error.\nmessage: " + path.string() +
                                ": file not found\n",
                            0),
              0u)
        << run.err;
}
#endif
