// Controls of the headless backend: the display size it pretends to have, a hook
// run at every event pump (the script driver) and the source of dialog answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace headless {

void setDisplaySize(int width, int height);

// Called once per event pump, that is once per pass of the main loop.
void setPumpHook(std::function<void()> hook);

// Answers the next file dialog: returns true with a path to choose, false to cancel.
void setDialogAnswerSource(std::function<bool(std::string&)> source);

// Message boxes shown so far (their texts), for tests.
const std::vector<std::string>& messageBoxes();
void clearMessageBoxes();

bool windowOpen();
// Windows opened since the process started, for tests of what opens none.
int windowsOpened();

// The window's title as last set, and whether text input is on, for tests.
const std::string& windowTitle();
bool textInputOn();
// How the window was opened, full screen as last toggled, for tests.
const platform::WindowShape& windowShape();

}  // namespace headless
