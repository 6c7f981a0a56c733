// The frame rate in the title strip: frames per second and milliseconds per
// frame, averaged over the passes of the last half second, printed after the
// model's 36-character name in the same font. The meter keeps a fixed ring of
// pass times, so nothing is allocated per frame.
#pragma once

#include <cstddef>

constexpr double frameRateWindowMs = 500;
// Characters of the printed field, always the same so each print covers the last.
constexpr int frameRateTextLength = 22;
// Position of the field in the title strip: right after the name at (10, 10).
constexpr int frameRateX = 10 + 36 * 8;
constexpr int frameRateY = 10;

class FrameRateMeter {
public:
    static constexpr size_t capacity = 1024;

    void clear() { count_ = 0; }
    // Records the time of one pass (milliseconds, non-decreasing).
    void addFrame(double nowMs);
    // The average over the passes of the last frameRateWindowMs up to the newest,
    // and over at least the newest interval; false before two passes or when no
    // time has passed. With more passes in the window than the ring holds, the
    // average covers the newest capacity - 1 intervals.
    bool average(double& framesPerSecond, double& msPerFrame) const;

private:
    double times_[capacity] = {};
    size_t next_ = 0;   // slot of the next pass
    size_t count_ = 0;  // passes held, at most capacity
};

// The field: "%7.1f fps %7.2f ms", values above 99999.9 and 9999.99 shown as
// those; dashes when there is no average yet. out holds frameRateTextLength + 1.
void formatFrameRate(bool known, double framesPerSecond, double msPerFrame, char* out);

// The main loop's meter.
extern FrameRateMeter frameRate;

// Once per pass, after the name: records the time and prints the field at the
// interface scale, or nothing when it does not fit whole into the title strip
// (renderWidth wide).
void showFrameRate();
// While no frames are drawn: the field shows dashes, and the count starts
// again with the next frame, so no average spans the pause.
void showFrameRatePaused();
