// Offers tests their files: a whole file read back, the sorted names in a
// folder, and a folder named after the running test (and the process) in the
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace support
