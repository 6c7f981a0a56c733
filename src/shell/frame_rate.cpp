// Owns the main loop's frame-rate meter and prints its field into the title strip.
#include "shell/frame_rate.h"

#include <algorithm>
#include <cstdio>

#include "core/screen.h"
#include "platform/platform.h"

// Times the main loop's passes and prints the mean rate. Each shown pass stores its time in a
// ring, averages backwards from the newest entry and prints a field of fixed width; a paused pass
// empties the ring and prints dashes.
FrameRateMeter frameRate;

namespace {
constexpr double mostFramesPerSecond = 99999.9;
constexpr double mostMsPerFrame = 9999.99;
}  // namespace

void FrameRateMeter::addFrame(double nowMs)
{
    times_[next_] = nowMs;
    next_ = (next_ + 1) % capacity;
    if (count_ < capacity)
        ++count_;
}

bool FrameRateMeter::average(double& framesPerSecond, double& msPerFrame) const
{
    if (count_ < 2)
        return false;
    // Counts back from the newest entry, which lies one slot before next_. Adding capacity first
    // keeps the unsigned index from wrapping below zero: with next_ 0, at(0) reads slot 1023.
    const auto at = [this](size_t back) { return times_[(next_ + capacity - 1 - back) % capacity]; };
    const double newest = at(0);
    // Walk back while the older pass still lies inside the window; the newest
    // interval always counts, however long it was.
    size_t intervals = 1;
    while (intervals + 1 < count_ && newest - at(intervals + 1) <= frameRateWindowMs)
        ++intervals;
    const double span = newest - at(intervals);
    // Passes with equal times would otherwise divide by zero below.
    if (!(span > 0))
        return false;
    // Thirty intervals spanning 500 ms give 60 frames per second and 16.67 ms per frame.
    framesPerSecond = double(intervals) * 1000.0 / span;
    msPerFrame = span / double(intervals);
    return true;
}

void formatFrameRate(bool known, double framesPerSecond, double msPerFrame, char* out)
{
    if (!known) {
        // The dashes take the same seven columns as the numbers, so both forms are 22 characters
        // long.
        std::snprintf(out, frameRateTextLength + 1, "%7s fps %7s ms", "---", "---");
        return;
    }
    std::snprintf(out, frameRateTextLength + 1, "%7.1f fps %7.2f ms", std::min(framesPerSecond, mostFramesPerSecond),
                  std::min(msPerFrame, mostMsPerFrame));
}

namespace {
void printFrameRate(bool known, double fps, double ms)
{
    const int scale = screen.scale;
    // At scale 1 the field ends at pixel 298 + 176 = 474, at scale 2 at 948.
    if ((frameRateX + frameRateTextLength * 8) * scale > screen.renderWidth)
        return;
    char text[frameRateTextLength + 1];
    formatFrameRate(known, fps, ms, text);
    platform::drawClientText(frameRateX * scale, frameRateY * scale, text, frameRateTextLength, scale);
}
}  // namespace

void showFrameRate()
{
    frameRate.addFrame(platform::nowMilliseconds());
    double fps = 0, ms = 0;
    const bool known = frameRate.average(fps, ms);
    printFrameRate(known, fps, ms);
}

void showFrameRatePaused()
{
    // Only the count goes to zero; the next slot may stay where it is, since reading counts back
    // from it.
    frameRate.clear();
    printFrameRate(false, 0, 0);
}
