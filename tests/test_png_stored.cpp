// The web build's PNG encoder (stored deflate blocks), built here under another
// name beside libpng's and read back with libpng, the reference: the same
// pixels for a tiny picture and for one whose data needs several blocks, and
// refusals where nothing can be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/files.h"
#include "support/png.h"

#define encodePng encodePngStored
#include "../src/platform/web/png_stored.cpp"
#undef encodePng

namespace {
namespace fs = std::filesystem;

bool writeStored(const fs::path& path, const std::vector<uint32_t>& pixels, int width, int height, int pitch)
{
    platform::AtomicFile file;
    return file.begin(path.string(), platform::Placement::Replace) &&
           platform::encodePngStored(file, pixels.data(), width, height, pitch) && file.commit();
}
}  // namespace

TEST(StoredPng, LibpngReadsThePixelsBack)
{
    const fs::path folder = support::freshTestFolder("quenmara_png_stored_");
    // 3 x 2 with a wider pitch; 300 x 250 holds 225,250 data bytes, four blocks.
    const struct {
        int width, height, pitch;
    } sizes[] = {{3, 2, 5}, {300, 250, 300}, {1, 1, 1}};
    for (const auto& size : sizes) {
        std::vector<uint32_t> pixels(size_t(size.pitch) * size_t(size.height));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
        const fs::path path = folder / "picture.png";
        ASSERT_TRUE(writeStored(path, pixels, size.width, size.height, size.pitch));
        int w = 0, h = 0;
        std::vector<uint32_t> read;
        ASSERT_TRUE(support::readPng(path, w, h, read)) << size.width << " x " << size.height;
        ASSERT_EQ(w, size.width);
        ASSERT_EQ(h, size.height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(read[size_t(y) * size_t(w) + size_t(x)], pixels[size_t(y) * size_t(size.pitch) + size_t(x)])
                    << x << ", " << y;
    }
}

TEST(StoredPng, RefusesWhatItCannotWrite)
{
    const fs::path folder = support::freshTestFolder("quenmara_png_stored_");
    const std::vector<uint32_t> pixels(4, 0x123456u);
    EXPECT_FALSE(writeStored(folder / "missing" / "picture.png", pixels, 2, 2, 2));
    EXPECT_FALSE(writeStored(folder / "empty.png", pixels, 0, 2, 2));
}
