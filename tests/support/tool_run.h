// Offers tests that run the built programs as separate processes: shell quoting,
// a file name for the running test in GoogleTest's temporary folder, and one run
// of a command line with no input, giving its exit status, output and errors.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "files.h"

namespace support {

struct ToolRun {
    int status = -1;  // the exit status, -1 when the program did not exit
    std::string out, err;
};

// s in single quotes for the shell, each of its own single quotes escaped.
inline std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// prefix and the running test's name, in GoogleTest's temporary folder.
inline std::string testFileBase(const std::string& prefix) { return ::testing::TempDir() + prefix + testName(); }

// Runs command through the shell with standard input from /dev/null and its
// output and errors into the files outPath and errPath, then reads them back.
inline ToolRun runCommand(const std::string& command, const std::string& outPath, const std::string& errPath)
{
    const std::string line = command + " >" + quoted(outPath) + " 2>" + quoted(errPath) + " </dev/null";
    ToolRun r;
    const int raw = std::system(line.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readAll(outPath);
    r.err = readAll(errPath);
    return r;
}

}  // namespace support
