// When the program may rest: the judgement of whether a pass could draw
// anything new, checked against the pixels of the passes themselves; how long a
// rest may last while a status line counts down; the render threads paced
// frames keep; and the wheel's zoom over the view.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/screen.h"
#include "core/status.h"
#include "core/view.h"
#include "panel/buttons.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "support/program.h"

namespace {
const std::string samples = std::string(QUENMARA_SOURCE_DIR) + "/samples/";

class RestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int exitCode = 0;
        ASSERT_TRUE(support::startProgram(640, 480, samples + "heart.3ds", exitCode)) << exitCode;
        support::runPasses(1);
    }
    void TearDown() override { support::stopProgram(); }

    static void key(uint16_t k)
    {
        support::postKey(k);
        support::runPasses(1);
    }
    static void pointer(platform::MessageType type, int x, int y)
    {
        support::postPointer(type, x, y);
        support::runPasses(1);
    }
    static std::vector<uint32_t> client()
    {
        const uint32_t* p = platform::clientPixels();
        return std::vector<uint32_t>(p, p + size_t(platform::clientWidth()) * size_t(platform::clientHeight()));
    }
    // After the pass that shows what the last message did: judged still, and a
    // further pass changes no pixel of the window.
    static void expectStill(const char* what)
    {
        SCOPED_TRACE(what);
        support::runPasses(1);
        EXPECT_FALSE(pictureCanChange());
        const std::vector<uint32_t> before = client();
        support::runPasses(1);
        EXPECT_TRUE(before == client()) << "a pass judged needless drew something new";
        EXPECT_FALSE(pictureCanChange());
    }
};
}  // namespace

TEST_F(RestTest, StoppedPicturesAreStillInEveryModelAndObject)
{
    EXPECT_TRUE(pictureCanChange()) << "the object turns at start";
    key(platform::VK_F11);  // "run / stop" to stop
    EXPECT_TRUE(pictureCanChange()) << "the pass that took the key still turned the object";
    support::runPasses(1);
    for (int model = 0; model < 18; ++model) {
        expectStill(("model state " + std::to_string(stateOf(btnDrawModel))).c_str());
        key(platform::VK_SPACE);
    }
    key('W');  // the work area shown
    expectStill("work area");
    key('W');
    for (int object = 1; object < 6; ++object) {
        key(platform::VK_F2);  // heart, tetrahedron and the swept surfaces with their editor
        expectStill(("object state " + std::to_string(object)).c_str());
    }
    key('B');  // the tea set's pot with its control net
    key('E');
    expectStill("tea set with its net");
}

TEST_F(RestTest, WhatMovesThePictureKeepsThePassesGoing)
{
    key(platform::VK_F11);
    support::runPasses(1);
    ASSERT_FALSE(pictureCanChange());

    key(platform::VK_F1);  // motion blur on
    EXPECT_TRUE(pictureCanChange()) << "motion blur";
    key(platform::VK_F1);
    EXPECT_FALSE(pictureCanChange());

    // The judgement comes after a pass has drawn and advanced the object, before
    // the pass takes its message: a key's effect shows in the pass after it.
    key(platform::VK_F11);  // turning again
    support::runPasses(1);
    EXPECT_TRUE(pictureCanChange()) << "turning";
    key('V');  // editing stops the rotation, though "run / stop" says run
    support::runPasses(1);
    expectStill("editing");
    key('V');
    key('V');
    key('V');  // back to "off "
    support::runPasses(1);
    EXPECT_TRUE(pictureCanChange()) << "turning after editing";

    // "rotary" to cust: the first advance sets the drag's pose, then nothing moves.
    key(platform::VK_F12);
    key(platform::VK_F12);
    key(platform::VK_F12);
    support::runPasses(1);
    EXPECT_TRUE(pictureCanChange()) << "the advance to the drag's pose";
    support::runPasses(1);
    expectStill("custom rotation without a drag");
    const int viewX = screen.renderWidth / 2, viewY = titleHeight + screen.renderHeight / 2;
    pointer(platform::MessageType::LeftDown, viewX, viewY);
    EXPECT_TRUE(pictureCanChange()) << "left button held, custom drag";
    pointer(platform::MessageType::LeftUp, viewX, viewY);
    support::runPasses(1);
    EXPECT_FALSE(pictureCanChange());

    pointer(platform::MessageType::RightDown, viewX, viewY);
    EXPECT_TRUE(pictureCanChange()) << "texture drag";
    pointer(platform::MessageType::RightUp, viewX, viewY);
    EXPECT_FALSE(pictureCanChange());

    // A press on a panel button holds it until the release.
    const Button& zoomIn = buttonTable[btnZoomIn];
    const int panelX = screen.screenWidth - panelWidth + (zoomIn.x1 + zoomIn.x2) / 2;
    pointer(platform::MessageType::LeftDown, panelX, (zoomIn.y1 + zoomIn.y2) / 2);
    EXPECT_TRUE(pictureCanChange()) << "button held";
    pointer(platform::MessageType::LeftUp, panelX, (zoomIn.y1 + zoomIn.y2) / 2);
    support::runPasses(1);
    EXPECT_FALSE(pictureCanChange());

    pendingCommand = 3;
    EXPECT_TRUE(pictureCanChange()) << "a command pending";
    pendingCommand = 0;
}

TEST(RestTimeout, LastsUntilTheStatusLineGoes)
{
    clearStatus();
    EXPECT_LT(restTimeoutMs(platform::nowMilliseconds()), 0) << "no status line: no limit";
    const double before = platform::nowMilliseconds();
    ::testing::internal::CaptureStdout();
    postStatus("Saved a.obj in /x");
    ::testing::internal::GetCapturedStdout();
    const double after = platform::nowMilliseconds();
    // Posted between before and after; shown for 3000 ms; a millisecond's margin.
    const double left = restTimeoutMs(after + 1000);
    EXPECT_GE(left, 2001 - (after - before));
    EXPECT_LE(left, 2001);
    EXPECT_LT(restTimeoutMs(after + statusShowMs), 0) << "gone: no limit";
    clearStatus();
}

TEST(PacedRenderThreads, FewestThatKeepInsideTheRefreshPeriod)
{
    const double period = 1000.0 / 60;  // 16.67 ms: 0.7 of it is 11.67, a quarter 4.17
    struct Case {
        int threads, most;
        double workMs;
        int expected;
    };
    const Case cases[] = {
        {4, 15, 12.0, 8},   // over 0.7 of the period: twice as many
        {8, 15, 12.0, 15},  // ... but no more than all
        {4, 15, 11.5, 4},   // between: kept
        {4, 15, 4.3, 4},
        {4, 15, 4.0, 2},    // under a quarter: half as many
        {1, 15, 0.5, 1},    // never fewer than one
        {3, 15, 1.0, 1},
        {2, 1, 20.0, 1},    // one thread in all
    };
    for (const Case& c : cases)
        EXPECT_EQ(pacedRenderThreads(c.threads, c.most, c.workMs, period), c.expected)
            << c.threads << " threads, " << c.workMs << " ms";
}

TEST_F(RestTest, TheWheelOverTheViewZoomsAsTheZoomButtonsDo)
{
    // 640 x 480: the view is columns 1 .. 240 and rows 30 .. 409 of the window.
    struct Case {
        int x, y, notch;
        float factor;  // the zoom buttons' 1.2 and 0.8, or no change
        const char* where;
    };
    const Case cases[] = {
        {120, 200, 1, 1.2f, "up over the view"},
        {120, 200, -1, 0.8f, "down over the view"},
        {1, 30, 1, 1.2f, "the view's first column and row"},
        {240, 409, -1, 0.8f, "the view's last column and row"},
        {0, 200, 1, 1.0f, "column 0, left of the view"},
        {120, 29, 1, 1.0f, "the title strip"},
        {120, 410, 1, 1.0f, "below the view"},
        {400, 100, 1, 1.0f, "the panel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const float zoom = view.zoom;
        platform::Message m;
        m.type = platform::MessageType::Wheel;
        m.x = int16_t(c.x);
        m.y = int16_t(c.y);
        m.wheel = c.notch;
        platform::postMessage(m);
        support::runPasses(1);
        EXPECT_EQ(view.zoom, zoom * c.factor);
        EXPECT_EQ(pendingCommand, 0);
    }
}
