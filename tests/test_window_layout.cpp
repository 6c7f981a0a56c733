// The window's layout on the headless backend: the metrics of a client area at
// each interface scale, the scale a desktop gets, a resize that keeps the object
// and every setting and draws the frame of the new size, the interface parts
// blown up by the scale, clicks and drags mapped back through it, and the
// background wherever nothing else is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/screen.h"
#include "core/status.h"
#include "core/view.h"
#include "mesh/mesh_store.h"
#include "mesh/subdivide.h"
#include "panel/buttons.h"
#include "pipeline/rotation.h"
#include "platform/common/font.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "shell/window_layout.h"
#include "sources/file_dialogs.h"
#include "sources/profile.h"
#include "support/program.h"

namespace {
const std::string tetrahedron = std::string(QUENMARA_SOURCE_DIR) + "/samples/tetrahedron.asc";

struct Layout {
    int clientW, clientH, scale;
    // Expected, worked by hand from the rules: screen = client minus the
    // title strip (30 x scale) rounded down to even, render area = screen
    // less 400 x scale by 100 x scale, editor 500 x scale above the screen's
    // foot but never above the panel's (250 x scale).
    int screenW, screenH, renderW, renderH, renderTop, panelX, profileY;
};

const Layout layouts[] = {
    {1001, 761, 1, 1000, 730, 600, 630, 30, 600, 250},
    {1920, 1080, 1, 1920, 1050, 1520, 950, 30, 1520, 550},
    {700, 650, 1, 700, 620, 300, 520, 30, 300, 250},
    {3840, 2160, 2, 3840, 2100, 3040, 1900, 60, 3040, 1100},
    {1400, 1300, 2, 1400, 1240, 600, 1040, 60, 600, 500},
    {2001, 1501, 3, 2000, 1410, 800, 1110, 90, 800, 750},
};

class ScreenLayout : public ::testing::Test {
protected:
    void TearDown() override { releaseScreen(); }
};
}  // namespace

TEST_F(ScreenLayout, ClientAreasAtEachScale)
{
    for (const Layout& l : layouts) {
        const std::string at = std::to_string(l.clientW) + "x" + std::to_string(l.clientH) + " at " +
                               std::to_string(l.scale);
        ASSERT_TRUE(resizeScreen(l.clientW, l.clientH, l.scale)) << at;
        EXPECT_EQ(screen.screenWidth, l.screenW) << at;
        EXPECT_EQ(screen.screenHeight, l.screenH) << at;
        EXPECT_EQ(screen.renderWidth, l.renderW) << at;
        EXPECT_EQ(screen.renderHeight, l.renderH) << at;
        EXPECT_EQ(screen.renderTop, l.renderTop) << at;
        EXPECT_EQ(screen.panelX, l.panelX) << at;
        EXPECT_EQ(screen.profileY, l.profileY) << at;
        EXPECT_EQ(screen.clientWidth, l.clientW) << at;
        EXPECT_EQ(screen.clientHeight, l.clientH) << at;
        EXPECT_EQ(screen.centreX, l.renderW / 2) << at;
        EXPECT_EQ(screen.dragMaxY, l.renderH - 6) << at;
        EXPECT_EQ(renderDescription.width, l.renderW) << at;
    }
    // A display at scale 2: the client is the display and the doubled strip.
    ASSERT_TRUE(initScreen(1024, 768, 2));
    EXPECT_EQ(screen.renderWidth, 224);
    EXPECT_EQ(screen.renderHeight, 568);
    EXPECT_EQ(screen.clientWidth, 1024);
    EXPECT_EQ(screen.clientHeight, 828);
}

TEST_F(ScreenLayout, ASizeWithoutARenderAreaKeepsTheScreenAsItWas)
{
    ASSERT_TRUE(initScreen(800, 600));
    const uint32_t* frame = screen.frameBuffer;
    const uint64_t generation = screenGeneration();
    const int refusals[][3] = {{801, 400, 2}, {401, 500, 1}, {1000, 131, 1}, {2000, 1000, 5}, {2000, 1000, 0}};
    for (const auto& r : refusals) {
        EXPECT_FALSE(resizeScreen(r[0], r[1], r[2])) << r[0] << "x" << r[1] << " at " << r[2];
        EXPECT_EQ(screen.frameBuffer, frame);
        EXPECT_EQ(screen.renderWidth, 400);
        EXPECT_EQ(screenGeneration(), generation);
    }
    // The smallest that leaves one: a render area of 2 x 2.
    ASSERT_TRUE(resizeScreen(402, 132, 1));
    EXPECT_EQ(screen.renderWidth, 2);
    EXPECT_EQ(screen.renderHeight, 2);
    EXPECT_NE(screenGeneration(), generation);
}

TEST_F(ScreenLayout, InterfaceOffsetsRoundDown)
{
    ASSERT_TRUE(initScreen(1300, 400, 3));
    const int cases[][2] = {{-4, -2}, {-3, -1}, {-1, -1}, {0, 0}, {2, 0}, {3, 1}, {8, 2}, {9, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(interfaceOffset(100 + c[0], 100), c[1]) << c[0];
}

TEST(InterfaceScale, TwiceOnWideOrDenseDesktopsWhereTheWindowFits)
{
    const struct {
        platform::DesktopArea desktop;
        int scale;
    } cases[] = {
        {{1920, 1080, false}, 1}, {{2400, 1400, false}, 1}, {{2560, 1440, false}, 2}, {{3840, 2160, false}, 2},
        {{2880, 1800, true}, 2},  {{1400, 1300, true}, 2},  {{1399, 1300, true}, 1},  {{1920, 1080, true}, 1},
        {{2560, 1299, false}, 1}, {{0, 0, false}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interfaceScaleFor(c.desktop), c.scale)
            << c.desktop.width << "x" << c.desktop.height << (c.desktop.highDensity ? " dense" : "");
    EXPECT_EQ(minimumClientWidthAt(1), 700);
    EXPECT_EQ(minimumClientHeightAt(2), 1300);
}

namespace {
class WindowLayout : public ::testing::Test {
protected:
    void TearDown() override { support::stopProgram(); }

    static void start(int width, int height, int scale)
    {
        int exitCode = 0;
        ASSERT_TRUE(support::startProgram(width, height, tetrahedron, exitCode, scale)) << exitCode;
        // Still pictures: nothing turns between passes.
        buttonTable[btnRunStop].state = 0;
    }
    static void post(platform::MessageType type, int x, int y) { support::postPointer(type, x, y); }
    static void click(int x, int y)
    {
        post(platform::MessageType::LeftDown, x, y);
        post(platform::MessageType::LeftUp, x, y);
        support::runPasses(3);
    }
    static void resize(int width, int height)
    {
        post(platform::MessageType::Resize, width, height);
        support::runPasses(2);
    }
    static uint32_t client(int x, int y) { return platform::clientPixels()[y * platform::clientWidth() + x]; }

    // The first client pixel outside the render area, the panel and the title
    // strip that is not the background, as text, or empty.
    static std::string firstUnpainted()
    {
        const int s = screen.scale;
        for (int y = 0; y < platform::clientHeight(); ++y)
            for (int x = 0; x < platform::clientWidth(); ++x) {
                const bool title = x < screen.renderWidth && y < screen.renderTop;
                const bool view = x < screen.renderWidth && y >= screen.renderTop &&
                                  y < screen.renderTop + screen.renderHeight;
                const bool panel = x >= screen.panelX && x < screen.panelX + panelWidth * s && y < panelHeight * s;
                if (!title && !view && !panel && client(x, y) != layoutBackground)
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        return "";
    }
};
}  // namespace

TEST_F(WindowLayout, AResizeKeepsTheObjectAndTheSettings)
{
    start(800, 600, 1);
    buttonTable[btnDrawModel].state = 9;
    support::postKey(platform::VK_F3);  // zoom in
    support::runPasses(2);
    rotation.angleY = 40;
    rotation.angleX = 7;
    workArea.x2 = 390;
    workArea.y2 = 480;
    const float zoom = view.zoom;
    const uint32_t vertices = mesh.vertexCount, faces = mesh.faceCount;

    resize(1001, 761);
    EXPECT_EQ(platform::clientWidth(), 1001);
    EXPECT_EQ(platform::clientHeight(), 761);
    EXPECT_EQ(screen.renderWidth, 600);
    EXPECT_EQ(screen.renderHeight, 630);
    EXPECT_EQ(view.zoom, zoom);
    EXPECT_EQ(rotation.angleY, 40);
    EXPECT_EQ(rotation.angleX, 7);
    EXPECT_EQ(stateOf(btnDrawModel), 9);
    EXPECT_EQ(mesh.vertexCount, vertices);
    EXPECT_EQ(mesh.faceCount, faces);
    EXPECT_EQ(workArea.x2, 390.0f) << "inside the new area: where it was";

    // Smaller than the least layout: laid out as 700 x 650, the work area
    // pulled in as far as a drag may take it.
    resize(600, 400);
    EXPECT_EQ(platform::clientWidth(), 700);
    EXPECT_EQ(platform::clientHeight(), 650);
    EXPECT_EQ(screen.renderWidth, 300);
    EXPECT_EQ(screen.renderHeight, 520);
    EXPECT_EQ(workArea.x2, 294.0f);
    EXPECT_EQ(workArea.y2, 480.0f);
    EXPECT_EQ(view.zoom, zoom);

    // Beyond the largest layout: everything stays, and the status line says so.
    resize(32767, 800);
    EXPECT_EQ(platform::clientWidth(), 700);
    EXPECT_EQ(screen.renderWidth, 300);
    EXPECT_EQ(statusToShow(platform::nowMilliseconds()).rfind("No room for a window of 32767 x 800 pixels", 0), 0u);
    clearStatus();
}

// A resized window draws the frame a program started at that size draws with
// the same zoom: the render area is the layout's, whatever came before.
TEST_F(WindowLayout, TheResizedFrameIsTheFrameOfTheNewSize)
{
    for (int model : {0, 9, 17}) {
        start(800, 600, 1);
        buttonTable[btnDrawModel].state = uint8_t(model);
        support::runPasses(1);
        resize(1000, 830);  // the client of a 1000 x 800 display
        const float zoom = view.zoom;
        const size_t bytes = size_t(screen.renderWidth) * screen.renderHeight * 4;
        ASSERT_EQ(bytes, size_t(600) * 700 * 4);
        const std::vector<uint8_t> resized(reinterpret_cast<uint8_t*>(screen.frameBuffer),
                                           reinterpret_cast<uint8_t*>(screen.frameBuffer) + bytes);
        support::stopProgram();

        start(1000, 800, 1);
        buttonTable[btnDrawModel].state = uint8_t(model);
        view.zoom = zoom;
        support::runPasses(2);
        ASSERT_EQ(size_t(screen.renderWidth) * screen.renderHeight * 4, bytes);
        EXPECT_EQ(std::memcmp(resized.data(), screen.frameBuffer, bytes), 0) << "model " << model;
        support::stopProgram();
    }
    start(640, 480, 1);  // for the fixture's stop
}

TEST_F(WindowLayout, PanelTitleAndStatusLineAreBlownUpByTheScale)
{
    start(1600, 900, 2);
    ASSERT_EQ(platform::clientWidth(), 1600);
    ASSERT_EQ(platform::clientHeight(), 960);
    postStatus("Saved");
    support::runPasses(1);
    // Every client pixel of the panel is its bitmap's pixel at half the offset.
    for (int y = 0; y < 500; ++y)
        for (int x = 800; x < 1600; ++x)
            ASSERT_EQ(client(x, y), screen.panelBitmap[(y / 2) * panelWidth + (x - 800) / 2]) << x << "," << y;
    // The name at (20, 20) and the status line 52 rows above the render
    // area's foot: each font pixel a 2 x 2 block, ink white.
    const struct {
        int x, y;
        char c;
    } cells[] = {{20, 20, 'G'}, {36, 20, 'l'}, {20, 60 + 700 - 52, 'S'}, {36, 60 + 700 - 52, 'a'}};
    for (const auto& cell : cells)
        for (int r = 0; r < 32; ++r)
            for (int b = 0; b < 16; ++b) {
                const bool ink = !(glyphRow(uint8_t(cell.c), r / 2) & (1u << (b / 2)));
                ASSERT_EQ(client(cell.x + b, cell.y + r), ink ? 0x00FFFFFFu : 0u)
                    << cell.c << " at " << cell.x + b << "," << cell.y + r;
            }
    clearStatus();
}

TEST_F(WindowLayout, ClicksReachTheButtonsAtEveryScale)
{
    const struct {
        int width, height, scale;
    } windows[] = {{800, 600, 1}, {1600, 900, 2}, {1300, 700, 3}};
    // The corners of each column and row of the panel.
    const int buttons[] = {btnRotary, btnCurrentSegment, btnDoDisplace, btnAreaWholePos, btnSpeed, btnRemoveUnused};
    for (const auto& w : windows) {
        start(w.width, w.height, w.scale);
        const int s = w.scale, left = screen.panelX;
        for (int i : buttons) {
            const Button& b = buttonTable[i];
            const int before = b.state;
            // The first client pixel of the button's first pixel, the last of its
            // last one: one click each.
            click(left + b.x1 * s, b.y1 * s);
            click(left + b.x2 * s + s - 1, b.y2 * s + s - 1);
            EXPECT_EQ(b.state, (before + 2) % b.stateCount) << b.label << " at " << s;
            // Just below its last row lies the gap before the next button.
            click(left + b.x2 * s + s - 1, b.y2 * s + s);
            EXPECT_EQ(b.state, (before + 2) % b.stateCount) << b.label << " at " << s;
        }
        support::stopProgram();
    }
    start(640, 480, 1);
}

TEST_F(WindowLayout, ProfilePointsFollowTheDragAtScaleTwo)
{
    start(1600, 1000, 2);
    support::postKey(platform::VK_F2);
    support::postKey(platform::VK_F2);
    support::postKey(platform::VK_F2);  // "r.s."
    support::runPasses(4);
    ASSERT_EQ(stateOf(btnCurrentObject), objectRevolution);
    ASSERT_EQ(screen.profileY, 500);
    // The last point is drawn last, its marker 5 pixels left of it.
    const ProfilePoint p = profile.profilePoints[7];
    const int px = std::clamp(int(p.x), 5, 395) - 3, py = std::clamp(int(p.y), 5, 395);
    post(platform::MessageType::LeftDown, screen.panelX + px * 2 + 1, screen.profileY + py * 2 + 1);
    post(platform::MessageType::MouseMove, screen.panelX + 100 * 2 + 1, screen.profileY + 200 * 2 + 1);
    post(platform::MessageType::LeftUp, screen.panelX + 100 * 2 + 1, screen.profileY + 200 * 2 + 1);
    support::runPasses(4);
    EXPECT_EQ(profile.profilePoints[7].x, 100);
    EXPECT_EQ(profile.profilePoints[7].y, 200);
}

TEST_F(WindowLayout, TheBackgroundWhereNothingElseIsDrawn)
{
    start(1024, 768, 1);
    support::postKey(platform::VK_F2);
    support::postKey(platform::VK_F2);
    support::postKey(platform::VK_F2);  // a swept surface: the editor shows
    support::runPasses(4);
    for (int y = 0; y < profileSize; ++y)
        for (int x = 0; x < profileSize; ++x)
            ASSERT_EQ(client(screen.panelX + x, screen.profileY + y), profileImage[y * profileSize + x]) << x << "," << y;
    support::postKey(platform::VK_F2);
    support::postKey(platform::VK_F2);
    support::postKey(platform::VK_F2);  // back to the file: the editor's place is painted
    support::runPasses(4);
    ASSERT_EQ(stateOf(btnCurrentObject), 0);
    EXPECT_EQ(firstUnpainted(), "");

    // Larger, odd, then smaller than the least layout, and at scale 2.
    const int sizes[][2] = {{1301, 901}, {500, 300}};
    for (const auto& size : sizes) {
        resize(size[0], size[1]);
        EXPECT_EQ(firstUnpainted(), "") << size[0] << "x" << size[1];
    }
    support::stopProgram();
    start(1500, 1400, 2);
    resize(1601, 1501);
    EXPECT_EQ(firstUnpainted(), "");
}

TEST_F(WindowLayout, TheQuestionStandsInTheMiddleAtScaleTwo)
{
    start(1600, 900, 2);
    support::runPasses(1);
    headless::setPumpHook([] {});
    support::postKey('N');
    EXPECT_FALSE(askToReplace("x.obj"));
    headless::setPumpHook(nullptr);
    // 344 x 68 pixels for its longer line of 39 characters, 688 x 136 on the
    // client, in the middle of the 800 x 700 render area below row 60.
    const int x = (800 - 688) / 2, y = 60 + (700 - 136) / 2;
    const uint32_t rule = client(x, y);
    for (int dx : {0, 1, 687})
        for (int dy : {0, 1, 134, 135})
            EXPECT_EQ(client(x + dx, y + dy), rule) << dx << "," << dy;
    EXPECT_NE(client(x + 2, y + 2), rule);
    EXPECT_NE(client(x + 688, y), rule);
    EXPECT_NE(client(x, y - 1), rule);
}

TEST_F(WindowLayout, F10AndAltEnterTurnFullScreenOnAndOff)
{
    start(1000, 700, 2);
    EXPECT_FALSE(headless::windowShape().fullscreen);
    EXPECT_EQ(headless::windowShape().minimumWidth, 1400);
    EXPECT_EQ(headless::windowShape().minimumHeight, 1300);
    const auto key = [](uint16_t k, uint8_t modifiers) {
        platform::Message m;
        m.type = platform::MessageType::KeyDown;
        m.key = k;
        m.modifiers = modifiers;
        platform::postMessage(m);
        support::runPasses(1);
    };
    uint8_t states[buttonCount];
    for (int i = 0; i < buttonCount; ++i)
        states[i] = buttonTable[i].state;
    key(platform::VK_F10, 0);
    EXPECT_TRUE(platform::windowFullscreen());
    key(platform::VK_RETURN, 0);
    key(platform::VK_RETURN, platform::ModControl);
    EXPECT_TRUE(platform::windowFullscreen());
    key(platform::VK_RETURN, platform::ModAlt);
    EXPECT_FALSE(platform::windowFullscreen());
    for (int i = 0; i < buttonCount; ++i)
        EXPECT_EQ(buttonTable[i].state, states[i]) << buttonTable[i].label;
}
