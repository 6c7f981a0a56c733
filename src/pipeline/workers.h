// Render workers and the shading-model dispatch: every face, edge or vertex of
// the mesh handed to the current model's rasterizer, region by region.
//
// The regions are fixed by the model (two halves, four quadrants, or the whole
// area for the window-thread models). Each region walks every face in order and
// leaves rejection and clipping to the rasterizer, so regions never write the
// same element and need no lock.
//
// On more than one thread each region's rows are cut further into row strips,
// handed to a pool of threads kept for the life of the process (the calling,
// window thread takes strips too; it returns only when all are drawn). A strip
// draws the faces its region accepts (rejection by the region's rows and
// columns, the rasterizer's), clipped to the strip's rows, in face order: every
// pixel sees the same faces in the same order as with the whole region, so the
// picture is the same on any number of threads. The window-thread models are
// cut the same way over the whole area; lines and nodes are clipped to a strip's
// rows pixel by pixel along their unchanged walk.
//
// Threads are not pinned to processors and keep the default priority: pinning
// would crowd every frame onto the first processors of a many-core machine, and
// raising priority needs privileges.
#pragma once

#include "raster/raster.h"

// Threads that draw a frame, the window thread included (0: all hardware
// threads; 1: everything on the window thread, region after region). Not during
// a frame.
void setRenderThreadCount(int threads);
// The resolved count (at least 1).
int renderThreadCount();

// Draws the current model for the whole frame; returns when every region is done.
void runRenderWorkers();

// The regions of model's frame over the screen buffers: 2 halves, 4 quadrants, or
// the whole area (1) for the window-thread models. Returns the count.
int frameRegions(int model, RasterTarget regions[4]);

// Draws every face (edge, vertex) of the mesh with model, clipped to region (and
// to its strip rows, if it has any).
void renderRegion(int model, const RasterTarget& region);

// The row strips runRenderWorkers cuts model's frame into for `threads`
// participants: rows[0] = 0 < rows[1] < ... < rows[count] = renderHeight, never
// crossing a region's edge (h / 2 for the halves and quadrants). Returns count
// (1 .. maxStrips); one thread gives the regions themselves.
constexpr int maxStrips = 256;
int frameStrips(int model, int threads, int height, int rows[maxStrips + 1]);

// Runs job(i, context) for i = 0 .. count - 1 on the pool and the calling thread;
// returns when all have finished, their writes visible to the caller. Jobs must
// not write the same memory and must not call runParallel themselves.
void runParallel(int count, void (*job)(int index, void* context), void* context);

// runParallel with a callable fn(i).
template <class Fn>
void runParallelFor(int count, Fn& fn)
{
    runParallel(count, [](int i, void* context) { (*static_cast<Fn*>(context))(i); }, &fn);
}
