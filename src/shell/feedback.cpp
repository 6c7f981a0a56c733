// Owns the title last given to the window.
#include "shell/feedback.h"

#include <algorithm>

#include "core/screen.h"
#include "core/status.h"
#include "platform/platform.h"

namespace {
// Keeps the window title and the status line in step with the current model and the last message.
// A title is sent to the platform only when its text differs from the one remembered here, and
// clearing that memory forces the next send.
std::string shownTitle;
constexpr int statusMargin = 10;
constexpr int glyphWidth = 8;
constexpr int glyphHeight = 16;
}  // namespace

std::string windowTitleFor(const CurrentModel& model)
{
    if (model.name.empty())
        return windowCaption;
    return titlePrefix + std::string(model.modified ? "*" : "") + model.name;
}

void updateWindowTitle()
{
    const std::string title = windowTitleFor(currentModel);
    // A cleared shownTitle never matches, because a title always holds at least the caption or the
    // prefix.
    if (title == shownTitle)
        return;
    shownTitle = title;
    platform::setWindowTitle(title);
}

void resetWindowTitle() { shownTitle.clear(); }

void showStatusLine()
{
    const std::string& text = statusToShow(platform::nowMilliseconds());
    if (text.empty())
        return;
    const int scale = screen.scale;
    // Whole characters between the two margins: 640 pixels at scale 1 give (640 - 20) / 8 = 77.
    const int room = (int(screen.renderWidth) - 2 * statusMargin * scale) / (glyphWidth * scale);
    const int y = screen.renderTop + int(screen.renderHeight) - (statusMargin + glyphHeight) * scale;
    if (room < 4 || y < screen.renderTop)
        return;
    std::string shown = text;
    // The three dots count towards the room, so at the minimum of 4 one character of the text
    // remains.
    if (int(shown.size()) > room)
        shown = shown.substr(0, size_t(room - 3)) + "...";
    platform::drawClientText(statusMargin * scale, y, shown.c_str(), int(shown.size()), scale);
}
