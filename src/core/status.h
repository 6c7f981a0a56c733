// The status line: a short report of what the program just did ("Saved
// teapot.obj in /home/u/models"), shown for a few seconds at the foot of the
// render area and written to standard output as it is posted. Anything may post
// one; the main loop shows the newest.
#pragma once

#include <string>

// How long a status text stays on screen.
constexpr double statusShowMs = 3000;

// Makes text the status line from now on and prints "status: TEXT" on stdout
// (flushed), one line: line breaks in text become spaces.
void postStatus(const std::string& text);

// The status text to show at nowMs: the newest one while it is younger than
// statusShowMs, otherwise empty.
const std::string& statusToShow(double nowMs);

// When the status text showing at nowMs goes away (nowMs itself or later); 0
// when none shows.
double statusEndsAt(double nowMs);

// No status line (a test or a new start).
void clearStatus();
