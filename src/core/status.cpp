// Owns the newest status text and when it was posted.
#include "core/status.h"

#include <cstdio>

#include "platform/platform.h"

namespace {
struct StatusLine {
    std::string text;
    double postedMs = 0;
};
StatusLine status;
// statusToShow returns a reference, so its empty answer needs an object that outlives the call.
const std::string noStatus;
}  // namespace

void postStatus(const std::string& text)
{
    std::string line = text;
    // Each break character is replaced on its own, so "\r\n" becomes two spaces.
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    status.text = line;
    status.postedMs = platform::nowMilliseconds();
    std::printf("status: %s\n", line.c_str());
    std::fflush(stdout);
}

const std::string& statusToShow(double nowMs)
{
    // Posted at 1000, a text shows from 1000 up to but not at 4000; a time before 1000 gives none.
    if (status.text.empty() || nowMs - status.postedMs >= statusShowMs || nowMs < status.postedMs)
        return noStatus;
    return status.text;
}

double statusEndsAt(double nowMs)
{
    return statusToShow(nowMs).empty() ? 0 : status.postedMs + statusShowMs;
}

void clearStatus() { status = StatusLine{}; }
