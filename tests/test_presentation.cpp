// What the window shows: after every pass of the main loop the render area of
// the client surface holds the finished frame, whether the strips copied their
// rows as they finished them or the presentation copied the frame at the end:
// on one thread and several, with motion blur, with overlays drawn over the
// faces (the work area, the tea-set net) and with the editing markers the main
// loop draws after the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mesh/edit.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "pipeline/frame_work.h"
#include "pipeline/screen.h"
#include "pipeline/workers.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

namespace {

const std::string samples = std::string(QUENMARA_SOURCE_DIR) + "/samples/";

class Presentation : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless::setDisplaySize(900, 600);
        headless::setPumpHook(nullptr);
        headless::clearMessageBoxes();
        platform::clearMessages();
        StartupOptions options;
        options.objectFile = samples + "teapot.3ds";
        int exitCode = 0;
        ASSERT_TRUE(startup(options, exitCode)) << exitCode;
    }
    void TearDown() override
    {
        setRenderThreadCount(0);
        shutdown();
        platform::clearMessages();
    }

    // The first row and column where the client's render area and the frame differ,
    // as text, or empty.
    static std::string firstDifference()
    {
        const int w = screen.renderWidth, h = screen.renderHeight;
        const uint32_t* client = platform::clientPixels();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (client[size_t(y + titleHeight) * size_t(platform::clientWidth()) + size_t(x)] !=
                    screen.frameBuffer[size_t(y) * size_t(w) + size_t(x)])
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return "";
    }
};

TEST_F(Presentation, TheWindowShowsEachFinishedFrame)
{
    const struct {
        const char* name;
        int button, state;
    } settings[] = {
        {"plain", -1, 0},
        {"motion blur", btnMotionBlur, 0},
        {"work area", btnSetTextureArea, 0},
        {"editing vertices", btnEditMesh, 1},
        {"tea-set net", btnBezier, 1},
    };
    for (int threads : {1, 4, 15})
        for (const auto& setting : settings)
            for (int model : {0, 9, 13, 15, 17}) {
                resetButtons();
                buttonTable[btnDrawModel].state = uint8_t(model);
                if (setting.button >= 0)
                    buttonTable[setting.button].state = uint8_t(setting.state);
                setRenderThreadCount(threads);
                for (int pass = 0; pass < 3; ++pass) {
                    // A client that shows something else, so that a copy left out shows.
                    std::memset(const_cast<uint32_t*>(platform::clientPixels()), 0x5A,
                                size_t(platform::clientWidth()) * size_t(platform::clientHeight()) * 4);
                    platform::clearClientSurfaceDirty();
                    int exitCode = 0;
                    ASSERT_TRUE(runPass(exitCode));
                    EXPECT_TRUE(platform::clientSurfaceDirty());
                    const std::string at = firstDifference();
                    ASSERT_EQ(at, "") << setting.name << ", model " << model << ", " << threads << " threads, pass "
                                      << pass << ": the window differs from the frame at " << at;
                }
            }
}

// A frame rendered without handing the presentation to the strips is copied at
// the end, and one handed over is not copied twice: what the window shows is
// the frame either way, also when the two alternate.
TEST_F(Presentation, EitherWayOfPresentingShowsTheFrame)
{
    setRenderThreadCount(6);
    buttonTable[btnDrawModel].state = 15;
    for (bool byStrips : {true, false, false, true, true}) {
        std::memset(const_cast<uint32_t*>(platform::clientPixels()), 0x5A,
                    size_t(platform::clientWidth()) * size_t(platform::clientHeight()) * 4);
        renderFrame(byStrips);
        presentRenderArea();
        const std::string at = firstDifference();
        ASSERT_EQ(at, "") << (byStrips ? "by the strips" : "at the end") << ": differs at " << at;
    }
}

}  // namespace
