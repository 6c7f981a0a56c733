// Checks quenmara's window as the X server shows it, from the screen file of
// an Xvfb started with -fbdir (XWD format):
//   quenmara_window_check SCREENFILE X Y WIDTH HEIGHT SCALE
// The window's client area is WIDTH x HEIGHT at screen position (X, Y), laid
// out at interface scale SCALE, with shading model 0 ("Shadow + spot light")
// on and no swept surface. The layout it expects, from the window's size alone:
// the screen is the client area without the 30 x SCALE title strip, rounded
// down to even; the render area (screen width - 400 x SCALE) x (screen height
// - 100 x SCALE) below the strip; the panel's 400 x 250 pixels at the screen's
// right edge, each SCALE x SCALE client pixels. It checks:
//   - the panel: its pixels come in whole SCALE x SCALE blocks, and outline
//     pixels of the first and the "speed" button are green where they belong;
//   - the render area: model 0's floor fills its last row and its last column
//     below the panel;
//   - no stale pixels: below the render area, right of it below the panel and
//     in the odd column or row past the screen, everything is the background.
// Prints one line with what it found; exit status 0 when everything holds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
constexpr uint32_t background = 0;
constexpr uint32_t green = 0x0000FF00;

struct Screen {
    int width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> bytes;
    size_t offset = 0;
    bool bigEndian = false;

    uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0xFFFFFFFFu;
        const uint8_t* p = bytes.data() + offset + size_t(y) * size_t(pitch) + size_t(x) * 4;
        const uint32_t v = bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                                     : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        return v & 0x00FFFFFFu;
    }
};

uint32_t field(const std::vector<uint8_t>& b, int index)
{
    const size_t i = size_t(index) * 4;
    return uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | b[i + 3];
}

bool readScreen(const char* path, Screen& s, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (s.bytes.size() < 100) {
        why = "no XWD screen file";
        return false;
    }
    // XWD header: 25 big-endian 32-bit fields, then the window name, then
    // ncolors colour entries of 12 bytes, then the pixels.
    const uint32_t headerSize = field(s.bytes, 0), byteOrder = field(s.bytes, 7);
    const uint32_t bitsPerPixel = field(s.bytes, 11), bytesPerLine = field(s.bytes, 12);
    const uint32_t colours = field(s.bytes, 19);
    s.width = int(field(s.bytes, 4));
    s.height = int(field(s.bytes, 5));
    s.pitch = int(bytesPerLine);
    s.bigEndian = byteOrder != 0;
    s.offset = size_t(headerSize) + size_t(colours) * 12;
    if (bitsPerPixel != 32 || s.offset + size_t(s.pitch) * size_t(s.height) > s.bytes.size()) {
        why = "not a 32-bit XWD screen";
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: quenmara_window_check SCREENFILE X Y WIDTH HEIGHT SCALE\n");
        return 2;
    }
    Screen shot;
    std::string why;
    if (!readScreen(argv[1], shot, why)) {
        std::printf("window_check: %s\n", why.c_str());
        return 1;
    }
    const int ox = std::atoi(argv[2]), oy = std::atoi(argv[3]);
    const int width = std::atoi(argv[4]), height = std::atoi(argv[5]), s = std::atoi(argv[6]);
    const auto at = [&](int x, int y) { return shot.at(ox + x, oy + y); };

    const int screenW = width & ~1, screenH = (height - 30 * s) & ~1;
    const int renderW = screenW - 400 * s, renderH = screenH - 100 * s, top = 30 * s;
    const int panelX = renderW;
    std::vector<std::string> faults;

    // The panel: whole blocks, and the outlines at their places.
    int brokenBlocks = 0;
    for (int py = 0; py < 250; ++py)
        for (int px = 0; px < 400; ++px) {
            const uint32_t first = at(panelX + px * s, py * s);
            for (int j = 0; j < s; ++j)
                for (int i = 0; i < s; ++i)
                    brokenBlocks += at(panelX + px * s + i, py * s + j) != first;
        }
    if (brokenBlocks > 0)
        faults.push_back(std::to_string(brokenBlocks) + " panel pixels break their blocks");
    const int outline[][2] = {{2, 2}, {2, 20}, {85, 2}, {85, 20}, {258, 2}, {340, 20}};
    for (const auto& p : outline)
        if (at(panelX + p[0] * s, p[1] * s) != green)
            faults.push_back("no outline at panel pixel (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")");
    if (at(panelX + 86 * s, 2 * s) != background)
        faults.push_back("the panel does not start at column " + std::to_string(panelX));

    // The render area: the floor in its last row and its last column.
    int lastRow = 0, lastColumn = 0;
    for (int x = 0; x < renderW; ++x)
        lastRow += at(x, top + renderH - 1) != background;
    const int columnFrom = std::max(top, 250 * s);
    for (int y = columnFrom; y < top + renderH; ++y)
        lastColumn += at(renderW - 1, y) != background;
    if (2 * lastRow < renderW)
        faults.push_back("the render area's last row holds " + std::to_string(lastRow) + " floor pixels");
    if (2 * lastColumn < top + renderH - columnFrom)
        faults.push_back("the render area's last column holds " + std::to_string(lastColumn) + " floor pixels");

    // Nothing but the background where the layout draws nothing.
    long stale = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool below = y >= top + renderH;
            const bool right = x >= panelX && y >= 250 * s;
            const bool past = x >= screenW || y >= screenH + top;
            if ((below || right || past) && at(x, y) != background) {
                if (stale++ == 0)
                    firstX = x, firstY = y;
            }
        }
    if (stale > 0)
        faults.push_back(std::to_string(stale) + " stale pixels, the first at (" + std::to_string(firstX) + ", " +
                         std::to_string(firstY) + ")");

    std::printf("window_check: %dx%d at scale %d: render area %dx%d at (0, %d), panel at %d", width, height, s,
                renderW, renderH, top, panelX);
    for (const std::string& f : faults)
        std::printf("; %s", f.c_str());
    std::printf("\n");
    return faults.empty() ? 0 : 1;
}
