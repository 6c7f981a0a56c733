// The command dispatch: zoom factors, shadow randomisation ranges, settings.
#include <gtest/gtest.h>

#include "maps/light_sources.h"
#include "shell/startup.h"
#include "panel/buttons.h"
#include "panel/commands.h"
#include "pipeline/frame.h"
#include "platform/platform.h"
#include "pipeline/vertex_lighting.h"
#include "raster/internal/gouraud.h"

namespace {
// Presses buttons and runs the resulting command, then checks the view and the command settings it
// changed. The press helper does both steps in the order they need: advancing posts the id and
// sets the new state, and the dispatch acts on them and clears the id. Setup also puts the view
// and the settings back to their defaults, so no test inherits another's zoom or factor.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProgramState();
        view = ViewState{};
        commandSettings = CommandSettings{};
    }
    void press(int index)
    {
        advanceButton(buttonTable[index]);
        dispatchCommand();
    }
};
}  // namespace

TEST_F(CommandTest, ZoomInThenOutLeavesNinetySixPercent)
{
    view.zoom = 334.0f;
    press(btnZoomIn);
    EXPECT_FLOAT_EQ(view.zoom, 400.8f);
    // The factors 1.2 and 0.8 are not inverses: 334 x 1.2 x 0.8 = 320.64.
    press(btnZoomOut);
    EXPECT_NE(view.zoom, 334.0f);
    EXPECT_NEAR(view.zoom, 320.64f, 1e-3f);
    EXPECT_EQ(pendingCommand, 0);
}

TEST_F(CommandTest, ZoomNeverReachesInfinityOrZero)
{
    // 3.0e38 x 1.2 would exceed the largest float, so the step is refused and the zoom keeps its
    // value. Zooming out must still work from there.
    view.zoom = 3.0e38f;
    press(btnZoomIn);
    EXPECT_EQ(view.zoom, 3.0e38f);
    press(btnZoomOut);
    EXPECT_EQ(view.zoom, 3.0e38f * 0.8f);

    view.zoom = 1.3e-38f;
    press(btnZoomOut);  // 1.04e-38 is below the smallest normal float
    EXPECT_EQ(view.zoom, 1.3e-38f);
    press(btnZoomIn);
    EXPECT_EQ(view.zoom, 1.3e-38f * 1.2f);
}

TEST_F(CommandTest, RandomShadowStaysInRange)
{
    view.shadowPlane = Vec4{0.5f, 0.5f, 1.0f, 0.0f};
    vec4Normalize(view.shadowPlane);
    platform::setFixedCycleCounter(true, 12345);
    for (int i = 0; i < 300; ++i) {
        // Taken before the press, which renormalises the plane and so changes z.
        const float zBefore = view.shadowPlane.z;
        press(btnRandomShadow);
        // z is not redrawn, so the drawn x and y are the normalised ones scaled by
        // the same factor as z: at most 254 / 255 before normalisation.
        EXPECT_LE(view.shadowPlane.x * zBefore / view.shadowPlane.z, 254.0f / 255.0f + 1e-5f);
        EXPECT_LE(view.shadowPlane.y * zBefore / view.shadowPlane.z, 254.0f / 255.0f + 1e-5f);
        EXPECT_GE(view.spotPosition.x, -1000.0f);
        EXPECT_LE(view.spotPosition.x, 999.0f);
        EXPECT_GE(view.spotPosition.y, -1000.0f);
        EXPECT_LE(view.spotPosition.y, 999.0f);
        EXPECT_EQ(view.spotPosition.z, -900.0f);
        EXPECT_EQ(view.shadowPlane.w, 0.0f);
        const float len = view.shadowPlane.x * view.shadowPlane.x + view.shadowPlane.y * view.shadowPlane.y +
                          view.shadowPlane.z * view.shadowPlane.z;
        EXPECT_NEAR(len, 1.0f, 1e-5f);
        EXPECT_GE(view.shadowPlane.x, 0.0f);
        EXPECT_GE(view.shadowPlane.y, 0.0f);
    }
    // Reached even when a check above fails, since EXPECT does not leave the test, so the fixed
    // counter does not carry over.
    platform::setFixedCycleCounter(false, 0);
}

TEST_F(CommandTest, DisplacementFactorAndTransparentColour)
{
    EXPECT_EQ(commandSettings.displacementFactor, 5800);
    // The presses reach states 1, 2, 3, 0 and 1. State 0 gives 6800, so the default of 5800 does
    // not come back.
    const int32_t expected[] = {13000, 30000, 60000, 6800, 13000};
    for (int32_t e : expected) {
        press(btnDisplaceFactor);
        EXPECT_EQ(commandSettings.displacementFactor, e);
    }
    press(btnSetTransparentColour);
    EXPECT_EQ(commandSettings.transparentColour, 0u);
    press(btnSetTransparentColour);
    EXPECT_EQ(commandSettings.transparentColour, 0x00FFFFFFu);
}
