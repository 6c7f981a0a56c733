// The frame rate of the title strip: the half-second average from given pass
// times, the fixed-width field, and the field as the main loop prints it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/font.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "core/screen.h"
#include "shell/frame_rate.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

namespace {
struct AverageCase {
    const char* name;
    std::vector<double> times;
    bool known;
    double fps, ms;
};

// `passes` pass times, `step` ms apart, from 0.
std::vector<double> steady(double step, int passes)
{
    std::vector<double> t;
    for (int i = 0; i < passes; ++i)
        t.push_back(step * i);
    return t;
}

const AverageCase averageCases[] = {
    {"no pass", {}, false, 0, 0},
    {"one pass", {12}, false, 0, 0},
    {"no time passed", {7, 7}, false, 0, 0},
    {"clock went back", {9, 3}, false, 0, 0},
    // 101 passes 10 ms apart: only the last 500 ms count, 50 intervals.
    {"steady 100 fps", steady(10, 101), true, 100, 10},
    // One pass every 2 s: the newest interval counts although it is older.
    {"slower than the window", {0, 2000, 4000}, true, 0.5, 2000},
    // 300 is 700 ms before the newest: left out; 700..1000 is 3 intervals.
    {"old passes drop out", {0, 300, 700, 800, 900, 1000}, true, 10, 100},
    // A pass exactly 500 ms old is inside the window.
    {"window edge included", {0, 250, 500}, true, 4, 250},
    {"just outside the edge", {0, 499, 1000}, true, 1000.0 / 501, 501},
    // More passes than the ring holds: the newest capacity - 1 intervals.
    {"ring full", steady(0.25, 3000), true, 4000, 0.25},
};

TEST(FrameRate, AverageOverTheLastHalfSecond)
{
    for (const AverageCase& c : averageCases) {
        FrameRateMeter meter;
        for (double t : c.times)
            meter.addFrame(t);
        double fps = -1, ms = -1;
        ASSERT_EQ(meter.average(fps, ms), c.known) << c.name;
        if (!c.known)
            continue;
        EXPECT_NEAR(fps, c.fps, c.fps * 1e-9) << c.name;
        EXPECT_NEAR(ms, c.ms, c.ms * 1e-9) << c.name;
    }
}

TEST(FrameRate, ClearForgetsEveryPass)
{
    FrameRateMeter meter;
    meter.addFrame(0);
    meter.addFrame(10);
    meter.clear();
    double fps = 0, ms = 0;
    EXPECT_FALSE(meter.average(fps, ms));
    meter.addFrame(100);
    EXPECT_FALSE(meter.average(fps, ms));  // the passes before clear are gone
    meter.addFrame(120);
    ASSERT_TRUE(meter.average(fps, ms));
    EXPECT_DOUBLE_EQ(ms, 20);
}

struct FormatCase {
    bool known;
    double fps, ms;
    const char* text;
};

const FormatCase formatCases[] = {
    {false, 0, 0, "    --- fps     --- ms"},
    {true, 100, 10, "  100.0 fps   10.00 ms"},
    {true, 59.94, 16.683, "   59.9 fps   16.68 ms"},
    {true, 0.5, 2000, "    0.5 fps 2000.00 ms"},
    {true, 99999.9, 0.01, "99999.9 fps    0.01 ms"},
    {true, 250000, 0.004, "99999.9 fps    0.00 ms"},
    {true, 0.01, 100000, "    0.0 fps 9999.99 ms"},
};

TEST(FrameRate, FieldHasAFixedWidth)
{
    for (const FormatCase& c : formatCases) {
        char text[frameRateTextLength + 1];
        formatFrameRate(c.known, c.fps, c.ms, text);
        EXPECT_STREQ(text, c.text) << c.fps << " " << c.ms;
        EXPECT_EQ(std::string(c.text).size(), size_t(frameRateTextLength));
    }
}

// The program prints the field right after the 36-character name.
class FrameRateInTitle : public ::testing::Test {
protected:
    void start(int width, int height)
    {
        headless::setDisplaySize(width, height);
        headless::setPumpHook(nullptr);
        headless::setDialogAnswerSource(nullptr);
        platform::clearMessages();
        StartupOptions options;
        options.objectFile = std::string(QUENMARA_SOURCE_DIR) + "/samples/tetrahedron.asc";
        int exitCode = 0;
        ASSERT_TRUE(startup(options, exitCode)) << exitCode;
        started_ = true;
    }
    void TearDown() override
    {
        if (started_)
            shutdown();
        platform::clearMessages();
    }
    // Client text at (x, 10) shows the characters of text, ink white, rest black.
    static bool shows(int x, const std::string& text)
    {
        const uint32_t* p = platform::clientPixels();
        const int w = platform::clientWidth();
        for (size_t c = 0; c < text.size(); ++c)
            for (int r = 0; r < 16; ++r)
                for (int i = 0; i < 8; ++i) {
                    const bool ink = !(glyphRow(uint8_t(text[c]), r) & (1u << i));
                    if (p[(10 + r) * w + x + int(c) * 8 + i] != (ink ? 0x00FFFFFFu : 0u))
                        return false;
                }
        return true;
    }
    bool started_ = false;
};

TEST_F(FrameRateInTitle, FollowsTheNameWhenTheStripHasRoom)
{
    start(1024, 768);  // title strip 624 wide: the field ends at 298 + 176
    int exitCode = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(runPass(exitCode));
    const int x = 10 + 36 * 8;
    EXPECT_TRUE(shows(x + 7 * 8, " fps "));
    EXPECT_TRUE(shows(x + 19 * 8, " ms"));
    EXPECT_TRUE(shows(x + 5 * 8, "."));   // one decimal
    EXPECT_TRUE(shows(x + 16 * 8, "."));  // two decimals
    // The name before it is unchanged.
    EXPECT_TRUE(shows(10, "Glass like rendering"));
}

TEST_F(FrameRateInTitle, LeftOutWhenItWouldReachThePanel)
{
    start(800, 600);  // title strip 400 wide: the field would end at 474
    int exitCode = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(runPass(exitCode));
    const uint32_t* p = platform::clientPixels();
    const int w = platform::clientWidth();
    // Between the name and the panel nothing but the background.
    for (int y = 10; y < 26; ++y)
        for (int x = 298; x < 400; ++x)
            ASSERT_EQ(p[y * w + x], layoutBackground) << x << "," << y;
}
}  // namespace
