// Placeholder until the projections are written.
#include "mesh/tex_coords.h"

void projectTexCoords() {}
void scrollTexture(int, int) {}
