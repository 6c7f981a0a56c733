// The key P: the client area as last presented, written as quenmara-NNNN.png
// with the first free number from 0001. The picture is written to a temporary
// file that takes a name only where nothing has it, so an existing file is
// never overwritten, even one that appears while the names are tried.
#pragma once

#include <string>

constexpr int screenshotLastNumber = 9999;

// "quenmara-0001.png" for 1.
std::string screenshotName(int number);

// Writes the client surface into folder under the first free name. True with
// the name (without the folder); false with the reason, leaving no file behind.
bool writeScreenshot(const std::string& folder, std::string& name, std::string& why);

// Key P: writeScreenshot into the current folder; the status line "Saved NAME
// in FOLDER", or the reason on stderr and in the status line.
void takeScreenshot();
