// RAW textures through the key X's chooser: sizes at the limit, longer files,
// a second file, refusals leaving the texture alone, and cancelling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "maps/texture.h"
#include "platform/headless/headless.h"
#include "sources/raw_texture.h"
#include "support/files.h"
#include "support/program.h"

namespace fs = std::filesystem;

namespace {
// No loaded texel can equal this: expectedTexel leaves the top byte 0, while here it is 0xA5.
// Finding it therefore proves that a texel was not written.
constexpr uint32_t sentinel = 0xA5A5A5A5u;
// Compared character for character with the message box, so the odd wording has to stay in step
// with the program's text.
constexpr const char* refusal = "Not an RAW 512X512 file or read error.";

class RawTextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = support::testFolder("quenmara_");
        fs::create_directories(folder);
        for (uint32_t& t : textureImage)
            t = sentinel;
        headless::clearMessageBoxes();
        answers.clear();
        // Registered while the vector is still empty. loadByKey pushes its paths later, so the
        // source has to read this same vector.
        support::answerDialogsFrom(answers);
    }
    void TearDown() override
    {
        // Detached first, because the source answers from a member of this fixture, which is
        // destroyed after the test.
        headless::setDialogAnswerSource(nullptr);
        fs::remove_all(folder);
    }

    // A file of size bytes, byte k = (7 k + seed) mod 256.
    std::string makeFile(const char* name, size_t size, int seed)
    {
        std::vector<char> bytes(size);
        // Neighbouring bytes differ by 7, so a read shifted by one byte or with swapped channels
        // gives different texels.
        for (size_t k = 0; k < size; ++k)
            bytes[k] = char((7 * k + size_t(seed)) & 255);
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(size));
        return path;
    }

    // Three file bytes make one texel, the first in the low byte. For texel 1 with seed 1, bytes
    // 3, 4 and 5 are 22, 29 and 36, giving 0x00241D16.
    static uint32_t expectedTexel(size_t i, int seed)
    {
        auto b = [&](size_t k) { return uint32_t((7 * k + size_t(seed)) & 255); };
        return b(3 * i) | b(3 * i + 1) << 8 | b(3 * i + 2) << 16;
    }

    void loadByKey(const std::string& path)
    {
        answers.push_back(path);
        loadRawTexture();
    }

    fs::path folder;
    std::vector<std::string> answers;
};
}  // namespace

TEST_F(RawTextureTest, SizesAroundTheLimit)
{
    struct Case {
        const char* name;
        size_t size;
        bool loads;
    };
    const Case cases[] = {
        {"one short", rawTextureBytes - 1, false},
        {"exact", rawTextureBytes, true},
        {"longer", rawTextureBytes + 4099, true},
        {"empty", 0, false},
    };
    int seed = 1;
    for (const Case& c : cases) {
        // An earlier case may have loaded a texture, so the sentinel is put back before each one;
        // otherwise the refusal checks would find old texels.
        for (uint32_t& t : textureImage)
            t = sentinel;
        headless::clearMessageBoxes();
        loadByKey(makeFile("t.raw", c.size, seed));
        if (c.loads) {
            EXPECT_TRUE(headless::messageBoxes().empty()) << c.name;
            for (size_t i : {size_t(0), size_t(1), size_t(512 * 300 + 17), size_t(mapCells - 1)})
                ASSERT_EQ(textureImage[i], expectedTexel(i, seed)) << c.name << " texel " << i;
        } else {
            ASSERT_EQ(headless::messageBoxes().size(), 1u) << c.name;
            EXPECT_EQ(headless::messageBoxes()[0], refusal) << c.name;
            EXPECT_EQ(textureImage[0], sentinel) << c.name;
            EXPECT_EQ(textureImage[mapCells - 1], sentinel) << c.name;
        }
        // A new seed changes each byte of the pattern, so texels left from the previous file
        // cannot pass for this one's.
        ++seed;
    }
}

TEST_F(RawTextureTest, SecondFileOfAnotherSizeReplacesTheFirst)
{
    loadByKey(makeFile("a.raw", rawTextureBytes + 10, 3));
    ASSERT_EQ(textureImage[5], expectedTexel(5, 3));
    loadByKey(makeFile("b.raw", rawTextureBytes, 4));
    EXPECT_TRUE(headless::messageBoxes().empty());
    EXPECT_EQ(textureImage[5], expectedTexel(5, 4));
    EXPECT_EQ(textureImage[mapCells - 1], expectedTexel(mapCells - 1, 4));

    // A refused file afterwards leaves the second texture.
    loadByKey(makeFile("c.raw", 100, 5));
    // Messages were not cleared since SetUp, so this counts the whole test: two silent loads and
    // one refusal.
    EXPECT_EQ(headless::messageBoxes().size(), 1u);
    EXPECT_EQ(textureImage[5], expectedTexel(5, 4));
}

TEST_F(RawTextureTest, UnreadablePathsAreRefused)
{
    // One path does not exist; the other exists but is a directory.
    for (const std::string& path : {(folder / "missing.raw").string(), folder.string()}) {
        headless::clearMessageBoxes();
        loadByKey(path);
        ASSERT_EQ(headless::messageBoxes().size(), 1u) << path;
        EXPECT_EQ(textureImage[0], sentinel) << path;
    }
}

TEST_F(RawTextureTest, CancelChangesNothing)
{
    answers.push_back("");
    loadRawTexture();
    // Unlike a refused file, a cancelled choice shows no message.
    EXPECT_TRUE(headless::messageBoxes().empty());
    EXPECT_EQ(textureImage[0], sentinel);
}
