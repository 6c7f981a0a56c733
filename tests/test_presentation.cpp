// What the window shows: after every pass of the main loop the render area of
// the client surface holds the finished frame, whether the strips copied their
// rows as they finished them or the presentation copied the frame at the end:
// on one thread and several, with motion blur, with overlays drawn over the
// faces (the work area, the tea-set net) and with the editing markers the main
// loop draws after the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "mesh/edit.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "pipeline/frame_work.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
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
        renderFrame(frameSettings(), byStrips);
        presentRenderArea();
        const std::string at = firstDifference();
        ASSERT_EQ(at, "") << (byStrips ? "by the strips" : "at the end") << ": differs at " << at;
    }
}

// Blurred passes of the main loop read the frame before only where its rows
// hold anything but 0, once the strips presented it (nothing drew into it
// later). A pass with the work area or the editing markers draws over the
// faces afterwards, so the pass after it must read that frame whole, and the
// pass two after it, which writes into that frame's buffer, must clear it
// whole (a frame the strips presented is cleared only where it held anything):
// the same pixels on 15 threads as on one, pass by pass, with such passes in
// between.
TEST_F(Presentation, BlurredPassesReadWhatTheFrameBeforeHeld)
{
    const struct {
        int button, state;
    } passes[] = {{-1, 0}, {-1, 0}, {btnSetTextureArea, 0}, {-1, 0}, {-1, 0}, {btnEditMesh, 1}, {-1, 0}, {-1, 0}};
    for (int model : {0, 1, 13, 14}) {
        std::vector<uint32_t> oneThread[std::size(passes)];
        for (int threads : {1, 15}) {
            resetButtons();
            buttonTable[btnDrawModel].state = uint8_t(model);
            buttonTable[btnMotionBlur].state = 0;
            rotation = RotationState{};
            setRenderThreadCount(threads);
            const size_t pixels = size_t(screen.renderWidth) * size_t(screen.renderHeight);
            std::memset(screen.frameBuffer, 0, pixels * 4);
            for (size_t k = 0; k < std::size(passes); ++k) {
                const int defaults[] = {stateOf(btnSetTextureArea), stateOf(btnEditMesh)};
                if (passes[k].button >= 0)
                    buttonTable[passes[k].button].state = uint8_t(passes[k].state);
                int exitCode = 0;
                ASSERT_TRUE(runPass(exitCode));
                buttonTable[btnSetTextureArea].state = uint8_t(defaults[0]);
                buttonTable[btnEditMesh].state = uint8_t(defaults[1]);
                const std::vector<uint32_t> frame(screen.frameBuffer, screen.frameBuffer + pixels);
                if (threads == 1) {
                    oneThread[k] = frame;
                    continue;
                }
                size_t first = 0;
                while (first < pixels && frame[first] == oneThread[k][first])
                    ++first;
                ASSERT_EQ(first, pixels) << "model " << model << ", pass " << k << ": pixel ("
                                         << first % size_t(screen.renderWidth) << ", "
                                         << first / size_t(screen.renderWidth) << ") differs from one thread";
            }
        }
    }
}

// A client surface moved into memory the backend lends (the window's own
// picture) keeps its pixels there, and what is drawn afterwards lands there;
// moved home, it takes them along and leaves the lent memory alone, as does a
// new surface made while it is lent.
TEST(ClientSurface, MovesIntoLentMemoryAndHomeWithItsPixels)
{
    constexpr uint32_t grey = 0x00808080u, red = 0x00FF0000u, blue = 0x000000FFu, mark = 0x12345678u;
    platform::createClientSurface(4, 3);
    platform::fillClientRect(1, 1, 2, 1, red);
    EXPECT_FALSE(platform::clientSurfaceLent());
    std::vector<uint32_t> lent(12, mark);
    platform::moveClientSurfaceInto(lent.data());
    EXPECT_TRUE(platform::clientSurfaceLent());
    EXPECT_EQ(platform::clientPixels(), lent.data());
    const std::vector<uint32_t> moved = {grey, grey, grey, grey, grey, red, red, grey, grey, grey, grey, grey};
    EXPECT_EQ(lent, moved);
    platform::fillClientRect(0, 2, 1, 1, blue);
    EXPECT_EQ(lent[8], blue);

    platform::moveClientSurfaceHome();
    EXPECT_FALSE(platform::clientSurfaceLent());
    ASSERT_NE(platform::clientPixels(), lent.data());
    std::vector<uint32_t> drawn = moved;
    drawn[8] = blue;
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), platform::clientPixels()));
    platform::fillClientRect(0, 0, 4, 3, red);
    EXPECT_EQ(std::count(lent.begin(), lent.end(), red), 2);  // only the two drawn while lent

    platform::moveClientSurfaceInto(lent.data());
    platform::createClientSurface(2, 2);
    EXPECT_FALSE(platform::clientSurfaceLent());
    platform::fillClientRect(0, 0, 2, 2, blue);
    EXPECT_EQ(std::count(lent.begin(), lent.end(), red), 12);
    EXPECT_EQ(std::count(platform::clientPixels(), platform::clientPixels() + 4, blue), 4);
}

}  // namespace
