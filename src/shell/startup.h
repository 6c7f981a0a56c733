// Start-up and shut-down of the program, shared by quenmara and quenmara-headless.
#pragma once

#include <cstdint>
#include <string>

#include "panel/undo.h"

struct StartupOptions {
    std::string objectFile;  // answers the start-up file dialog when not empty
    int scale = 0;           // interface scale; 0: the one the desktop calls for
    bool fullscreen = false; // all of the display instead of a maximised window
    uint64_t undoMemory = defaultUndoMemory;  // bytes the undo history may hold
};

// Runs the start-up sequence. True when the main loop should run; otherwise the
// program ends with exitCode (0 after a cancelled dialog, non-zero on failure).
bool startup(const StartupOptions& options, int& exitCode);
void shutdown();

// Every setting and every piece of state the program changes as it runs back
// at its load-time value: the buttons, rotation, lights and spot light, command
// settings, tea-set control points, profile, view, work area and mesh-edit
// selection, the pointer's drags, and an empty undo history. The view and the work area follow the screen metrics, so start-up
// calls it once the screen is made; test fixtures call it around each test.
void resetProgramState();

// Start-up's lights and maps, in order: light directions and pixel lights
// normalised, environment map, light map, bump map, stripe texture.
void buildLightsAndMaps();

// Start-up then the main loop; the process's exit code.
int runProgram(const StartupOptions& options);
