// The button table: first-match hot keys, state wrap, rectangles with inclusive edges.
#include <gtest/gtest.h>

#include <cstring>

#include "panel/buttons.h"
#include "shell/startup.h"

namespace {
class ButtonTableTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
};
}  // namespace

TEST_F(ButtonTableTest, InitialStates)
{
    EXPECT_EQ(stateOf(btnDrawModel), 17);
    EXPECT_EQ(stateOf(btnRotary), 0);
    EXPECT_EQ(stateOf(btnRunStop), 1);
    EXPECT_EQ(stateOf(btnMotionBlur), 1);
    EXPECT_EQ(stateOf(btnSetTextureArea), 1);
    EXPECT_EQ(stateOf(btnApproxTolerance), 1);
    EXPECT_EQ(stateOf(btnBezierDerives), 1);
    EXPECT_EQ(buttonTable[buttonCount].pressed, 0xFFFF);
    EXPECT_STREQ(buttonTable[btnAreaWholePos].label, "t&d wh|pos");
    EXPECT_STREQ(stateLabelOf(buttonTable[btnApproxTolerance]), "2   ");
    EXPECT_EQ(stateLabelOf(buttonTable[btnDrawModel]), nullptr);
}

TEST_F(ButtonTableTest, FKeyAlwaysAdvancesDisplacementFactor)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(advanceHotKey(0x46));
    EXPECT_EQ(stateOf(btnDisplaceFactor), 1);
    EXPECT_EQ(stateOf(btnAreaWholePos), 0);
    EXPECT_EQ(pendingCommand, 20);
}

TEST_F(ButtonTableTest, DrawModelWrapsAfterEighteenPresses)
{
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
    EXPECT_FALSE(advanceHotKey(0));
    EXPECT_EQ(pendingCommand, 0);
}

TEST_F(ButtonTableTest, BothZoomKeys)
{
    advanceHotKey(0x6B);
    EXPECT_EQ(pendingCommand, 3);
    advanceHotKey(0x6D);
    EXPECT_EQ(pendingCommand, 4);
}

TEST_F(ButtonTableTest, RectangleEdgesBelongToTheButton)
{
    struct Case {
        int x, y;
        int expected;  // index, -1 for none
    } cases[] = {
        {2, 2, btnRotary},   {85, 20, btnRotary},     {86, 10, -1},           {85, 21, -1},
        {2, 22, btnMotionBlur}, {130, 42, btnCurrentObject}, {212, 240, btnAreaWholePos},
        {340, 40, btnRemoveUnused}, {341, 40, -1}, {-1, 5, -1}, {258, 41, -1},
    };
    for (const Case& c : cases) {
        const Button* b = buttonAt(c.x, c.y);
        if (c.expected < 0)
            EXPECT_EQ(b, nullptr) << c.x << "," << c.y;
        else
            EXPECT_EQ(b, &buttonTable[c.expected]) << c.x << "," << c.y;
    }
}

TEST_F(ButtonTableTest, RandomShadowCyclesTwoHundredFiftyFiveStates)
{
    for (int i = 0; i < 255; ++i) {
        pendingCommand = 0;
        advanceButton(buttonTable[btnRandomShadow]);
        EXPECT_EQ(pendingCommand, 16);
    }
    EXPECT_EQ(stateOf(btnRandomShadow), 0);
}
