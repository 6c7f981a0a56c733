// Saves that fail half-way, through the "save obj." hot key of the running
// program: a disk that fills up (the process's file-size limit, so no write
// past a few bytes succeeds) for both files or for the larger ASC text only,
// and a rename of the second file that cannot replace what is there. The files
// of the previous save stay as they were, each failure says which file it was
// and why, no temporary file is left, and the program goes on: it keeps
// drawing, takes keys, and the next save with room writes both files anew.
// Pictures cut short the same way, by the key P and by the PNG writer behind
// the headless "shot", fail with the reason and leave nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "panel/buttons.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "support/files.h"
#include "support/program.h"

namespace fs = std::filesystem;

namespace {
std::string readFile(const fs::path& p) { return support::readAll(p); }

// What the program writes to stderr in one scope, through a pipe (a file would
// fall under the size limit itself).
class StderrCapture {
public:
    StderrCapture()
    {
        if (pipe(fds_) != 0)
            return;
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(fds_[1], 2);
    }
    std::string finish()
    {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        close(fds_[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        close(fds_[0]);
        return text;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

class SaveFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        folder = fs::temp_directory_path() / ("quenmara_save_failure_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);

        int exitCode = 0;
        ASSERT_TRUE(support::startProgram(640, 480, std::string(QUENMARA_SOURCE_DIR) + "/samples/heart.3ds", exitCode))
            << exitCode;
        // The heart as the previous save left it.
        passes(3);
        key(platform::VK_F8);
        oldAsc = readFile("object.asc");
        old3ds = readFile("object.3ds");
        ASSERT_EQ(old3ds.size(), 41u + 12u * mesh.vertexCount + 8u * mesh.faceCount);
        ASSERT_GT(oldAsc.size(), 4096u);
        ASSERT_LT(old3ds.size(), 4096u);
        // The object turns, so the next save would write other numbers.
        passes(5);
    }
    void TearDown() override
    {
        support::stopProgram();
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    static void passes(int n) { support::runPasses(n); }
    // Posts a key and runs the pass that takes it.
    static void key(uint16_t k)
    {
        support::postKey(k);
        passes(1);
        ASSERT_FALSE(platform::peekMessage());
    }
    std::vector<std::string> folderNames() const { return support::namesIn(folder); }
    // The program goes on: frames, a key, and a save with room that replaces
    // both files.
    void goesOn()
    {
        const int model = stateOf(btnDrawModel);
        key(platform::VK_SPACE);
        EXPECT_EQ(stateOf(btnDrawModel), (model + 1) % 18);
        passes(3);
        key(platform::VK_F8);
        EXPECT_NE(readFile("object.asc"), oldAsc);
        EXPECT_NE(readFile("object.3ds"), old3ds);
        EXPECT_EQ(readFile("object.3ds").size(), old3ds.size());
        EXPECT_EQ(folderNames(), (std::vector<std::string>{"object.3ds", "object.asc"}));
    }

    fs::path previous, folder;
    std::string oldAsc, old3ds;
};
}  // namespace

TEST_F(SaveFailure, FullDiskKeepsBothPreviousFiles)
{
    std::string err;
    {
        support::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        StderrCapture capture;
        key(platform::VK_F8);
        err = capture.finish();
    }
    EXPECT_EQ(readFile("object.asc"), oldAsc);
    EXPECT_EQ(readFile("object.3ds"), old3ds);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"object.3ds", "object.asc"})) << "no temporary file left";
    EXPECT_EQ(err,
              "quenmara: cannot save object.asc: File too large\n"
              "quenmara: cannot save object.3ds: File too large\n");
    goesOn();
}

TEST_F(SaveFailure, DiskFullForTheTextStillSavesTheChunks)
{
    std::string err;
    {
        support::FileSizeLimit limit(4096);  // room for the 3DS file, not for the ASC text
        ASSERT_TRUE(limit.ok());
        StderrCapture capture;
        key(platform::VK_F8);
        err = capture.finish();
    }
    EXPECT_EQ(readFile("object.asc"), oldAsc);
    const std::string chunks = readFile("object.3ds");
    EXPECT_EQ(chunks.size(), old3ds.size());
    EXPECT_NE(chunks, old3ds);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"object.3ds", "object.asc"}));
    EXPECT_EQ(err, "quenmara: cannot save object.asc: File too large\n");
    goesOn();
}

TEST_F(SaveFailure, SecondRenameThatCannotReplaceKeepsWhatIsThere)
{
    // A folder stands where object.3ds goes, holding the previous file: the
    // rename over it fails after the ASC text was saved.
    fs::remove("object.3ds");
    fs::create_directory("object.3ds");
    std::ofstream("object.3ds/previous.3ds", std::ios::binary) << old3ds;
    StderrCapture capture;
    key(platform::VK_F8);
    const std::string err = capture.finish();
    EXPECT_NE(readFile("object.asc"), oldAsc);
    EXPECT_EQ(readFile("object.3ds/previous.3ds"), old3ds);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"object.3ds", "object.asc"}));
    EXPECT_NE(err.find("cannot save object.3ds"), std::string::npos) << err;
    EXPECT_EQ(err.find("object.asc"), std::string::npos) << err;

    fs::remove_all("object.3ds");
    oldAsc = readFile("object.asc");
    goesOn();
}

TEST_F(SaveFailure, PicturesCutShortLeaveNothingAndSayWhy)
{
    // A picture already where "shot" writes, to be kept whole.
    const std::vector<uint32_t> pixels(16 * 16, 0x00336699u);
    ASSERT_TRUE(platform::writePng("shot.png", pixels.data(), 16, 16, 16));
    const std::string oldShot = readFile("shot.png");
    std::string err;
    bool shotWritten = true;
    int shotError = 0;
    {
        support::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        StderrCapture capture;
        key('P');
        errno = 0;
        shotWritten = platform::writePng("shot.png", platform::clientPixels(), platform::clientWidth(),
                                         platform::clientHeight(), platform::clientWidth());
        shotError = errno;
        err = capture.finish();
    }
    EXPECT_EQ(err, "quenmara: screenshot not written: quenmara-0001.png: File too large\n");
    EXPECT_FALSE(shotWritten);
    EXPECT_EQ(shotError, EFBIG);
    EXPECT_EQ(readFile("shot.png"), oldShot);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"object.3ds", "object.asc", "shot.png"}))
        << "no temporary file left";
    fs::remove("shot.png");
    goesOn();
}
