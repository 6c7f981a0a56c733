// The button table: first-match hot keys, state wrap, rectangles with inclusive edges.
#include <gtest/gtest.h>

#include <cstring>

#include "panel/buttons.h"
#include "shell/startup.h"
#include "support/mesh_reference.h"
#include "panel/panel_draw.h"
#include "platform/common/font.h"

namespace {
// Drives the button table through key presses, mouse points and the drawn panel, and compares each
// result with literal values. A press steps the button's state, wrapping at its state count, and
// leaves the button's id in pendingCommand. Nothing here dispatches that command, so it stays
// readable until the next press or an explicit clear. The fixture resets the program state before
// each of its tests, while the layout tests further down reset only the buttons. The last test
// draws the whole panel and reads the labels back pixel by pixel.
class ButtonTableTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
};
}  // namespace

TEST_F(ButtonTableTest, InitialStates)
{
    // 17 is the last of the model button's 18 states, so the very first press wraps it to 0.
    EXPECT_EQ(stateOf(btnDrawModel), 17);
    EXPECT_EQ(stateOf(btnRotary), 0);
    EXPECT_EQ(stateOf(btnRunStop), 1);
    EXPECT_EQ(stateOf(btnMotionBlur), 1);
    EXPECT_EQ(stateOf(btnSetTextureArea), 1);
    EXPECT_EQ(stateOf(btnApproxTolerance), 1);
    EXPECT_EQ(stateOf(btnBezierDerives), 1);
    // The entry just past the last button ends the table and is marked by 0xFFFF, where real
    // buttons hold 0 after a reset.
    EXPECT_EQ(buttonTable[buttonCount].pressed, 0xFFFF);
    EXPECT_STREQ(buttonTable[btnAreaWholePos].label, "t&d wh|pos");
    EXPECT_STREQ(stateLabelOf(buttonTable[btnApproxTolerance]), "2   ");
    EXPECT_EQ(stateLabelOf(buttonTable[btnDrawModel]), nullptr);
}

TEST_F(ButtonTableTest, FKeyAlwaysAdvancesDisplacementFactor)
{
    // Two buttons share this key and the earlier one takes it. Five presses over four states go 1,
    // 2, 3, 0, 1, while the later button keeps state 0. The posted command 20 is the earlier
    // button's id.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(advanceHotKey(0x46));
    EXPECT_EQ(stateOf(btnDisplaceFactor), 1);
    EXPECT_EQ(stateOf(btnAreaWholePos), 0);
    EXPECT_EQ(pendingCommand, 20);
}

TEST_F(ButtonTableTest, DrawModelWrapsAfterEighteenPresses)
{
    // Each slot holds the state after that press: starting from 17, the first press gives 0 and
    // the eighteenth is back at 17.
    int seen[18] = {};
    for (int i = 0; i < 18; ++i) {
        advanceHotKey(0x20);
        seen[i] = stateOf(btnDrawModel);
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[16], 16);
    EXPECT_EQ(seen[17], 17);
}

TEST_F(ButtonTableTest, UnknownKeyChangesNothing)
{
    EXPECT_FALSE(advanceHotKey(0x58));  // X has no button
    // 0 in the second key field means the button has no second key, so a lookup of key 0 must not
    // match those entries.
    EXPECT_FALSE(advanceHotKey(0));
    EXPECT_EQ(pendingCommand, 0);
}

TEST_F(ButtonTableTest, BothZoomKeys)
{
    // These two codes are the second keys of the zoom buttons, so the search has to look at both
    // key fields.
    advanceHotKey(0x6B);
    EXPECT_EQ(pendingCommand, 3);
    advanceHotKey(0x6D);
    EXPECT_EQ(pendingCommand, 4);
}

TEST_F(ButtonTableTest, RectangleEdgesBelongToTheButton)
{
    // Points on and one pixel beyond the edges. Row 20 still belongs to the first button and row
    // 22 starts the next, which leaves row 21 in a gap that hits nothing.
    struct Case {
        int x, y;
        int expected;  // index, -1 for none
    } cases[] = {
        {2, 2, btnRotary},   {85, 20, btnRotary},     {86, 10, -1},           {85, 21, -1},
        {2, 22, btnMotionBlur}, {130, 42, btnCurrentObject}, {212, 240, btnAreaWholePos},
        {340, 40, btnRemoveUnused}, {341, 40, -1}, {-1, 5, -1}, {258, 41, -1},
    };
    for (const Case& c : cases) {
        // The result is compared by address, so it must point into the table itself and not at a
        // copy.
        const Button* b = buttonAt(c.x, c.y);
        if (c.expected < 0)
            EXPECT_EQ(b, nullptr) << c.x << "," << c.y;
        else
            EXPECT_EQ(b, &buttonTable[c.expected]) << c.x << "," << c.y;
    }
}

TEST_F(ButtonTableTest, RandomShadowCyclesTwoHundredFiftyFiveStates)
{
    // The command is cleared before each press, so every one of the 255 presses has to post id 16
    // again. States run from 0 to 254, and the last press wraps back to 0.
    for (int i = 0; i < 255; ++i) {
        pendingCommand = 0;
        advanceButton(buttonTable[btnRandomShadow]);
        EXPECT_EQ(pendingCommand, 16);
    }
    EXPECT_EQ(stateOf(btnRandomShadow), 0);
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

// Three columns of buttons 18 pixels high on a pitch of 20 from y = 2: twelve at
// x 2..85, twelve at 130..212, two at 258..340; ids 1 to 26 in table order;
// labels of 10 characters, state labels of 4; the start state below the count;
// each button's key advances it unless an earlier button has the same key.
TEST(ButtonTableLayout, EveryButtonInItsColumnAndRow)
{
    resetButtons();
    const uint16_t left[3] = {2, 130, 258}, right[3] = {85, 212, 340};
    int labelled = 0;
    for (int i = 0; i < buttonCount; ++i) {
        const Button& b = buttonTable[i];
        // Index 14, for example, gives column 1 and row 2, so its rectangle starts at x = 130, y =
        // 42.
        const int column = i / 12, row = i % 12;
        SCOPED_TRACE(b.label);
        EXPECT_EQ(b.pressed, 0);
        EXPECT_EQ(b.id, i + 1);
        EXPECT_EQ(b.x1, left[column]);
        EXPECT_EQ(b.x2, right[column]);
        EXPECT_EQ(b.y1, 2 + 20 * row);
        EXPECT_EQ(b.y2, 20 + 20 * row);
        EXPECT_EQ(std::strlen(b.label), 10u);
        EXPECT_LT(b.state, b.stateCount);
        if (b.stateLabels) {
            ++labelled;
            for (int k = 0; k < b.stateCount; ++k)
                EXPECT_EQ(std::strlen(b.stateLabels[k]), 4u) << k;
        }
        // Finds the lowest index that answers to this button's key, through either key field. For
        // the second button on F this is the displacement factor, so the press must advance that
        // one and post its id.
        int owner = i;
        for (int j = 0; j < i; ++j)
            if (buttonTable[j].key == b.key || buttonTable[j].key2 == b.key)
                owner = std::min(owner, j);
        pendingCommand = 0;
        const uint8_t before = buttonTable[owner].state;
        EXPECT_TRUE(advanceHotKey(b.key));
        EXPECT_EQ(pendingCommand, owner + 1);
        EXPECT_EQ(buttonTable[owner].state, (before + 1) % buttonTable[owner].stateCount);
        // Undoes the press, so the next button is checked in its start state.
        resetButtons();
    }
    EXPECT_EQ(labelled, 16);
    EXPECT_EQ(buttonTable[buttonCount].pressed, 0xFFFF);
}

// The buttons at the ends of each column, the ones with unusual counts or keys,
// and every state label of a few.
TEST(ButtonTableLayout, WorkedEntries)
{
    resetButtons();
    const struct {
        int index;
        const char* label;
        int states, initial;
        uint16_t key, key2;
        const char* stateLabels;  // run together, 4 characters each; null for none
    } cases[] = {
        {btnRotary, "rotary    ", 4, 0, 0x7B, 0, "y   x   z   cust"},
        {btnZoomIn, "zoom in   ", 2, 0, 0x72, 0x6B, nullptr},
        {btnZoomOut, "zoom out  ", 2, 0, 0x73, 0x6D, nullptr},
        {btnDrawModel, "dr. model ", 18, 17, 0x20, 0, nullptr},
        {btnTexture, "texture   ", 3, 0, 0x76, 0, "str.xor none"},
        {btnCurrentSegment, "cur.segm. ", 2, 0, 0x78, 0, nullptr},
        {btnDoDisplace, "do displ. ", 2, 0, 0x44, 0, nullptr},
        {btnCurrentObject, "cur object", 6, 0, 0x71, 0, "filehrt tetrr.s.piper.sp"},
        {btnRandomShadow, "rand. shd.", 255, 0, 0x55, 0, nullptr},
        {btnDisplaceFactor, "dsp factor", 4, 0, 0x46, 0, "1   2   3   4   "},
        {btnApproxTolerance, "set ap tol", 3, 1, 0x41, 0, "1   2   3   "},
        {btnAreaWholePos, "t&d wh|pos", 2, 0, 0x46, 0, "wholposi"},  // F, as the factor's
        {btnSpeed, "speed     ", 2, 0, 0x47, 0, "idlefull"},
        {btnRemoveUnused, "rm unu ver", 2, 0, 0x48, 0, nullptr},
    };
    for (const auto& c : cases) {
        const Button& b = buttonTable[c.index];
        SCOPED_TRACE(c.label);
        EXPECT_STREQ(b.label, c.label);
        EXPECT_EQ(b.stateCount, c.states);
        EXPECT_EQ(b.state, c.initial);
        EXPECT_EQ(b.key, c.key);
        EXPECT_EQ(b.key2, c.key2);
        // Fatal on a mismatch, because the loop below would otherwise index a null label list.
        ASSERT_EQ(b.stateLabels == nullptr, c.stateLabels == nullptr);
        // State k's label starts at character 4k: for the texture button, k = 1 picks "xor ".
        for (int k = 0; c.stateLabels && k < c.states; ++k)
            EXPECT_EQ(std::string(b.stateLabels[k]), std::string(c.stateLabels + 4 * k, 4)) << k;
    }
    // The last state wraps to 0 and the advance posts the id.
    buttonTable[btnRandomShadow].state = 254;
    advanceButton(buttonTable[btnRandomShadow]);
    EXPECT_EQ(stateOf(btnRandomShadow), 0);
    EXPECT_EQ(pendingCommand, 16);
    EXPECT_EQ(buttonAt(2, 21), nullptr);
    resetButtons();
}

using PanelLabels = MeshAreaTest;

TEST_F(PanelLabels, EveryLabelAtItsPlace)
{
    // A state other than the initial one shows that the label follows the current state: state 4
    // is "pipe". The random shadow button has no state labels, so its state 9 must leave no ink.
    setState(btnCurrentObject, 4);
    setState(btnRandomShadow, 9);
    drawPanel();
    const uint32_t* panel = screen.panelBitmap;
    // Ink of each glyph white; the glyph's background never white.
    const auto expectText = [&](int x, int y, const char* text, int n) {
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < 16; ++r)
                for (int i = 0; i < 8; ++i) {
                    // A clear bit in the glyph row means ink, and bit 0 is the leftmost pixel.
                    const bool ink = !(glyphRow(uint8_t(text[c]), r) & (1u << i));
                    // The bitmap is 400 pixels wide and each character takes 8 by 16, so bit 3 of
                    // the third character lies at x + 19.
                    const uint32_t pixel = panel[(y + r) * 400 + x + 8 * c + i];
                    // A fatal failure leaves only this lambda, so one bad label is reported once
                    // and the remaining buttons are still checked.
                    ASSERT_EQ(pixel == 0x00FFFFFFu, ink) << text << " char " << c << " row " << r << " bit " << i;
                }
    };
    int labelled = 0;
    for (int b = 0; b < buttonCount; ++b) {
        const Button& button = buttonTable[b];
        expectText(button.x1 + 3, button.y1, button.label, 10);
        if (button.stateLabels) {
            // The state label stands to the right of the outline: in the first column it covers x
            // 95 to 126, short of the next column at 130.
            expectText(button.x1 + 93, button.y1, button.stateLabels[button.state], 4);
            ++labelled;
        } else {
            // Buttons without state labels show no state: nothing white there.
            for (int r = 0; r < 16; ++r)
                for (int i = 0; i < 32; ++i)
                    ASSERT_NE(panel[(button.y1 + r) * 400 + button.x1 + 93 + i], 0x00FFFFFFu) << button.label;
        }
        // Outline corners in green.
        EXPECT_EQ(panel[button.y1 * 400 + button.x1], 0x0000FF00u) << button.label;
        // The far corner is tested at x2, y2 itself because the rectangle includes its edges.
        EXPECT_EQ(panel[button.y2 * 400 + button.x2], 0x0000FF00u) << button.label;
    }
    EXPECT_EQ(labelled, 16);
}


}  // namespace
