// Render workers and the shading-model dispatch: every face, edge or vertex of
// the mesh handed to the current model's rasterizer, by region.
#pragma once

// Render threads the pool may use beyond the regions the models fix (0: all
// hardware threads). Set once before the first frame.
void setRenderThreadCount(int threads);
int renderThreadCount();

// Draws the current model for the whole frame; returns when every worker is done.
void runRenderWorkers();
