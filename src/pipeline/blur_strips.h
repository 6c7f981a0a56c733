// The motion blur spread over row strips on the pool: each strip computes its
// rows from a guess of the row above them, then mends them once the strip above
// hands down its true last row. Also what is known of a frame's non-zero
// columns, which lets a pass read the previous frame only there. The rules the
// strips keep among themselves are listed at the top of blur_strips.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "pipeline/blur_kernels.h"

namespace blur {

// What a strip pass blurs: `from` (the previous frame, read only) into `to`,
// both width x height. fromExtents, if known, has the columns of each row of
// `from` that are not 0; toExtents, if known, those of `to` before the pass,
// outside which its rows need no clearing. Row r of toExtents is read only by
// the job that blurs row r, before it draws and takes that row's new extents.
struct BlurSource {
    const uint32_t* from = nullptr;
    uint32_t* to = nullptr;
    int width = 0, height = 0;
    const RowExtent* fromExtents = nullptr;
    const RowExtent* toExtents = nullptr;
};

// ---- Known frame contents

// The non-zero columns of each row of a frame, once every row has been taken
// (valid). Grown, never shrunk. While the rows are taken again for new
// contents, those not yet taken still hold what was known of the frame's rows
// before, if knownBefore.
struct FrameExtents {
    const uint32_t* frame = nullptr;
    int width = 0, height = 0;
    bool valid = false;
    bool knownBefore = false;
    std::vector<RowExtent> rows;
};

// Where a strip pass's drawing over the blurred rows can put anything: columns
// x0 .. x1-1 of rows y0 .. y1-1, when known; anywhere when not.
struct DrawnArea {
    bool known = false;
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// The extents of `frame` when they are known, or null.
const RowExtent* knownExtents(const uint32_t* frame, int width, int height);
// A record for `frame`'s extents, not yet known; the one of `keep`, if any, is
// left as it is. The frame's own record is reused, so that its rows still tell
// what the frame held until they are taken again (knownBefore).
FrameExtents& startExtents(const uint32_t* frame, int width, int height, const uint32_t* keep);
// Rows r0 .. r1 - 1 of e.frame taken into e. Each row is looked at only where
// it can hold anything: within `blurred` (per row, what the pass left, if
// known) and within what was drawn.
void takeExtents(FrameExtents& e, int r0, int r1, const RowExtent* blurred = nullptr,
                 const DrawnArea& drawn = DrawnArea{});
// Forgets every frame's extents.
void forgetExtents();

// ---- The chain of strips

// Jobs of one blurred strip pass: its strips and the rows below the last one.
constexpr int maxChainJobs = 257;

// The buffers of one pass, set by startChain.
struct BlurPass : BlurSource {
    uint32_t* boundaries = nullptr;  // per strip: its finished last row
    // The same rows of the blurred pass before, when its strips were the same.
    const uint32_t* lastBoundaries = nullptr;
    // Per strip: the groups where its guess of the row above differs from the
    // true row, when the strip above found them.
    uint64_t* differences = nullptr;
    // Per row of `to`: columns outside which the pass left 0, written by the
    // job that blurs the row.
    RowExtent* blurred = nullptr;
};

// What the strips of one pass tell each other; the caller's, for the pass.
struct BlurChain {
    BlurPass pass;
    int strips = 0;  // job `strips` is the rows below the last strip
    // Per job: the row it guessed above its first one (while guessReady), and
    // the word from the job above (a Verdict in blur_strips.cpp).
    const uint32_t* guesses[maxChainJobs] = {};
    std::atomic<bool> guessReady[maxChainJobs] = {};
    std::atomic<int> verdicts[maxChainJobs] = {};
    std::atomic<int> sleepers{0};  // jobs asleep on their verdict
    // Per job: rows it has worked through in this pass, written by that job
    // alone. A job waiting for the jobs above it watches them move; when none
    // does, their threads are most likely not running, and it sleeps.
    struct alignas(64) Progress {
        std::atomic<uint32_t> rows{0};
    };
    Progress progress[maxChainJobs];
};

// Sets chain up for a pass over `source` in `strips` strips (rows rows[s] ..
// rows[s + 1] - 1) and one job for the rows below them. The strips' last rows
// are kept for the next pass on the same strips, which guesses from them.
void startChain(BlurChain& chain, const BlurSource& source, int strips, const int* rows);

// How job s's first rows were computed.
struct StripGuess {
    bool guessed = false;          // from a guess, not the true row above
    const uint32_t* up = nullptr;  // the guessed row above the first one
};

// Job s's rows r0 .. r1 - 1 computed from its guess; the guess is published for
// the job above to compare with. The jobs must be started in index order.
StripGuess blurFromGuess(BlurChain& chain, int s, int r0, int r1);

// Whether job s can mend now, without waiting: it guessed nothing, or the job
// above has handed its row down.
bool mayMend(const BlurChain& chain, int s, const StripGuess& guess);

// Then: waits for the job above, mends the rows if its last row is not the
// guess, and hands this job's last row down to the job below. Before anything
// draws into the rows.
void mendAndHandDown(BlurChain& chain, int s, int r0, int r1, StripGuess guess);

}  // namespace blur
