// What the headless controls (headless.h) set and the backends that take them
// read: the headless backend and the page's, each with its own window.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace headless {

struct Controls {
    int displayWidth = 1024;
    int displayHeight = 768;
    std::function<void()> pumpHook;
    std::function<bool(std::string&)> dialogSource;
    std::vector<std::string> boxes;
    bool windowOpen = false;
    int windowsOpened = 0;
    std::string title;
    std::atomic<bool> textInput{false};  // the page's own thread reads it too
    platform::WindowShape shape;

    // A window of the client size opened: its surface made, the rest recorded.
    void openWindow(const char* caption, int clientWidth, int clientHeight, const platform::WindowShape& windowShape);
};

// The one record, for the backend's own use.
Controls& controls();

}  // namespace headless
