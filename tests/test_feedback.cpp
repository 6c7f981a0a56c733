// What the window tells: the status line (its text on stdout, three seconds at
// the foot of the render area, then gone) and the title with the object's
// name and the mark of changes not yet saved, as each command sets or clears it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/screen.h"
#include "core/status.h"
#include "mesh/mesh_store.h"
#include "mesh/model.h"
#include "panel/buttons.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/feedback.h"
#include "shell/main_loop.h"
#include "support/files.h"
#include "support/program.h"

namespace fs = std::filesystem;

namespace {
const std::string samples = std::string(QUENMARA_SOURCE_DIR) + "/samples/";

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        folder = support::freshTestFolder("quenmara_feedback_");
        fs::current_path(folder);
        int exitCode = 0;
        ASSERT_TRUE(support::startProgram(640, 480, samples + "heart.3ds", exitCode)) << exitCode;
        passes(1);
    }
    void TearDown() override
    {
        support::stopProgram();
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    static void passes(int n) { support::runPasses(n); }
    static void key(uint16_t k)
    {
        support::postKey(k);
        passes(1);
    }
    // White ink in the rows where the status line stands, left part of the view.
    static int statusInk()
    {
        const int top = titleHeight + screen.renderHeight - 26, bottom = titleHeight + screen.renderHeight - 10;
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 10; x < 200; ++x)
                ink += platform::clientPixels()[size_t(y) * platform::clientWidth() + size_t(x)] == 0x00FFFFFFu;
        return ink;
    }
    fs::path previous, folder;
};
}  // namespace

TEST(StatusLine, PrintedAtOnceAndShownForThreeSeconds)
{
    ::testing::internal::CaptureStdout();
    postStatus("Saved a.obj\nin /x");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const double now = platform::nowMilliseconds();
    EXPECT_EQ(out, "status: Saved a.obj in /x\n") << "one line";
    EXPECT_EQ(statusToShow(now), "Saved a.obj in /x");
    EXPECT_EQ(statusToShow(now + 2990), "Saved a.obj in /x");
    EXPECT_EQ(statusToShow(now + statusShowMs + 1), "");
    ::testing::internal::CaptureStdout();
    postStatus("newer");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(statusToShow(platform::nowMilliseconds()), "newer");
    clearStatus();
    EXPECT_EQ(statusToShow(platform::nowMilliseconds()), "");
}

TEST_F(FeedbackTest, TheStatusLineStandsAtTheFootOfTheViewWhileItIsShown)
{
    key(platform::VK_F11);  // "run / stop": a still frame
    passes(1);
    EXPECT_EQ(statusInk(), 0);
    ::testing::internal::CaptureStdout();
    key(platform::VK_F8);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "status: Saved object.asc and object.3ds in " + fs::current_path().string() + "\n");
    passes(1);
    EXPECT_GT(statusInk(), 50);
    clearStatus();  // as three seconds later
    passes(1);
    EXPECT_EQ(statusInk(), 0) << "the next frame has it no more";
}

TEST_F(FeedbackTest, TitleNamesTheObjectAndMarksChangesUntilLoadedAgain)
{
    EXPECT_EQ(windowTitleFor(CurrentModel{}), "Quenmara SSE3");
    EXPECT_EQ(headless::windowTitle(), "Quenmara - heart.3ds");
    struct Step {
        uint16_t key;
        const char* title;  // after it
    };
    const Step steps[] = {
        {'H', "Quenmara - heart.3ds"},             // no unused vertex: nothing changes
        {platform::VK_F8, "Quenmara - heart.3ds"}, // the drawn view, not the model, is written
        {'T', "Quenmara - *heart.3ds"},            // subdivided
        {platform::VK_F2, "Quenmara - heart"},     // another object: as loaded
        {'D', "Quenmara - *heart"},                // displaced
        {'B', "Quenmara - teapot"},                // the tea set's pot, built anew
        {'B', "Quenmara - cup"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        ::testing::internal::CaptureStdout();
        key(s.key);
        ::testing::internal::GetCapturedStdout();
        passes(1);
        EXPECT_EQ(headless::windowTitle(), s.title);
    }
    // Removing vertices no face uses changes the mesh when there are some.
    const uint32_t used = mesh.vertexCount;
    ASSERT_GT(mesh.vertexCapacity, used) << "the tea set's store has room to spare";
    mesh.vertexCount = used + 1;
    mesh.vertices[used] = Vec3{0.5f, 0.5f, 0.5f};
    key('H');
    passes(1);
    EXPECT_EQ(mesh.vertexCount, used);
    EXPECT_EQ(headless::windowTitle(), "Quenmara - *cup");
}
