// The panel font table and drawText: stored layout, which bits of the glyphs are ink,
// and what drawText writes and leaves alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/font.h"
#include "panel/panel_draw.h"
#include "platform/platform.h"
#include "support/canvas.h"

namespace {
constexpr uint32_t background = 0x12345678;
constexpr uint32_t white = 0x00FFFFFF;

// The stored layout, written out here on its own: row r of code c.
uint8_t storedRow(int c, int r) { return panelFont[(c / 16) * 256 + r * 16 + (15 - c % 16)]; }
bool inkAt(int c, int r, int i) { return !(storedRow(c, r) & (1u << i)); }

// '#' white, '.' background, '?' anything else.
std::string picture(const std::vector<uint32_t>& px, int width, int height)
{
    return support::picture(px, width, height, white, background);
}

int inkCount(int c)
{
    int n = 0;
    for (int r = 0; r < 16; ++r)
        for (int i = 0; i < 8; ++i)
            n += inkAt(c, r, i);
    return n;
}

// Rows of the glyph that carry ink, as a bit set.
uint32_t inkRows(int c)
{
    uint32_t rows = 0;
    for (int r = 0; r < 16; ++r)
        if (storedRow(c, r) != 0xFF)
            rows |= 1u << r;
    return rows;
}
}  // namespace

TEST(PanelFont, GlyphOfAIsStoredRightToLeftInItsBand)
{
    // 'A' = 0x41: band 4, byte 15 - 1 = 14 of each row; row 2 is the apex
    // "...##..." (pixels 3 and 4, bits 3 and 4 clear), row 7 the bar ".######.".
    EXPECT_EQ(panelFont[4 * 256 + 2 * 16 + 14], 0xE7);
    EXPECT_EQ(panelFont[4 * 256 + 7 * 16 + 14], 0x81);
    EXPECT_EQ(panelFont[4 * 256 + 0 * 16 + 14], 0xFF);
    EXPECT_GT(inkCount('A'), 0);
}

TEST(PanelFont, PrintableGlyphsInkAsTheirBitsSay)
{
    EXPECT_EQ(inkCount(' '), 0);
    for (int c = 0x21; c <= 0x7E; ++c)
        EXPECT_GT(inkCount(c), 0) << "code " << c;
    const uint32_t capitalRows = 0x1FFCu;  // rows 2 to 12
    for (int c = 'A'; c <= 'Z'; ++c) {
        EXPECT_EQ(inkRows(c) & ~capitalRows, 0u) << char(c);
        EXPECT_TRUE(inkRows(c) & (1u << 2)) << char(c) << " reaches the cap line";
        EXPECT_TRUE(inkRows(c) & (1u << 12)) << char(c) << " sits on the baseline";
    }
    for (int c = '0'; c <= '9'; ++c)
        EXPECT_EQ(inkRows(c) & ~capitalRows, 0u) << char(c);
    for (char c : std::string("gjpqy"))
        EXPECT_TRUE(inkRows(c) & (1u << 13)) << c << " has a descender";
    for (char c : std::string("acemnorsuvwxz"))
        EXPECT_EQ(inkRows(c) & ~0x1FE0u, 0u) << c << " stays between rows 5 and 12";
}

TEST(PanelFont, EveryPrintableGlyphIsDistinct)
{
    for (int a = 0x20; a <= 0x7E; ++a)
        for (int b = a + 1; b <= 0x7E; ++b) {
            bool same = true;
            for (int r = 0; r < 16 && same; ++r)
                same = storedRow(a, r) == storedRow(b, r);
            EXPECT_FALSE(same) << char(a) << " and " << char(b);
        }
}

TEST(PanelFont, DrawTextWritesInkOnlyAndAdvancesEightPixels)
{
    // Two glyphs at (3, 1) in a 24 x 18 target with pitch 24.
    const int w = 24, h = 18;
    std::vector<uint32_t> px(size_t(w) * h, background);
    drawText(3, 1, "Ag", px.data(), w);
    std::vector<uint32_t> expected(px.size(), background);
    const char text[] = "Ag";
    for (int k = 0; k < 2; ++k)
        for (int r = 0; r < 16; ++r)
            for (int i = 0; i < 8; ++i)
                if (inkAt(static_cast<unsigned char>(text[k]), r, i))
                    expected[size_t(1 + r) * w + 3 + 8 * k + i] = white;
    EXPECT_EQ(px, expected) << "got:\n" << picture(px, w, h) << "expected:\n" << picture(expected, w, h);
}

TEST(PanelFont, SpaceAndHighCodesDrawNothing)
{
    // Codes above 127 read bands 8 to 15, which hold no glyph: no ink, and no
    // read before the table through a sign-extended character.
    std::string text = " ";
    for (int c = 128; c < 256; ++c)
        text += char(c);
    const int w = 8 * int(text.size()), h = 16;
    std::vector<uint32_t> px(size_t(w) * h, background);
    drawText(0, 0, text.c_str(), px.data(), w);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(px[size_t(y) * w + x], background) << "code " << (x / 8 == 0 ? 32 : 127 + x / 8) << " row " << y;
    for (int c = 128; c < 256; ++c)
        for (int r = 0; r < 16; ++r)
            EXPECT_EQ(storedRow(c, r), 0xFF) << "code " << c;
}

TEST(PanelFont, ClientTextIsWhiteOnBlack)
{
    platform::createClientSurface(20, 20);
    platform::drawClientText(2, 1, "A", 1);
    const uint32_t* p = platform::clientPixels();
    for (int r = 0; r < 16; ++r)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(p[(1 + r) * 20 + 2 + i], inkAt('A', r, i) ? white : 0u) << i << "," << r;
    EXPECT_EQ(p[0], 0x00808080u);            // outside the cell: never painted
    EXPECT_EQ(p[17 * 20 + 2], 0x00808080u);  // below it
    EXPECT_EQ(p[1 * 20 + 10], 0x00808080u);  // right of it
}
