// Placeholder until the floor and shadows are written.
#include "pipeline/floor_shadow.h"

void drawFloorAndShadows() {}
