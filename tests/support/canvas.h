// Offers drawing tests a small frame and depth buffer (Canvas) with optional
// spare rows and guard words after them, RasterTarget views of it, the frame as
// rows of characters so a failed comparison prints the picture, and the pixel
// word and float-depth conversions those tests write their expectations in.
// Each test keeps its own fills, corners and expected pictures.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "raster/raster.h"

namespace support {

// Written where nothing may draw: guard words past the buffers, untouched pixels.
constexpr uint32_t guardWord = 0xDEADBEEF;

// A pixel word from its channels, blue in byte 0; the fourth byte left 0.
inline uint32_t bgr(uint32_t blue, uint32_t green, uint32_t red) { return blue | green << 8 | red << 16; }

// The depth word of the float-depth models for depth z.
inline int32_t floatBits(float z) { return std::bit_cast<int32_t>(z); }
inline float bitsFloat(int32_t bits) { return std::bit_cast<float>(bits); }

// charOf(pixel) for each pixel of the first `rows` rows of a frame of the given
// width, one line per row.
template <typename CharOf>
std::string pictureOf(const std::vector<uint32_t>& frame, int width, int rows, CharOf charOf)
{
    std::string s;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x)
            s += charOf(frame[size_t(y) * size_t(width) + size_t(x)]);
        s += '\n';
    }
    return s;
}
// '#' for pixels that differ from fill, '.' elsewhere.
inline std::string picture(const std::vector<uint32_t>& frame, int width, int rows, uint32_t fill)
{
    return pictureOf(frame, width, rows, [fill](uint32_t p) { return p == fill ? '.' : '#'; });
}
// '#' for `value`, '.' for `untouched`, '?' for anything else.
inline std::string picture(const std::vector<uint32_t>& frame, int width, int rows, uint32_t value, uint32_t untouched)
{
    return pictureOf(frame, width, rows, [=](uint32_t p) { return p == value ? '#' : (p == untouched ? '.' : '?'); });
}

// What each buffer holds after its width x height words.
struct Extra {
    int spareRows = 0;    // whole rows below the area, filled like it; pictures show them
    int frameGuards = 0;  // then this many guard words after the frame
    int depthGuards = 0;  // and after the depth buffer
};

struct Canvas {
    int width, height;  // the area every target covers
    Extra extra;
    std::vector<uint32_t> frame;  // row pitch width
    std::vector<int32_t> depth;   // integer depth or float bits, as the model keeps it

    // Pixels `fill` and depths `depthFill`, spare rows alike, guard words guardWord.
    Canvas(int w, int h, uint32_t fill, int32_t depthFill, Extra e = {})
        : width(w),
          height(h),
          extra(e),
          frame(words() + size_t(e.frameGuards), guardWord),
          depth(words() + size_t(e.depthGuards), int32_t(guardWord))
    {
        std::fill(frame.begin(), frame.begin() + std::ptrdiff_t(words()), fill);
        std::fill(depth.begin(), depth.begin() + std::ptrdiff_t(words()), depthFill);
    }

    // Rows ymin..ymax-1, columns xmin..xmax-1.
    RasterTarget region(int ymin, int ymax, int xmin, int xmax)
    {
        return RasterTarget{frame.data(), depth.data(), width, height, ymin, ymax, xmin, xmax};
    }
    RasterTarget band(int ymin, int ymax) { return region(ymin, ymax, 0, width); }
    RasterTarget whole() { return region(0, height, 0, width); }

    uint32_t at(int x, int y) const { return frame[index(x, y)]; }
    int32_t depthAt(int x, int y) const { return depth[index(x, y)]; }
    float floatDepthAt(int x, int y) const { return bitsFloat(depth[index(x, y)]); }

    // Every guard word after both buffers still guardWord.
    bool guardsIntact() const
    {
        const auto isGuard = [](auto v) { return uint32_t(v) == guardWord; };
        return std::all_of(frame.begin() + std::ptrdiff_t(words()), frame.end(), isGuard) &&
               std::all_of(depth.begin() + std::ptrdiff_t(words()), depth.end(), isGuard);
    }
    // Every pixel of the area still `fill`.
    bool untouched(uint32_t fill) const
    {
        return std::all_of(frame.begin(), frame.begin() + std::ptrdiff_t(width) * height,
                           [fill](uint32_t v) { return v == fill; });
    }

    // The pictures above of the area, spare rows last.
    template <typename CharOf>
    std::string pictureOf(CharOf charOf) const
    {
        return support::pictureOf(frame, width, height + extra.spareRows, charOf);
    }
    std::string picture(uint32_t fill) const { return support::picture(frame, width, height + extra.spareRows, fill); }
    std::string picture(uint32_t value, uint32_t untouched) const
    {
        return support::picture(frame, width, height + extra.spareRows, value, untouched);
    }

private:
    size_t words() const { return size_t(width) * size_t(height + extra.spareRows); }
    size_t index(int x, int y) const { return size_t(y) * size_t(width) + size_t(x); }
};

// An expected picture: each row followed by a line break.
inline std::string rows(std::initializer_list<const char*> list)
{
    std::string s;
    for (const char* r : list)
        s += std::string(r) + '\n';
    return s;
}

}  // namespace support
