// What the window tells about the model and the last thing done: the title bar
// names the object and marks it while it has changes not yet saved; the status
// line stands at the foot of the render area for a few seconds.
#pragma once

#include <string>

#include "mesh/model.h"

constexpr const char* windowCaption = "Quenmara SSE3";
// Before the model's name in the title.
constexpr const char* titlePrefix = "Quenmara - ";

// "Quenmara - NAME", with "*" before NAME while modified; the caption alone
// for a model without a name.
std::string windowTitleFor(const CurrentModel& model);

// Once per pass: gives the window the current model's title when it changed.
void updateWindowTitle();
// Forgets the title last given, so that the next update sets it (a new window).
void resetWindowTitle();

// Once per pass, after the render area is presented: the status line, if one
// is showing, in the panel font at the interface scale at the render area's
// bottom left, cut to fit.
void showStatusLine();
