// Owns the texture image. (Fills to be written.)
#include "maps/texture.h"

alignas(64) uint32_t textureImage[mapCells];

void makeStripeTexture() {}
void makeXorTexture() {}
void makeWhiteTexture() {}
