// Offers a fixture with the program's buffers for a 640 x 480 display (render
// area 240 x 380, centre (120, 190)) and the program's state as at start-up
// (resetProgramState); after each test it releases the store and the buffers and
// resets that state again. A fixture that adds to it calls these first in SetUp
// (under ASSERT_NO_FATAL_FAILURE) and last in TearDown.
#pragma once

#include <gtest/gtest.h>

#include "mesh/mesh_store.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "shell/startup.h"

namespace support {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initScreen(640, 480));
        resetProgramState();
    }
    void TearDown() override
    {
        releaseStore();
        mesh = Mesh{};
        releaseScreen();
        resetProgramState();
    }
};

}  // namespace support
