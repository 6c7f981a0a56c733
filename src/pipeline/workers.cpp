// Render workers and the shading-model dispatch.
#include "pipeline/workers.h"

namespace {
int requestedThreads = 0;
}

void setRenderThreadCount(int threads) { requestedThreads = threads; }
int renderThreadCount() { return requestedThreads; }

void runRenderWorkers() {}
