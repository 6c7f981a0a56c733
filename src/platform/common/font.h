// The panel font: 8 x 16 glyphs for all 256 codes in a 4096-byte table,
// generated at build time from font_glyphs.txt.
#pragma once

#include <cstdint>

extern const uint8_t panelFont[4096];

// Row r (0..15) of the glyph of code c; bit 0 is the leftmost pixel, 0 is ink.
inline uint8_t glyphRow(uint8_t c, int r)
{
    return panelFont[(c / 16) * 256 + r * 16 + (15 - c % 16)];
}
