// Screenshots of the window: tries the numbered names in order with the PNG
// writer that never replaces a file. Leaves out the PNG encoding and the
// temporary file it goes through (platform writeNewPng).
#include "shell/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/status.h"
#include "platform/platform.h"

namespace {
std::string inFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}
}  // namespace

std::string screenshotName(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "quenmara-%04d.png", number);
    return name;
}

bool writeScreenshot(const std::string& folder, std::string& name, std::string& why)
{
    const uint32_t* pixels = platform::clientPixels();
    const int width = platform::clientWidth(), height = platform::clientHeight();
    if (!pixels || width <= 0 || height <= 0) {
        why = "nothing presented yet";
        return false;
    }
    for (int number = 1; number <= screenshotLastNumber; ++number) {
        const std::string candidate = screenshotName(number);
        const std::string path = inFolder(folder, candidate);
        // Never over anything that has the name: a taken name is skipped.
        if (!platform::writeNewPng(path.c_str(), pixels, width, height, width)) {
            if (errno == EEXIST)
                continue;
            why = path + ": " + std::strerror(errno);
            return false;
        }
        name = candidate;
        return true;
    }
    why = "every name from " + screenshotName(1) + " to " + screenshotName(screenshotLastNumber) + " is taken";
    return false;
}

void takeScreenshot()
{
    std::string name, why;
    if (writeScreenshot("", name, why)) {
        std::error_code error;
        const std::string folder = std::filesystem::current_path(error).string();
        postStatus("Saved " + name + " in " + (error ? std::string("the current folder") : folder));
    } else {
        std::fprintf(stderr, "quenmara: screenshot not written: %s\n", why.c_str());
        postStatus("Screenshot not written: " + why);
    }
}
