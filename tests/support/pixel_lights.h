// Offers the per-pixel model tests the three pixel lights as the program holds
// them after start-up (direction normalised), written out here rather than taken
// from the light sources under test.
#pragma once

#include "maps/light_sources.h"
#include "core/vector.h"

namespace support {

struct TableLights {
    PixelLight l[3] = {
        {{0, 0, -1, 0}, {50, 49, 44, 0}, {30, 41, 30, 0}, {255, 255, 5, 0}},
        {{-0.5f, -0.5f, -1, 0}, {32, 27, 17, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}},
        {{0.5f, 0.5f, -1, 0}, {13, 1, 80, 0}, {7, 3, 17, 0}, {25, 255, 255, 0}},
    };
    TableLights()
    {
        for (PixelLight& p : l)
            vec4Normalize(p.direction);
    }
};

// Three lights picked so each term of the per-pixel colour is easy to work by
// hand: light 0 faces the viewer, light 1 away, light 2 lies along x; w
// components 0.
struct WorkedLights {
    PixelLight l[3];
    WorkedLights()
    {
        l[0] = {Vec4{0, 0, -1, 0}, Vec4{100, 200, 10.5f, 0}, Vec4{1, 2, 3, 0}, Vec4{20, 100, 0, 0}};
        l[1] = {Vec4{0, 0, 1, 0}, Vec4{50, 0, 0, 0}, Vec4{40, 0, 0, 0}, Vec4{180, 0, 0, 0}};
        l[2] = {Vec4{1, 0, 0, 0}, Vec4{0, 0, 200, 0}, Vec4{5, 0, 40, 0}, Vec4{0, 0, 0, 0}};
    }
};

}  // namespace support
