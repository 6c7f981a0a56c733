// PNG encoding through libpng, the native builds' encoder.
#include <png.h>

#include <vector>

#include "platform/common/png_encode.h"

namespace platform {
namespace {
// libpng's output goes through the AtomicFile, so a failed write keeps its
// errno; a failure longjmps back to encodePng without a word on stderr.
void writeToFile(png_structp png, png_bytep data, size_t length)
{
    if (!static_cast<AtomicFile*>(png_get_io_ptr(png))->write(data, length))
        png_error(png, "write failed");
}

void flushNothing(png_structp) {}

void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void pngWarning(png_structp, png_const_charp) {}
}  // namespace

bool encodePng(AtomicFile& file, const uint32_t* pixels, int width, int height, int pitch)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    std::vector<png_byte> row(size_t(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, writeToFile, flushNothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * pitch + x];
            row[size_t(x) * 3 + 0] = png_byte(p >> 16);
            row[size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace platform
