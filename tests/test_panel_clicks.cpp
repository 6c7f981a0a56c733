// Clicks and hot keys through the window procedure, as the headless tool drives
// them: every button once by its rectangle, then the panel as presented.
#include <gtest/gtest.h>

#include <string>

#include "panel/buttons.h"
#include "platform/common/font.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "mesh/mesh_store.h"
#include "core/screen.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "support/program.h"

namespace {
constexpr int displayWidth = 800, displayHeight = 600;
// The button rectangles are relative to the panel, which takes the right 400 pixels of the client
// area. Adding panelX = 800 - 400 = 400 turns them into client coordinates.
constexpr int panelX = displayWidth - 400;

class PanelClickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int exitCode = 0;
        ASSERT_TRUE(support::startProgram(displayWidth, displayHeight,
                                          std::string(QUENMARA_SOURCE_DIR) + "/samples/tetrahedron.asc", exitCode))
            << exitCode;
    }
    void TearDown() override { support::stopProgram(); }

    // Only queues the message. Nothing reacts until passes run, through drain or runPass.
    static void post(platform::MessageType type, int x, int y) { support::postPointer(type, x, y); }
    static void key(uint16_t k) { support::postKey(k); }
    // Passes until the queue is empty (one message per pass).
    static void drain()
    {
        // The limit of 100 keeps a queue that refills itself from hanging the test. A pass that
        // returns false, meaning quit, fails here.
        int exitCode = 0;
        for (int i = 0; i < 100 && platform::peekMessage(); ++i)
            ASSERT_TRUE(runPass(exitCode));
        // One more pass with the queue empty, so the pixels read afterwards come from a frame
        // drawn after the last message.
        ASSERT_TRUE(runPass(exitCode));
    }
    static uint32_t client(int x, int y) { return platform::clientPixels()[y * platform::clientWidth() + x]; }

    // The client pixels of a 4-character label at (x, y) match the glyphs of text.
    static bool showsLabel(int x, int y, const char* text)
    {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 16; ++r)
                for (int i = 0; i < 8; ++i) {
                    // A clear bit is ink, and bit 0 is the leftmost column. Only ink pixels are
                    // checked, so stray white pixels between them go unnoticed. The text must have
                    // four characters, hence the padded labels.
                    const bool ink = !(glyphRow(uint8_t(text[c]), r) & (1u << i));
                    if (ink && client(x + c * 8 + i, y + r) != 0x00FFFFFFu)
                        return false;
                }
        return true;
    }
};

// Entry i belongs to buttonTable[i] and is its label after one advance from the start-up state.
// Where it is null, the label is not checked.
const char* const stateAfterOneClick[buttonCount] = {
    "x   ", "on  ", nullptr, nullptr, "p.xz", nullptr, nullptr, "tex ", "xor ", nullptr, "stop", nullptr, nullptr,
    nullptr, "hrt ", nullptr, "vert", "on  ", "blck", "2   ", "pot ", "3   ", "on  ", "posi", "full", nullptr,
};
}  // namespace

TEST_F(PanelClickTest, EveryButtonAdvancesOnceByItsRectangle)
{
    for (int i = 0; i < buttonCount; ++i) {
        const Button& b = buttonTable[i];
        const int x = panelX + (b.x1 + b.x2) / 2, y = (b.y1 + b.y2) / 2;
        // Copied before the click, because b refers to the live table entry. The modulo below
        // covers a button that wraps from its last state to 0.
        const int before = b.state;
        post(platform::MessageType::LeftDown, x, y);
        post(platform::MessageType::LeftUp, x, y);
        drain();
        EXPECT_EQ(b.state, (before + 1) % b.stateCount) << b.label;
        EXPECT_EQ(b.pressed, 0) << b.label;
        // The outline as presented: the four corners are green.
        EXPECT_EQ(client(panelX + b.x1, b.y1), 0x0000FF00u) << b.label;
        EXPECT_EQ(client(panelX + b.x2, b.y2), 0x0000FF00u) << b.label;
        EXPECT_EQ(client(panelX + b.x1, b.y2), 0x0000FF00u) << b.label;
        EXPECT_EQ(client(panelX + b.x2, b.y1), 0x0000FF00u) << b.label;
        if (stateAfterOneClick[i]) {
            // The state label starts 93 pixels right of the button's left edge, on its top row.
            EXPECT_TRUE(showsLabel(panelX + b.x1 + 93, b.y1, stateAfterOneClick[i])) << b.label;
        }
    }
}

TEST_F(PanelClickTest, PressAndReleaseOnDifferentButtonsAdvanceNeither)
{
    const Button& rotary = buttonTable[btnRotary];
    const Button& blur = buttonTable[btnMotionBlur];
    post(platform::MessageType::LeftDown, panelX + 10, 10);
    post(platform::MessageType::LeftUp, panelX + 10, 30);
    drain();
    EXPECT_EQ(rotary.state, 0);
    EXPECT_EQ(blur.state, 1);
    // A release elsewhere does not clear the mark on the button that was pressed, which is why the
    // lone release below still completes the click.
    EXPECT_EQ(rotary.pressed, 1);
    // The inner outline of the pressed button was drawn and then cleared by the
    // release's redraw.
    EXPECT_EQ(client(panelX + rotary.x1 + 2, rotary.y1 + 2), 0u);
    post(platform::MessageType::LeftUp, panelX + 10, 10);
    drain();
    EXPECT_EQ(rotary.state, 1);
    EXPECT_EQ(rotary.pressed, 0);
}

TEST_F(PanelClickTest, SpaceCyclesEveryModelAndEscapeQuitsAtTheHeadOfTheQueue)
{
    for (int i = 0; i < 18; ++i)
        key(platform::VK_SPACE);
    drain();
    // The model starts at 17, and 18 presses lead back to it, so the cycle has 18 states.
    EXPECT_EQ(stateOf(btnDrawModel), 17);
    key(platform::VK_SPACE);
    key(platform::VK_ESCAPE);
    key(platform::VK_SPACE);
    // Starts at -1 so that the 0 checked below must have been written by the pass that quits.
    int exitCode = -1;
    EXPECT_TRUE(runPass(exitCode));  // SPACE
    EXPECT_TRUE(runPass(exitCode));  // ESCAPE posts the quit behind the last SPACE
    EXPECT_TRUE(runPass(exitCode));  // SPACE
    EXPECT_FALSE(runPass(exitCode));
    EXPECT_EQ(exitCode, 0);
    // Both SPACE presses counted, the one behind ESCAPE too: 17 wraps to 0, then goes to 1.
    EXPECT_EQ(stateOf(btnDrawModel), 1);
}

TEST_F(PanelClickTest, XKeyAdvancesNoButton)
{
    // Must be in place before the key is handled, so that the chooser gets its answer.
    headless::setDialogAnswerSource([](std::string&) { return false; });  // cancel the texture chooser
    key(0x58);
    drain();
    for (int i = 0; i < buttonCount; ++i)
        EXPECT_EQ(buttonTable[i].pressed, 0);
    // Still the start-up model, and no command is left waiting.
    EXPECT_EQ(stateOf(btnDrawModel), 17);
    EXPECT_EQ(pendingCommand, 0);
}

TEST_F(PanelClickTest, CustomRotationDragStartsOnThePanelToo)
{
    key(platform::VK_F12);
    key(platform::VK_F12);
    key(platform::VK_F12);  // "cust"
    drain();
    // Three presses lead from state 0 to 3. The drag below depends on this mode, so the test stops
    // here if it is not reached.
    ASSERT_EQ(stateOf(btnRotary), 3);
    post(platform::MessageType::LeftDown, panelX + 300, 200);  // no button there
    post(platform::MessageType::MouseMove, panelX + 340, 200);
    drain();
    // A drag of 40 pixels counts as 10. While the button is held the amount stays in customDragX,
    // and the release carries it into angleX.
    EXPECT_EQ(rotation.customDragX, 10);
    post(platform::MessageType::LeftUp, panelX + 340, 200);
    drain();
    EXPECT_EQ(rotation.angleX, 10);
}

TEST_F(PanelClickTest, ObjectButtonLoadsTheBuiltInObjects)
{
    key(platform::VK_F2);  // "hrt "
    drain();
    // These counts differ from the tetrahedron's 4 and 4, so each press must really have replaced
    // the mesh.
    EXPECT_EQ(mesh.vertexCount, 76);
    EXPECT_EQ(mesh.faceCount, 108);
    key(platform::VK_F2);  // "tetr"
    drain();
    EXPECT_EQ(mesh.vertexCount, 4);
    EXPECT_EQ(mesh.faceCount, 4);
}
