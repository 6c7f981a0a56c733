// Offers tests their files: a whole file read back, the sorted names in a
// folder, a folder named after the running test (and the process) in the
// temporary folder, and a file-size limit for one scope.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace support {

// The whole file as bytes; empty when it cannot be read.
inline std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// prefix, the running test's name and the process id, in the system's
// temporary folder: two suites running at once (two checkouts, or sanitizer
// builds side by side) never share a folder.
inline std::filesystem::path testFolder(const std::string& prefix)
{
    return std::filesystem::temp_directory_path() / (prefix + testName() + "_" + std::to_string(::getpid()));
}

// The same folder, emptied of what an earlier run left and created.
inline std::filesystem::path freshTestFolder(const std::string& prefix)
{
    const std::filesystem::path folder = testFolder(prefix);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The file-size limit of the process for one scope. Writes past it fail with
// EFBIG as on a full disk, once the signal that would end the process is
// ignored, which start-up does; without that the limit is not set and ok() is
// false, so a test fails instead of the whole run ending.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction action {};
        sigaction(SIGXFSZ, nullptr, &action);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = action.sa_handler == SIG_IGN && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (ok_)
            setrlimit(RLIMIT_FSIZE, &saved_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

}  // namespace support
