// Owns the switch between the four-lane span loops and the plain reference walk
// of the shared scan skeleton.
#include "raster/internal/scan.h"

bool fourLaneSpans = true;
