// The main loop: render, present, print the model name, handle one message.
#pragma once

// One pass. False when the pass took the quit message (exitCode set).
bool runPass(int& exitCode);
// Passes until the quit message; returns its exit code.
int runMainLoop();
// Number of passes run so far.
unsigned long passCount();

// Whether a pass could draw anything but the frame the last pass drew, with no
// new message: the object turning (or turned by the last pass's advance), motion
// blur, a mouse button held, a drag under way, a command pending. A status line
// still showing is not counted: it only ends, at a known time.
bool pictureCanChange();

// How long a still picture may rest before a pass is needed: until the status
// line showing at nowMs goes away, or without limit (negative).
double restTimeoutMs(double nowMs);

// Paced frames: the render threads for the next frames, from the mean time the
// last ones took on `threads` threads (rendering and presenting, no waits):
// twice as many when that was over pacedWorkMost of the refresh period, half
// as many when it was under pacedWorkLeast; from 1 to most. A frame that
// fits into the period on fewer threads costs less processor time.
constexpr double pacedWorkMost = 0.7, pacedWorkLeast = 0.25;
int pacedRenderThreads(int threads, int most, double workMs, double periodMs);
