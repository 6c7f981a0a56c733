// Offers tests that drive the whole program in this process on the headless
// backend: a start at a display size with an object file (pump hook, dialog
// answers and messages cleared, the cycle counter fixed at 0), its end, key
// presses and pointer messages posted to its queue, and passes of its main loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"

namespace support {

// False when start-up refused; exitCode then says why. scale 0: the program's
// own choice (1 on the headless backend).
inline bool startProgram(int width, int height, const std::string& objectFile, int& exitCode, int scale = 0)
{
    headless::setDisplaySize(width, height);
    headless::setPumpHook(nullptr);
    headless::setDialogAnswerSource(nullptr);
    platform::clearMessages();
    platform::setFixedCycleCounter(true, 0);
    StartupOptions options;
    options.objectFile = objectFile;
    options.scale = scale;
    return startup(options, exitCode);
}

inline void stopProgram()
{
    shutdown();
    platform::clearMessages();
    platform::setFixedCycleCounter(false, 0);
}

inline void postKey(uint16_t k)
{
    platform::Message m;
    m.type = platform::MessageType::KeyDown;
    m.key = k;
    platform::postMessage(m);
}

// Answers each file dialog with the front of `answers`, taken off; an empty
// answer, or none left, cancels it. `answers` must outlive the dialogs.
inline void answerDialogsFrom(std::vector<std::string>& answers)
{
    headless::setDialogAnswerSource([&answers](std::string& path) {
        if (answers.empty())
            return false;
        path = answers.front();
        answers.erase(answers.begin());
        return !path.empty();
    });
}

// A pointer message (press, release, move) at a client position.
inline platform::Message pointerMessage(platform::MessageType type, int x, int y)
{
    platform::Message m;
    m.type = type;
    m.x = int16_t(x);
    m.y = int16_t(y);
    return m;
}

inline void postPointer(platform::MessageType type, int x, int y) { platform::postMessage(pointerMessage(type, x, y)); }

// n passes of the main loop, each asserted not to end the program.
inline void runPasses(int n)
{
    int exitCode = 0;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(runPass(exitCode));
}

}  // namespace support
