// The two 512 x 512 light maps, indexed by the x and y of a unit normal.
#pragma once

#include <cstdint>

#include "maps/light_sources.h"
#include "core/types.h"

alignas(64) extern uint32_t lightMap[mapCells];
alignas(64) extern uint32_t environmentMap[mapCells];

// Colour of one light at parameter t (0..1): blue, green, red in 0..255.
void lightColour(double t, const Light& light, uint16_t out[3]);
void buildLightMap();
void buildEnvironmentMap();
