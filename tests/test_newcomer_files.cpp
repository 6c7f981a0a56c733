// Files at run time: screenshots under the first free quenmara-NNNN.png, never
// over an existing file, and another object by the key O or by a dropped file,
// with good, refused and cancelled choices; both also through the tool.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "panel/buttons.h"
#include "platform/common/font.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/screenshot.h"
#include "shell/startup.h"
#include "sources/file_dialogs.h"
#include "support/png.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {
// Ends in a slash, so tests append a bare file name.
const std::string samples = std::string(QUENMARA_SOURCE_DIR) + "/samples/";

using support::readAll;
using support::readPng;

// The caller owns the folder and removes it when done.
fs::path freshFolder(const char* what) { return support::freshTestFolder(std::string("quenmara_") + what + "_"); }

// ---- Screenshots ----

class ScreenshotTest : public ::testing::Test {
protected:
    // Gives each test an empty folder and the same small picture, so the expected pixels can be
    // written out by hand.
    void SetUp() override
    {
        folder = freshFolder("shots");
        // A 5 x 3 client area: grey, one red and one blue pixel.
        platform::createClientSurface(5, 3);
        // Arguments are x, y, width, height and a 0x00RRGGBB colour. Red at (1, 0) and blue at (4,
        // 2) are not mirror images of each other, so a flipped picture or swapped red and blue
        // would show in the comparison.
        platform::fillClientRect(1, 0, 1, 1, 0x00FF0000);
        platform::fillClientRect(4, 2, 1, 1, 0x000000FF);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(ScreenshotTest, WritesTheClientAreaUnderTheFirstFreeNumber)
{
    std::string name, why;
    ASSERT_TRUE(writeScreenshot(folder.string(), name, why)) << why;
    EXPECT_EQ(name, "quenmara-0001.png");
    // The folder may be given with or without a closing slash. The first call's file is now there,
    // so the number moves on to 0002.
    ASSERT_TRUE(writeScreenshot(folder.string() + "/", name, why)) << why;
    EXPECT_EQ(name, "quenmara-0002.png");

    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(readPng(folder / "quenmara-0001.png", w, h, px));
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 3);
    const uint32_t g = 0x00808080, r = 0x00FF0000, b = 0x000000FF;
    // Row by row from the top, five pixels each; the grey is what the new surface holds where
    // nothing was filled.
    const std::vector<uint32_t> expected = {g, r, g, g, g,  //
                                            g, g, g, g, g,  //
                                            g, g, g, g, b};
    EXPECT_EQ(px, expected);
}

// Taken are 1, 3 and 4. The first call fills the gap at 2; the second finds 1 to 4 taken and gets
// 5. The number is thus the lowest free one, not one past the highest.
TEST_F(ScreenshotTest, SkipsTakenNamesAndNeverOverwritesThem)
{
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // the screenshot code looks at the folder.
    std::ofstream(folder / "quenmara-0001.png") << "mine";
    std::ofstream(folder / "quenmara-0003.png") << "also mine";
    fs::create_directory(folder / "quenmara-0004.png");  // taken by a folder
    std::string name, why;
    ASSERT_TRUE(writeScreenshot(folder.string(), name, why)) << why;
    EXPECT_EQ(name, "quenmara-0002.png");
    ASSERT_TRUE(writeScreenshot(folder.string(), name, why)) << why;
    EXPECT_EQ(name, "quenmara-0005.png");
    // Reading the contents back shows that the files were not just still there but unchanged.
    EXPECT_EQ(readAll(folder / "quenmara-0001.png"), "mine");
    EXPECT_EQ(readAll(folder / "quenmara-0003.png"), "also mine");
    EXPECT_TRUE(fs::is_directory(folder / "quenmara-0004.png"));
}

TEST_F(ScreenshotTest, ADanglingLinkIsNotFollowed)
{
    // A link to a file that does not exist yet: writing through it would
    // create the target; the exclusive create refuses the name instead.
    fs::create_symlink(folder / "target.png", folder / "quenmara-0001.png");
    std::string name, why;
    ASSERT_TRUE(writeScreenshot(folder.string(), name, why)) << why;
    EXPECT_EQ(name, "quenmara-0002.png");
    // Nothing was created through the link. fs::exists follows links, so asking it about
    // quenmara-0001.png would also give false; a check of that kind would take the name for free.
    EXPECT_FALSE(fs::exists(folder / "target.png"));
}

// The missing folder is not created on the way: the test folder stays empty, and the reason names
// the path that failed.
TEST_F(ScreenshotTest, AMissingFolderFailsWithItsReason)
{
    std::string name, why;
    EXPECT_FALSE(writeScreenshot((folder / "nowhere").string(), name, why));
    EXPECT_NE(why.find("nowhere"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_empty(folder));
}

// ---- Another object at run time ----

class OpenObjectTest : public ::testing::Test {
protected:
    // The display, dialog source, message boxes and queue are shared by the whole process, so they
    // are reset before startup. The display size has to be set first too, as panelShows counts on
    // a width of 800. Each test then begins with the sample tetrahedron as its file object.
    void SetUp() override
    {
        folder = freshFolder("objects");
        headless::setDisplaySize(800, 600);
        headless::setPumpHook(nullptr);
        headless::clearMessageBoxes();
        answers.clear();
        // Stands in for the file chooser: true with a path means chosen, false means cancelled.
        // The lambda keeps a pointer to this fixture, so TearDown has to take it out again before
        // the fixture is gone.
        headless::setDialogAnswerSource([this](std::string& path) {
            // With no answer queued the chooser counts as cancelled, so a chooser the test did not
            // expect cannot stall it.
            if (answers.empty())
                return false;
            // Copied, not referenced: pop_front destroys the element.
            const std::string a = answers.front();
            answers.pop_front();
            if (a.empty())
                return false;  // cancel
            path = a;
            return true;
        });
        platform::clearMessages();
        StartupOptions options;
        options.objectFile = samples + "tetrahedron.asc";
        int exitCode = 0;
        ASSERT_TRUE(startup(options, exitCode)) << exitCode;
    }
    void TearDown() override
    {
        shutdown();
        headless::setDialogAnswerSource(nullptr);
        headless::clearMessageBoxes();
        platform::clearMessages();
        fs::remove_all(folder);
    }

    // Runs passes while messages are waiting, then one more with the queue drained, so the tests
    // look at the state and picture after the message was handled. The limit of 10 ends the loop
    // even if handling a message keeps posting new ones.
    static void post(const platform::Message& m)
    {
        platform::postMessage(m);
        int exitCode = 0;
        for (int i = 0; i < 10 && platform::peekMessage(); ++i)
            ASSERT_TRUE(runPass(exitCode));
        ASSERT_TRUE(runPass(exitCode));
    }
    // Takes VK_ codes and, for letters, the capital letter itself, as in key('O').
    static void key(uint16_t k)
    {
        platform::Message m;
        m.type = platform::MessageType::KeyDown;
        m.key = k;
        post(m);
    }
    static void drop(const std::string& path)
    {
        platform::Message m;
        m.type = platform::MessageType::DropFile;
        m.path = path;
        post(m);
    }
    // "cur object" to the given state by its hot key F2.
    static void objectState(int state)
    {
        // Presses the key until the state comes up, going round past the last state if need be:
        // from 2 to 0, for example. The state must be one that the button can reach, or the loop
        // does not end.
        while (stateOf(btnCurrentObject) != state)
            key(platform::VK_F2);
    }
    // The state label of "cur object" as presented at (panel x + 223, 42).
    static bool panelShows(const char* label)
    {
        // The panel is the right-hand 400 pixels of the 800 set in SetUp, so x0 is 400 + 223 =
        // 623.
        const int x0 = 800 - 400 + 130 + 93, y0 = 42;
        const uint32_t* p = platform::clientPixels();
        const int w = platform::clientWidth();
        // Four characters are compared, so a label needs at least four; "hrt " is padded with a
        // space for that reason.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 16; ++r)
                for (int i = 0; i < 8; ++i) {
                    // In the font a cleared bit is ink, and bit 0 is the leftmost of the 8
                    // columns.
                    const bool ink = !(glyphRow(uint8_t(label[c]), r) & (1u << i));
                    // Ink must be pure white and everything else must not be; which other colour
                    // the background has does not matter.
                    if (ink != (p[(y0 + r) * w + x0 + c * 8 + i] == 0x00FFFFFFu))
                        return false;
                }
        return true;
    }

    // A snapshot by value, because the global mesh it is compared with may be overwritten in the
    // meantime.
    struct MeshCopy {
        uint32_t vertices, faces;
        uint32_t edges;
        std::string vertexBytes, faceBytes;
        // Kept for comparing addresses and not read through, since the store it points to may be
        // gone by then.
        const void* store;
    };
    static MeshCopy copyMesh()
    {
        return {mesh.vertexCount,
                mesh.faceCount,
                mesh.edgeCount,
                std::string(reinterpret_cast<const char*>(mesh.vertices), mesh.vertexCount * sizeof(Vec3)),
                std::string(reinterpret_cast<const char*>(mesh.faces), mesh.faceCount * sizeof(Face)),
                mesh.vertices};
    }
    // Counts alone would miss a mesh that was replaced by another of the same size, so the raw
    // bytes are compared as well.
    static void expectSameMesh(const MeshCopy& a, const char* what)
    {
        const MeshCopy b = copyMesh();
        EXPECT_EQ(b.vertices, a.vertices) << what;
        EXPECT_EQ(b.faces, a.faces) << what;
        EXPECT_EQ(b.edges, a.edges) << what;
        // Compared inside EXPECT_TRUE, so a failure does not dump the binary contents.
        EXPECT_TRUE(b.vertexBytes == a.vertexBytes) << what;
        EXPECT_TRUE(b.faceBytes == a.faceBytes) << what;
        // The same address shows that the old store was left in place, not freed and filled again
        // with equal data.
        EXPECT_EQ(b.store, a.store) << what << ": the store was re-created";
    }

    fs::path folder;
    // Used from the front, one for each time the chooser opens.
    std::deque<std::string> answers;  // "" cancels
};

TEST_F(OpenObjectTest, KeyOLoadsTheChosenFileAsTheFileObject)
{
    // Starts away from "file", so the change of "cur object" to state 0 can be seen.
    objectState(2);  // "tetr"
    ASSERT_TRUE(panelShows("tetr"));
    answers.push_back(samples + "heart.asc");
    key('O');
    // An empty queue proves that the chooser was opened and took the answer.
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(mesh.vertexCount, 76);
    EXPECT_EQ(mesh.faceCount, 108);
    EXPECT_EQ(stateOf(btnCurrentObject), 0);
    EXPECT_TRUE(panelShows("file"));
    EXPECT_EQ(objectFile.path, samples + "heart.asc");
    EXPECT_TRUE(headless::messageBoxes().empty());

    // "cur object" on "file" now brings back the heart, not the start-up file.
    objectState(2);
    // The built-in tetrahedron has 4 vertices, and so has the start-up file. The 76 found after
    // returning to "file" can therefore come only from the newly loaded heart.
    EXPECT_EQ(mesh.vertexCount, 4);
    objectState(0);
    EXPECT_EQ(mesh.vertexCount, 76);
    EXPECT_EQ(mesh.faceCount, 108);
}

// Expects the same results as the key O: the mesh replaced, "cur object" moved to "file" and no
// message box. It starts from state 1 and uses the 3DS format, which the test above does not
// cover.
TEST_F(OpenObjectTest, ADroppedFileOpensLikeAChosenOne)
{
    objectState(1);  // "hrt "
    drop(samples + "teapot.3ds");
    EXPECT_EQ(mesh.vertexCount, 2081);
    EXPECT_EQ(mesh.faceCount, 4096);
    EXPECT_EQ(stateOf(btnCurrentObject), 0);
    EXPECT_TRUE(panelShows("file"));
    EXPECT_EQ(objectFile.format, ObjectFormat::Format3ds);
    EXPECT_TRUE(headless::messageBoxes().empty());

    // A drop without a path does nothing.
    const MeshCopy before = copyMesh();
    drop("");
    expectSameMesh(before, "empty drop");
    EXPECT_TRUE(headless::messageBoxes().empty());
}

TEST_F(OpenObjectTest, ARefusedFileKeepsEverythingAndSaysSo)
{
    std::ofstream(folder / "words.asc") << "no mesh in here\n";
    std::ofstream(folder / "empty.3ds");
    // The main chunk claims 100 bytes; the file has 6.
    std::ofstream(folder / "short.3ds", std::ios::binary) << std::string("MM\x64\0\0\0", 6);
    // The sample tetrahedron with a face on vertex 9 of 4.
    std::string tetrahedron = readAll(samples + "tetrahedron.asc");
    const size_t corner = tetrahedron.find("A: 0  B:  1 C: 2");
    // If the sample's wording changes, the test stops here instead of calling replace with a
    // position that is not in the text.
    ASSERT_NE(corner, std::string::npos);
    // Both texts have 16 characters, so only the last vertex number changes, from 2 to 9.
    tetrahedron.replace(corner, 16, "A: 0  B:  1 C: 9");
    std::ofstream(folder / "bad_face.asc") << tetrahedron;
    fs::create_directory(folder / "folder.3ds");
    std::ofstream(folder / "notes.xyz") << "1 2 3\n";
    // Each file name goes with the reason that must end its message. missing.asc is deliberately
    // not created, and folder.3ds has a good extension but is no file.
    const struct {
        const char* name;
        const char* why;
    } refused[] = {
        {"words.asc", "no mesh in the file (no \"Vertices\")"},
        {"empty.3ds", "empty file"},
        {"short.3ds", "damaged 3DS file: its header says 100 bytes, the file has 6 (cut short?)"},
        {"bad_face.asc", "face 0 uses vertex 9, there are only 4"},
        {"folder.3ds", "is a folder"},
        {"missing.asc", "file not found"},
        {"notes.xyz", "format not recognised (.xyz)"},
    };

    // With "tetr" shown, the mesh on screen and the kept file object are two separate things, and
    // a refused file must leave both alone.
    objectState(2);  // "tetr": the tetrahedron on screen, the start-up file kept
    const std::string keptPath = objectFile.path;
    const std::string keptBytes(objectFile.data.begin(), objectFile.data.end());
    for (const auto& [name, why] : refused) {
        headless::clearMessageBoxes();
        const MeshCopy before = copyMesh();
        // Both ways of opening are tried on each file and must behave alike.
        for (bool dropped : {false, true}) {
            const std::string path = (folder / name).string();
            if (dropped) {
                drop(path);
            } else {
                answers.push_back(path);
                key('O');
            }
            const std::string what = std::string(name) + (dropped ? " dropped" : " chosen");
            expectSameMesh(before, what.c_str());
            EXPECT_EQ(stateOf(btnCurrentObject), 2) << what;
            EXPECT_TRUE(panelShows("tetr")) << what;
            EXPECT_EQ(objectFile.path, keptPath) << what;
            EXPECT_TRUE(std::string(objectFile.data.begin(), objectFile.data.end()) == keptBytes) << what;
        }
        const std::string text = "Not an 3d object file or read error.\n" + (folder / name).string() + ": " + why;
        // The list was emptied before this file's two attempts, so it must hold exactly one box
        // for each, with equal text and nothing else.
        EXPECT_EQ(headless::messageBoxes(), std::vector<std::string>(2, text)) << name;
    }
    // The program runs on, and "file" still means the start-up file.
    objectState(0);
    // Going back to "file" builds the mesh from the kept object again, which shows that the
    // refusals did not damage it.
    EXPECT_EQ(mesh.vertexCount, 4);
    EXPECT_EQ(mesh.faceCount, 4);
}

TEST_F(OpenObjectTest, CancelChangesNothing)
{
    objectState(1);  // "hrt "
    const MeshCopy before = copyMesh();
    // The empty string makes the answer source return false, as a cancelled chooser does.
    answers.push_back("");
    key('O');
    EXPECT_TRUE(answers.empty());  // the chooser was asked
    expectSameMesh(before, "cancel");
    EXPECT_EQ(stateOf(btnCurrentObject), 1);
    EXPECT_TRUE(panelShows("hrt "));
    EXPECT_EQ(objectFile.path, samples + "tetrahedron.asc");
    EXPECT_TRUE(headless::messageBoxes().empty());
}

// ---- Both keys through the tool ----

using support::ToolRun;

// The tool run in folder, its script in a file there.
ToolRun runToolIn(const fs::path& folder, const std::string& args, const std::string& script)
{
    // The stream is closed at the end of this statement, so the tool finds a complete script.
    std::ofstream(folder / "script") << script;
    // The tool runs inside folder, so its screenshots land there and bare names in the script,
    // such as words.asc, are found there. args goes to the shell as it is; callers put their own
    // quotes round paths.
    return support::runCommand("cd " + support::quoted(folder.string()) + " && " + support::quoted(QUENMARA_HEADLESS) +
                                   " " + args + " --script script",
                               (folder / "out").string(), (folder / "err").string());
}

// The name 0001 is taken beforehand, so the two presses of P must give 0002 and 0003.
TEST(NewcomerTool, KeyPReportsEachNewNameInTheStatusLine)
{
    const fs::path folder = freshFolder("tool");
    std::ofstream(folder / "quenmara-0001.png") << "keep";
    const ToolRun r = runToolIn(folder, "--display 640x480 '" + samples + "tetrahedron.asc'",
                                "frames 2\nkey P\nframes 1\nkey P\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The status line gives the folder with links resolved, so the expected path has to be
    // resolved as well; a temporary folder can lie behind a link.
    const std::string where = fs::canonical(folder).string();
    // Compares all of stdout, so any further line fails the test.
    EXPECT_EQ(r.out, "status: Saved quenmara-0002.png in " + where + "\nstatus: Saved quenmara-0003.png in " + where +
                         "\n");
    EXPECT_EQ(readAll(folder / "quenmara-0001.png"), "keep");
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(readPng(folder / "quenmara-0003.png", w, h, px));
    EXPECT_EQ(w, 640);
    // The picture has the size of the client area, which is 510 high here although the display is
    // 480.
    EXPECT_EQ(h, 510);
    fs::remove_all(folder);
}

TEST(NewcomerTool, KeyOTakesTheScriptsAnswer)
{
    const fs::path folder = freshFolder("tool");
    std::ofstream(folder / "words.asc") << "no mesh\n";
    // F2 moves to object 1, the teapot then becomes object 0, and the refused words.asc and the
    // cancel must both leave it there. Each answer is given before the key O that uses it.
    const ToolRun r = runToolIn(folder, "--display 640x480 '" + samples + "tetrahedron.asc'",
                                "key F2\nstats\n"
                                "choose " + samples + "teapot.asc\nkey O\nstats\n"
                                "choose words.asc\nkey O\nstats\n"
                                "cancel\nkey O\nstats\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Frame numbers and edge counts are left open; the object, vertices and faces are what the
    // steps are meant to change or keep.
    const std::regex expected(
        "frame [0-9]+ model 17 object 1 vertices 76 faces 108 edges [0-9]+\n"
        "frame [0-9]+ model 17 object 0 vertices 2081 faces 4096 edges [0-9]+\n"
        "frame [0-9]+ model 17 object 0 vertices 2081 faces 4096 edges [0-9]+\n"
        "frame [0-9]+ model 17 object 0 vertices 2081 faces 4096 edges [0-9]+\n");
    // regex_match has to cover the whole output, so there are exactly four lines, one for each
    // stats. The refusal goes to stderr and does not change the exit status.
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.out;
    EXPECT_NE(r.err.find("message: Not an 3d object file or read error.\n"), std::string::npos) << r.err;
    fs::remove_all(folder);
}
}  // namespace
