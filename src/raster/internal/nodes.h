// Nodes of object (model 14): one white pixel per vertex, no depth, so hidden
// vertices show as well as visible ones.
#pragma once

#include <cstdint>

#include "raster/raster.h"

constexpr uint32_t nodeColour = 0x00FFFFFF;
