// The main loop: render, present, print the model name, handle one message.
#pragma once

// One pass. False when the pass took the quit message (exitCode set).
bool runPass(int& exitCode);
// Passes until the quit message; returns its exit code.
int runMainLoop();
// Number of passes run so far.
unsigned long passCount();
