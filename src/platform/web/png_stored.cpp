// The PNG encoder of builds without libpng (the web build): the image data in
// stored (uncompressed) deflate blocks, one IDAT chunk each. The files are
// larger than libpng's but hold the same pixels.
#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <vector>

#include "platform/common/png_encode.h"

namespace platform {
namespace {
constexpr size_t storedBlockBytes = 65535;  // the most a stored block holds

const std::array<uint32_t, 256>& crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// Length, type, data and the CRC of type and data.
bool writeChunk(AtomicFile& file, const char type[4], const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> chunk;
    chunk.reserve(data.size() + 12);
    put32(chunk, uint32_t(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 4; i < chunk.size(); ++i)
        crc = crcTable()[(crc ^ chunk[i]) & 0xFF] ^ (crc >> 8);
    put32(chunk, crc ^ 0xFFFFFFFFu);
    return file.write(chunk.data(), chunk.size());
}
}  // namespace

bool encodePng(AtomicFile& file, const uint32_t* pixels, int width, int height, int pitch)
{
    if (width <= 0 || height <= 0)
        return false;
    // Every row: filter type 0 (none), then red, green, blue.
    const size_t rowBytes = 1 + size_t(width) * 3;
    std::vector<uint8_t> raw;
    try {
        raw.resize(rowBytes * size_t(height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + size_t(y) * rowBytes;
        row[0] = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(pitch) + size_t(x)];
            row[1 + size_t(x) * 3 + 0] = uint8_t(p >> 16);
            row[1 + size_t(x) * 3 + 1] = uint8_t(p >> 8);
            row[1 + size_t(x) * 3 + 2] = uint8_t(p);
        }
    }
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!file.write(signature, sizeof signature))
        return false;
    std::vector<uint8_t> header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    if (!writeChunk(file, "IHDR", header))
        return false;

    uint32_t a = 1, b = 0;  // Adler-32 of the raw data
    size_t at = 0;
    std::vector<uint8_t> data;
    do {
        data.clear();
        if (at == 0)
            data.insert(data.end(), {0x78, 0x01});  // deflate, 32 KiB window, no dictionary
        const size_t n = std::min(storedBlockBytes, raw.size() - at);
        const bool last = at + n == raw.size();
        data.push_back(last ? 1 : 0);
        data.insert(data.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        data.insert(data.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
        for (size_t i = at; i < at + n; ++i) {
            a = (a + raw[i]) % 65521;
            b = (b + a) % 65521;
        }
        at += n;
        if (last)
            put32(data, b << 16 | a);
        if (!writeChunk(file, "IDAT", data))
            return false;
    } while (at < raw.size());
    return writeChunk(file, "IEND", {});
}

}  // namespace platform
