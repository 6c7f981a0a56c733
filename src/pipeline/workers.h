// Render workers and the shading-model dispatch: every face, edge or vertex of
// the mesh handed to the current model's rasterizer, region by region.
//
// The regions are fixed by the model (two halves, four quadrants, or the whole
// area on the window thread). Each region is drawn by renderRegion, which walks
// every face in order and leaves rejection and clipping to the rasterizer, so
// regions never write the same element and need no lock. The regions of a frame
// run on a pool of threads kept for the life of the process; the calling
// (window) thread takes a region too and returns only when all are drawn.
//
// Threads are not pinned to processors and keep the default priority: pinning
// would crowd every frame onto the first processors of a many-core machine, and
// raising priority needs privileges.
//
// Later splitting: a region can be cut into row strips handed to more threads as
// long as each strip still rejects faces by its region's rows and only clips its
// writes to the strip; that needs the rasterizers to take both row ranges.
#pragma once

#include "raster/raster.h"

// Threads that draw a frame, the window thread included (0: all hardware
// threads; 1: everything on the window thread). Not during a frame.
void setRenderThreadCount(int threads);
// The resolved count (at least 1).
int renderThreadCount();

// Draws the current model for the whole frame; returns when every region is done.
void runRenderWorkers();

// The regions of model's frame over the screen buffers: 2 halves, 4 quadrants, or
// the whole area (1) for the window-thread models. Returns the count.
int frameRegions(int model, RasterTarget regions[4]);

// Draws every face (edge, vertex) of the mesh with model, clipped to region.
void renderRegion(int model, const RasterTarget& region);

// Runs job(i, context) for i = 0 .. count - 1 on the pool and the calling thread;
// returns when all have finished. Jobs must not write the same memory.
void runParallel(int count, void (*job)(int index, void* context), void* context);
