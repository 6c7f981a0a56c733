// The client surface both backends show, in memory of its own or lent by the
// backend: presentation blits, text output in the panel font, and PNG files of
// any 32-bit buffer (through an AtomicFile).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/common/font.h"
#include "platform/common/png_encode.h"
#include "platform/platform.h"

namespace platform {
namespace {
constexpr uint32_t neverPainted = 0x00808080;  // grey

// One picture of width * height pixels, rows packed with no padding. While the memory is lent, own
// is empty and pixels points outside it; otherwise pixels must follow own's buffer whenever that
// is reallocated.
struct Surface {
    std::vector<uint32_t> own;
    // own.data(), or memory a backend lent (moveClientSurfaceInto).
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool dirty = false;
    uint64_t writes = 0;  // see clientWrites
};
Surface surface;
}  // namespace

uint64_t clientWrites() { return surface.writes; }

void createClientSurface(int width, int height)
{
    surface.width = width;
    surface.height = height;
    // The swap drops the old buffer and starts the new one wholly grey. A lent buffer is simply
    // let go of, so the surface is back in its own memory after this.
    std::vector<uint32_t>(size_t(width) * height, neverPainted).swap(surface.own);
    surface.pixels = surface.own.data();
    surface.dirty = true;
    ++surface.writes;
}

// False before the first createClientSurface, when pixels is still null.
bool clientSurfaceLent() { return surface.pixels && surface.pixels != surface.own.data(); }

void moveClientSurfaceInto(uint32_t* memory)
{
    // Moving onto the current memory must stop here: if that were own's buffer, the release below
    // would leave pixels dangling.
    if (!memory || memory == surface.pixels)
        return;
    // The target needs room for width * height pixels. The copy comes before own is released,
    // since pixels may still point into it.
    std::copy_n(surface.pixels, size_t(surface.width) * surface.height, memory);
    surface.pixels = memory;
    ++surface.writes;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint32_t>().swap(surface.own);
}

void moveClientSurfaceHome()
{
    if (!clientSurfaceLent())
        return;
    // Reads the lent memory, so the backend must keep it valid until this returns.
    surface.own.assign(surface.pixels, surface.pixels + size_t(surface.width) * surface.height);
    surface.pixels = surface.own.data();
    ++surface.writes;
}

int clientWidth() { return surface.width; }
int clientHeight() { return surface.height; }
// The pointer goes stale when createClientSurface or either move switches the memory; fetch it
// again afterwards.
const uint32_t* clientPixels() { return surface.pixels; }
bool clientSurfaceDirty() { return surface.dirty; }
void clearClientSurfaceDirty() { surface.dirty = false; }

// Leaves dirty and writes alone; presentPixels adds both. The pitch counts pixels, not bytes.
void copyPixelsToClient(const uint32_t* pixels, int width, int height, int pitch, int clientX, int clientY)
{
    // The columns that land inside the client area, the same for every row.
    const int64_t first = std::max<int64_t>(0, -int64_t(clientX));
    // With a client 800 wide, a 100-wide image at clientX 750 gets columns 0 .. 49, and at clientX
    // -10 columns 10 .. 99.
    const int64_t last = std::min<int64_t>(width, int64_t(surface.width) - clientX);
    // Also keeps a negative last - first from becoming a huge memcpy size.
    if (first >= last)
        return;
    for (int y = 0; y < height; ++y) {
        const int64_t cy = int64_t(clientY) + y;
        if (cy < 0 || cy >= surface.height)
            continue;
        std::memcpy(&surface.pixels[size_t(cy) * size_t(surface.width) + size_t(clientX + first)],
                    pixels + size_t(y) * size_t(pitch) + size_t(first), size_t(last - first) * 4);
    }
}

void markClientSurfaceDirty() { surface.dirty = true; }

void presentPixels(const uint32_t* pixels, int width, int height, int pitch, int clientX, int clientY)
{
    copyPixelsToClient(pixels, width, height, pitch, clientX, clientY);
    surface.dirty = true;
    ++surface.writes;
}

// Each source pixel becomes a block of scale x scale client pixels; a scale of 1 or less is a
// plain copy.
void presentScaledPixels(const uint32_t* pixels, int width, int height, int pitch, int clientX, int clientY,
                         int scale)
{
    if (scale <= 1) {
        presentPixels(pixels, width, height, pitch, clientX, clientY);
        return;
    }
    // The source columns with any client column inside the client area.
    const int64_t first = std::max<int64_t>(0, (-int64_t(clientX)) / scale);
    // Rounded up to keep a partly visible last column: at scale 3, clientX 0 and client width 100,
    // (100 + 2) / 3 = 34, and column 33 shows only client column 99.
    const int64_t last = std::min<int64_t>(width, (int64_t(surface.width) - clientX + scale - 1) / scale);
    if (first >= last)
        return;
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = pixels + size_t(y) * size_t(pitch);
        for (int r = 0; r < scale; ++r) {
            const int64_t cy = int64_t(clientY) + int64_t(y) * scale + r;
            if (cy < 0 || cy >= surface.height)
                continue;
            uint32_t* row = &surface.pixels[size_t(cy) * size_t(surface.width)];
            for (int64_t x = first; x < last; ++x) {
                // Clips the blocks that straddle the left or right edge.
                const int64_t c0 = std::max<int64_t>(0, int64_t(clientX) + x * scale);
                const int64_t c1 = std::min<int64_t>(surface.width, int64_t(clientX) + (x + 1) * scale);
                for (int64_t c = c0; c < c1; ++c)
                    row[c] = source[x];
            }
        }
    }
    surface.dirty = true;
    ++surface.writes;
}

// Clipped pixel by pixel, so the rectangle may hang over any edge. An empty one paints nothing but
// still counts as a write.
void fillClientRect(int x, int y, int width, int height, uint32_t colour)
{
    for (int row = y; row < y + height; ++row) {
        if (row < 0 || row >= surface.height)
            continue;
        for (int col = x; col < x + width; ++col)
            if (col >= 0 && col < surface.width)
                surface.pixels[size_t(row) * surface.width + col] = colour;
    }
    surface.dirty = true;
    ++surface.writes;
}

// Draws exactly length bytes in opaque cells of 8 x 16 pixels times scale: black glyph, white
// background. No byte ends the text or starts a new line.
void drawClientText(int x, int y, const char* text, int length, int scale)
{
    scale = std::max(scale, 1);
    for (int i = 0; i < length; ++i) {
        // Plain char may be signed; the cast keeps bytes above 127 from turning negative.
        const auto c = static_cast<uint8_t>(text[i]);
        for (int r = 0; r < 16 * scale; ++r) {
            const int64_t row = int64_t(y) + r;
            if (row < 0 || row >= surface.height)
                continue;
            const uint8_t bits = glyphRow(c, r / scale);
            for (int b = 0; b < 8 * scale; ++b) {
                // Bit 0 is the leftmost pixel of a glyph row. At scale 2, b = 0 and 1 both show
                // bit 0, and the second character starts at x + 16.
                const int64_t col = int64_t(x) + int64_t(i) * 8 * scale + b;
                if (col >= 0 && col < surface.width)
                    surface.pixels[size_t(row) * surface.width + size_t(col)] =
                        (bits & (1u << (b / scale))) ? 0u : 0x00FFFFFFu;
            }
        }
    }
    surface.dirty = true;
    ++surface.writes;
}

namespace {
// On failure returns false with the reason in errno.
bool writePngFile(const char* path, Placement placement, const uint32_t* pixels, int width, int height, int pitch)
{
    AtomicFile file;
    if (!file.begin(path, placement)) {
        errno = file.error();
        return false;
    }
    // The commit runs only after the whole image is encoded, so a half-written picture is never
    // committed.
    if (encodePng(file, pixels, width, height, pitch) && file.commit())
        return true;
    // No file error: libpng itself gave up (no memory, or a size it refuses).
    errno = file.error() ? file.error() : ENOMEM;
    return false;
}
}  // namespace

bool writePng(const char* path, const uint32_t* pixels, int width, int height, int pitch)
{
    return writePngFile(path, Placement::Replace, pixels, width, height, pitch);
}

bool writeNewPng(const char* path, const uint32_t* pixels, int width, int height, int pitch)
{
    return writePngFile(path, Placement::KeepExisting, pixels, width, height, pitch);
}

}  // namespace platform
