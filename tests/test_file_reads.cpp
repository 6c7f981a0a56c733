// Object and RAW texture files that are no regular files or that change while
// they are read. A FIFO, a folder and a device are refused at once, never
// waited on. A path that another program keeps replacing, by rename, with two
// whole versions of different sizes and with a FIFO gives each load one whole
// version or a refusal: never a stall, a short read or a mix of versions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "maps/texture.h"
#include "sources/file_dialogs.h"
#include "sources/raw_texture.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

// A reader under test: reads path, and gives back the bytes it took from the
// file (for the RAW texture, rebuilt from the texels).
struct Reader {
    const char* name;
    std::function<bool(const std::string&, std::string&)> read;
    std::function<std::string()> taken;
    size_t takenBytes;  // 0: the whole file
};

std::string textureBytes()
{
    std::string bytes(rawTextureBytes, '\0');
    for (size_t i = 0; i < rawTextureBytes / 3; ++i)
        for (size_t k = 0; k < 3; ++k)
            bytes[3 * i + k] = char(textureImage[i] >> (8 * k));
    return bytes;
}

const Reader readers[] = {
    {"object", readObjectFile, [] { return std::string(objectFile.data.begin(), objectFile.data.end()); }, 0},
    {"raw texture", readRawTexture, textureBytes, rawTextureBytes},
};

// size bytes, byte k = (k * 7 + seed) mod 251.
std::string pattern(size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (size_t k = 0; k < size; ++k)
        bytes[k] = char((k * 7 + size_t(seed)) % 251);
    return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class FileReadsTest : public ::testing::Test {
protected:
    void SetUp() override { folder = support::freshTestFolder("quenmara_reads_"); }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};
}  // namespace

TEST_F(FileReadsTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string regular = (folder / "regular.3ds").string();
    writeFile(regular, pattern(rawTextureBytes + 1, 3));
    struct Case {
        std::string path;
        const char* why;  // nullptr: read
    };
    const Case cases[] = {
        {fifo.string(), "not a regular file"},
        {folder.string(), "is a folder"},
        {"/dev/zero", "not a regular file"},
        {(folder / "missing").string(), "file not found"},
        {regular, nullptr},
    };
    for (const Reader& r : readers) {
        for (const Case& c : cases) {
            std::string why;
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(r.read(c.path, why), c.why == nullptr) << r.name << " " << c.path << ": " << why;
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << r.name << " " << c.path;
            if (c.why) {
                EXPECT_EQ(why, c.why) << r.name << " " << c.path;
            }
        }
    }
}

TEST_F(FileReadsTest, APathReplacedWhileReadGivesOneWholeVersion)
{
    // Versions kept under their own names and put in place by link and rename,
    // as a program that saves atomically does; the FIFO among them as well.
    const fs::path target = folder / "target.3ds", swap = folder / "swap";
    const fs::path fifo = folder / "fifo.keep";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        const size_t base = r.takenBytes ? r.takenBytes : 4000;
        const std::string versions[] = {pattern(base, 1), pattern(base + 2000, 2)};
        const fs::path kept[] = {folder / "a.keep", folder / "b.keep", fifo};
        writeFile(kept[0], versions[0]);
        writeFile(kept[1], versions[1]);
        fs::remove(target);
        ASSERT_EQ(link(kept[0].c_str(), target.c_str()), 0);

        std::atomic<bool> stop{false};
        std::thread replacer([&] {
            for (size_t n = 0; !stop.load(); ++n) {
                const fs::path& next = kept[n % 3];
                // A rename between two links of one file does nothing, so
                // the spare link goes either way.
                if (link(next.c_str(), swap.c_str()) == 0)
                    std::rename(swap.c_str(), target.c_str());
                unlink(swap.c_str());
                // A reader stuck opening the FIFO gets a writer, and so an
                // end of file, instead of waiting for ever.
                const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    close(writer);
            }
        });
        int wholeLoads[2] = {0, 0}, refusals = 0, faults = 0;
        std::string firstFault;
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::milliseconds(400) || wholeLoads[0] == 0 || wholeLoads[1] == 0 ||
               refusals == 0) {
            if (Clock::now() - start > std::chrono::seconds(20))
                break;
            std::string why;
            if (!r.read(target.string(), why)) {
                if (why == "not a regular file") {
                    ++refusals;
                    continue;
                }
                if (faults++ == 0)
                    firstFault = "refused: " + why;
                continue;
            }
            const std::string taken = r.taken();
            bool whole = false;
            for (int v = 0; v < 2; ++v) {
                if (taken == (r.takenBytes ? versions[v].substr(0, r.takenBytes) : versions[v])) {
                    ++wholeLoads[v];
                    whole = true;
                }
            }
            if (!whole && faults++ == 0)
                firstFault = "read " + std::to_string(taken.size()) + " bytes of no version";
        }
        stop = true;
        replacer.join();
        EXPECT_EQ(faults, 0) << firstFault;
        EXPECT_GT(wholeLoads[0], 0);
        EXPECT_GT(wholeLoads[1], 0);
        EXPECT_GT(refusals, 0);
        fs::remove(kept[0]);
        fs::remove(kept[1]);
    }
}
