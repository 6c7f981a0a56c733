// The motion blur over row strips: guessed first rows, mended once the strip
// above is done, and what is known of each frame's non-zero columns.
//
// On several threads the pass reads the previous frame from a second buffer and
// writes the frame, each strip its own rows. A row needs the finished row above
// it (and that row's last pixels, to the left of its first), so a strip cannot
// know its rows before the strip above is done. It guesses instead: it starts a
// few rows higher up from a row of 0 and computes its rows from that. Most of
// the guess has faded out by the strip's first row; what is left is mended once
// the strip above is done: a group of four can only come out differently if its
// upper or left neighbour did, so only those are computed again, and a group
// that then changes passes it on to its right and lower neighbours. The changes
// die out quickly except in flat areas, which can settle on either of two
// rounded values (one and two below the old one); filled from below, as most
// are, they settle on the lower one, which a guess of 0 gives too.
//
// What the jobs of one pass share, and what each may assume (job s is strip s,
// or the rows below the last strip when s == chain.strips; the pool hands jobs
// out in index order):
//  1. pass.to: job s alone writes its rows, and reads no other job's rows there.
//     pass.from and fromExtents are only read during the pass. toExtents row r
//     is read only by the job that blurs row r, before that job takes the
//     row's new extents over it.
//  2. guesses[s] is written by job s, then guessReady[s] is set (release), once,
//     when its rows have been computed from that guess. Job s - 1 alone reads
//     them, after seeing guessReady[s] (acquire), and only until it sets
//     verdicts[s].
//  3. The guessed row is one of the guessRows of job s's thread (thread_local),
//     read by job s - 1's thread. It stays unchanged while read: the thread
//     writes its scratch rows again only in a later job, and job s does not
//     end before it has seen verdicts[s], which job s - 1 sets after its last
//     read of the guess.
//  4. verdicts[s + 1] is set once, by job s, when its rows are final (mended if
//     need be); job s + 1 waits for it (acquire) before it mends, and only if it
//     guessed. Before the verdict (release) job s has written its last row to
//     pass.boundaries[s] and, for mendKnownGroups, the groups that differ to
//     pass.differences[s + 1]; only guessExact is set before that copy, as job
//     s + 1 then reads neither.
//  5. pass.boundaries of a pass are the next pass's lastBoundaries, read only
//     after the pool's run of this pass has ended, which orders every write of
//     its jobs before.
//  6. No deadlock on any number of threads: job s waits only for job s - 1,
//     claimed before it and so running on another thread or done; job 0 guesses
//     nothing. A job that waits long, or sees no job above it compute a row for
//     a while, sleeps on verdicts[s]; whoever sets a verdict wakes the chain's
//     sleepers, if any.
//  7. progress[s] is written by job s alone and only read as a hint: a count
//     that moves keeps the jobs below spinning, one that does not lets them
//     sleep sooner. Nothing else depends on it.
#include "pipeline/blur_strips.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "pipeline/spin_wait.h"

namespace blur {

namespace {

// Rows a strip computes above its first one from its guess.
constexpr int blurGuessRows = 8;

// How long a strip spins for the word from the strip above before it sleeps.
// Longer than a frame's whole chain of mends, so that a frame's strips never
// wait for a wake-up while the chain moves.
constexpr auto chainSpinTime = std::chrono::milliseconds(2);
// How long a strip spins while no job above it computes a row before it
// sleeps: far longer than a row takes, far shorter than the time slice of a
// thread the scheduler has set aside. With threads outnumbering processors the
// job the chain waits for may not be running, and a spinning strip would only
// keep it from a processor.
constexpr auto chainStallTime = std::chrono::microseconds(50);

// One more row of job s's work, for the waits below it.
void countRow(std::atomic<uint32_t>* rows)
{
    if (rows)
        rows->store(rows->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

FrameExtents frameExtents[2];

// e widened to hold columns lo .. hi-1 as well.
void widen(RowExtent& e, int32_t lo, int32_t hi) { e = spanning(e, RowExtent{lo, hi}); }

// The columns of a pass row to compute, from .. to-1, when the row above it has
// up.lo .. up.hi-1 and the previous frame's row and the one below it have
// here and below (all in columns of the row; empty extents count for nothing).
// Every group outside has neighbours of 0 above, below and to the right, and
// the values carried in from the left die out: after the last group with any
// other neighbour not 0 a byte is at most 63, 15, 3, then 0. The rows wrap: a
// row's first group takes its left neighbours from the end of the row above,
// its last pixels their right ones from the start of the row below.
void passColumns(RowExtent up, RowExtent here, RowExtent below, size_t w, size_t& from, size_t& to)
{
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    const auto add = [&](RowExtent e, int shift) {
        if (e.lo < e.hi) {
            lo = std::min<int64_t>(lo, e.lo - shift);
            hi = std::max<int64_t>(hi, e.hi - shift);
        }
    };
    add(up, 0);
    add(here, 4);  // old[c + 4] is group c's right neighbour
    add(below, 0);
    if (lo > hi) {
        from = to = 0;
        return;
    }
    // The four pixels left of the row's first group end the row above; the
    // right neighbours of its last four pixels start the row below.
    if (up.lo < up.hi && size_t(up.hi) + 4 > w)
        lo = 0;
    if (below.lo < below.hi && below.lo < 4)
        hi = int64_t(w);
    lo = std::max<int64_t>(lo, 0) / 4 * 4;
    hi = (std::max<int64_t>(hi, 0) + 3) / 4 * 4 + 12;
    from = size_t(lo);
    to = size_t(hi) >= w - w % 4 ? w : size_t(hi);
}

// A thread's rows and bits for the strips it runs; grown, never shrunk (a
// width change refills them).
struct StripScratch {
    size_t width = 0;
    std::vector<uint32_t> zeroRow;       // a row of 0: the guess without a pass before
    std::vector<uint32_t> guessRows[2];  // the rows computed above a strip, alternately
    // Per group of a row, whether it changed in the row above and in this row,
    // while a strip mends.
    std::vector<uint64_t> changedGroups[2];
    // The groups where this strip's last row differs from the guess below it.
    std::vector<uint64_t> differencesBelow;
};

StripScratch& stripScratch(size_t w)
{
    thread_local StripScratch scratch;
    if (scratch.width != w) {
        scratch.width = w;
        scratch.zeroRow.assign(w, 0);
        for (std::vector<uint32_t>& row : scratch.guessRows)
            row.assign(w, 0);
        for (std::vector<uint64_t>& bits : scratch.changedGroups)
            bits.assign(groupWords(w), 0);
        scratch.differencesBelow.assign(groupWords(w), 0);
    }
    return scratch;
}

// The last pixels of row h - 4 that no group of the walk reaches keep the
// previous frame's values, if rows a .. b-1 hold that row.
void keepUnwalked(const BlurPass& pass, int a, int b)
{
    const int r = pass.height - 4;
    const size_t w = size_t(pass.width), n = unwalkedPixels(w, pass.height);
    if (n == 0 || w < 4 || r < a || r >= b)
        return;
    const size_t end = size_t(r + 1) * w;
    std::copy(pass.from + end - n, pass.from + end, pass.to + end - n);
    if (pass.blurred)
        widen(pass.blurred[r], int32_t(w - n), int32_t(w));
}

// Rows a .. b-1 of the pass into pass.to, strip s. Returns false when they are
// exact; true when they were computed from *guessedUp as the row above a
// instead.
//
// The guess is a row of 0, or the row above a as it came out in the blurred
// frame before: flat areas mostly keep the value they settled on from one frame
// to the next, and elsewhere the guess fades out on the way down.
bool blurStripRows(const BlurPass& pass, int a, int b, int s, const uint32_t** guessedUp,
                   std::atomic<uint32_t>* progress)
{
    const size_t w = size_t(pass.width);
    const int h = pass.height;
    const auto row = [&](uint32_t* base, int r) { return base + size_t(r) * w; };
    const RowExtent wholeRow{0, int32_t(w)};
    // What each row is left holding, for the extents taken once it is drawn.
    const auto leave = [&](int r, RowExtent e) {
        if (pass.blurred)
            pass.blurred[r] = e;
    };
    if (w < 4 || h < 4) {
        std::memset(row(pass.to, a), 0, size_t(b - a) * w * 4);
        for (int r = a; r < b; ++r)
            leave(r, RowExtent{});
        return false;
    }
    for (int r = a; r < b; ++r) {
        if (r == 0 || r == h - 3) {
            std::memset(row(pass.to, r), 0, w * 4);
            leave(r, RowExtent{});
        } else if (r >= h - 2) {
            std::memcpy(row(pass.to, r), pass.from + size_t(r) * w, w * 4);
            leave(r, pass.fromExtents ? pass.fromExtents[r] : wholeRow);
        }
    }
    const int first = std::max(a, 1), last = std::min(b, h - 3);
    if (first >= last)
        return false;
    StripScratch& scratch = stripScratch(w);
    // Row 0 of the pass is 0, so a start at row 1 guesses right.
    const uint32_t* up = scratch.zeroRow.data();
    const int start = std::max(1, first - blurGuessRows);
    if (start > 1 && pass.lastBoundaries)
        up = pass.lastBoundaries + size_t(s - 1) * w;
    // What is known of the row above: nothing of a guess from the frame before.
    RowExtent upColumns = start == 1 ? RowExtent{} : RowExtent{0, int32_t(w)};
    // The scratch rows hold anything; a row of pass.to is 0 outside its extents.
    const auto pass1 = [&](uint32_t* out, int r, RowExtent dirty) {
        if (!pass.fromExtents) {
            blurRow(out, up, pass.from + size_t(r) * w, w, 0, w, dirty);
            upColumns = wholeRow;
            return;
        }
        size_t from, to;
        passColumns(upColumns, pass.fromExtents[r], pass.fromExtents[r + 1], w, from, to);
        blurRow(out, up, pass.from + size_t(r) * w, w, from, to, dirty);
        upColumns = nonZeroColumns(out, from, to);
    };
    for (int r = start, k = 0; r < first; ++r, k ^= 1) {
        pass1(scratch.guessRows[k].data(), r, wholeRow);
        up = scratch.guessRows[k].data();
        countRow(progress);
    }
    const auto dirty = [&](int r) { return pass.toExtents ? pass.toExtents[r] : wholeRow; };
    // Rows r and r + 1 of pass.to together, over the columns of both: the first
    // row is 0 outside its own, which stand in for the second's row above.
    const auto pass2 = [&](int r) {
        size_t from0, to0, from1, to1;
        passColumns(upColumns, pass.fromExtents[r], pass.fromExtents[r + 1], w, from0, to0);
        passColumns(RowExtent{int32_t(from0), int32_t(to0)}, pass.fromExtents[r + 1], pass.fromExtents[r + 2], w,
                    from1, to1);
        size_t from = std::min(from0, from1), to = std::max(to0, to1);
        if (from0 >= to0 || from1 >= to1) {
            from = from0 >= to0 ? from1 : from0;
            to = from0 >= to0 ? to1 : to0;
        }
        uint32_t* const out = row(pass.to, r);
        blurRowPair(out, up, pass.from + size_t(r) * w, w, from, to, dirty(r), dirty(r + 1));
        upColumns = nonZeroColumns(out + w, from, std::max(from, to));
        leave(r, RowExtent{int32_t(from), int32_t(std::max(from, to))});
        leave(r + 1, upColumns);
    };
    *guessedUp = up;
    for (int r = first; r < last; ++r) {
        if (pass.fromExtents && r + 1 < last) {
            pass2(r);
            countRow(progress);
            up = row(pass.to, ++r);
        } else {
            pass1(row(pass.to, r), r, dirty(r));
            leave(r, upColumns);
            up = row(pass.to, r);
        }
        countRow(progress);
    }
    keepUnwalked(pass, a, b);
    return start > 1;
}

// Sets the bit of every group where two rows differ; returns whether any does.
bool markDifferences(const uint32_t* x, const uint32_t* y, size_t w, uint64_t* bits)
{
    std::memset(bits, 0, groupWords(w) * 8);
    bool any = false;
    size_t c = 0;
#if QUENMARA_SSE2
    for (; c + 4 <= w; c += 4)
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(load4(x + c), load4(y + c))) != 0xFFFF) {
            bits[c / 256] |= uint64_t(1) << (c / 4 % 64);
            any = true;
        }
#endif
    for (; c < w; ++c)
        if (x[c] != y[c]) {
            bits[c / 256] |= uint64_t(1) << (c / 4 % 64);
            any = true;
        }
    return any;
}

// The first set bit at or after `from`, or `limit` if none before it.
size_t nextBit(const uint64_t* bits, size_t from, size_t limit)
{
    if (from >= limit)
        return limit;
    size_t word = from / 64;
    uint64_t v = bits[word] & (~uint64_t(0) << (from % 64));
    while (!v) {
        if (++word * 64 >= limit)
            return limit;
        v = bits[word];
    }
    return std::min(limit, word * 64 + size_t(__builtin_ctzll(v)));
}

// Rows a .. end-1, computed from guessedUp as the row above a, made true now
// that it is known (`up`, the strip above's last row). Groups are computed
// again in memory order where the upper or left neighbour came out other than
// the one they were computed from, until a row keeps all of its pixels.
// `known`, if any, has the groups where the two differ. Returns whether row
// end - 1 changed.
bool mendStripRows(const BlurPass& pass, int a, int end, const uint32_t* up, const uint32_t* guessedUp,
                   const uint64_t* known, std::atomic<uint32_t>* progress)
{
    const size_t w = size_t(pass.width), groups = groupsPerRow(w), words = groupWords(w);
    StripScratch& scratch = stripScratch(w);
    uint64_t* changedAbove = scratch.changedGroups[0].data();
    uint64_t* changed = scratch.changedGroups[1].data();
    if (known)
        std::copy(known, known + words, changedAbove);
    else if (!markDifferences(up, guessedUp, w, changedAbove))
        return false;
    const auto bit = [](const uint64_t* bits, size_t k) { return (bits[k / 64] >> (k % 64)) & 1; };
#if QUENMARA_SSE2
    const size_t fullGroups = w / 4;
#endif
    for (int r = a; r < end; ++r) {
        uint32_t* out = pass.to + size_t(r) * w;
        const uint32_t* old = pass.from + size_t(r) * w;
        // The four pixels left of a row's first group end the row above: its
        // last group, and the one before when the last is short.
        const bool wrapChanged = bit(changedAbove, groups - 1) || (w % 4 != 0 && bit(changedAbove, groups - 2));
        std::memset(changed, 0, words * 8);
        bool any = false, leftChanged = false;
        size_t lowest = groups, highest = 0;  // the groups computed again, lowest .. highest
        const auto computed = [&](size_t g) {
            lowest = std::min(lowest, g);
            highest = std::max(highest, g);
        };
        // Only the groups whose upper or left neighbour changed are computed
        // again: from each group below a change on to the right while the group
        // before came out otherwise.
        size_t g = wrapChanged ? 0 : nextBit(changedAbove, 0, groups);
        while (g < groups) {
#if QUENMARA_SSE2
            if (g < fullGroups) {
                __m128i left = g == 0 ? load4(up + w - 4) : load4(out + 4 * g - 4);
                do {
                    const size_t c = 4 * g;
                    computed(g);
                    const __m128i value = blurGroup(left, load4(up + c), load4(old + c + w), load4(old + c + 4));
                    leftChanged = _mm_movemask_epi8(_mm_cmpeq_epi8(value, load4(out + c))) != 0xFFFF;
                    store4(out + c, value);
                    changed[g / 64] |= uint64_t(leftChanged) << (g % 64);
                    any = any || leftChanged;
                    left = value;
                    ++g;
                } while (g < fullGroups && (leftChanged || bit(changedAbove, g)));
                if (!leftChanged)
                    g = nextBit(changedAbove, g, groups);
                continue;
            }
#endif
            // A short last group, or no vectors: pixel by pixel.
            computed(g);
            bool differs = false;
            for (size_t c = 4 * g; c < std::min(4 * g + 4, w); ++c) {
                const uint32_t value = blurPixel(c >= 4 ? out[c - 4] : up[w + c - 4], up[c], old[c + w], old[c + 4]);
                differs = differs || value != out[c];
                out[c] = value;
            }
            changed[g / 64] |= uint64_t(differs) << (g % 64);
            any = any || differs;
            leftChanged = differs;
            ++g;
            if (!leftChanged)
                g = nextBit(changedAbove, g, groups);
        }
        if (pass.blurred && lowest <= highest)
            widen(pass.blurred[r], int32_t(4 * lowest), int32_t(std::min(w, 4 * highest + 4)));
        countRow(progress);
        if (!any)
            return false;
        std::swap(changedAbove, changed);
        up = out;
    }
    return a < end;
}

// The strips' last rows of this blurred frame and the one before, and the strips
// they belong to. Grown, never shrunk, so a frame allocates nothing.
struct BlurHistory {
    std::vector<uint32_t> boundaries[2];
    std::vector<uint64_t> differences;
    std::vector<RowExtent> blurred;
    int current = 0;
    int width = 0, height = 0;
    int count = -1;
    int rows[maxChainJobs] = {};
};
BlurHistory blurHistory;

// Points pass at this pass's rows and at the last pass's, when its strips were
// the same.
void prepareBlurPass(BlurPass& pass, int count, const int* rows)
{
    BlurHistory& history = blurHistory;
    const bool same = history.count == count && history.width == pass.width && history.height == pass.height &&
                      std::equal(rows, rows + count + 1, history.rows);
    pass.lastBoundaries = same ? history.boundaries[history.current].data() : nullptr;
    history.current ^= 1;
    std::vector<uint32_t>& mine = history.boundaries[history.current];
    const size_t size = size_t(std::max(pass.width, 0)) * size_t(count + 1);
    if (mine.size() < size)
        mine.resize(size);
    pass.boundaries = mine.data();
    const size_t words = groupWords(size_t(std::max(pass.width, 0))) * size_t(count + 1);
    if (history.differences.size() < words)
        history.differences.resize(words);
    pass.differences = history.differences.data();
    if (history.blurred.size() < size_t(std::max(pass.height, 0)))
        history.blurred.resize(size_t(pass.height));
    pass.blurred = history.blurred.data();
    history.count = count;
    history.width = pass.width;
    history.height = pass.height;
    std::copy(rows, rows + count + 1, history.rows);
}

// What a strip tells the strip below it about the row they share, its own last
// row: the guess below was that row exactly, or the true row is in
// pass.boundaries for the strip below to mend from, with the groups that differ
// in pass.differences or not.
enum Verdict : int { verdictPending, guessExact, mendFromBoundary, mendKnownGroups };

}  // namespace

// The extents of `frame` when they are known.
const RowExtent* knownExtents(const uint32_t* frame, int width, int height)
{
    for (FrameExtents& e : frameExtents)
        if (e.valid && e.frame == frame && e.width == width && e.height == height)
            return e.rows.data();
    return nullptr;
}

// A record for `frame`'s extents, not yet known; the one of `keep`, if any, is
// left as it is.
FrameExtents& startExtents(const uint32_t* frame, int width, int height, const uint32_t* keep)
{
    const auto own = [&](const FrameExtents& x) { return x.frame == frame && frame != keep; };
    FrameExtents& e = own(frameExtents[1]) || (!own(frameExtents[0]) && keep && frameExtents[0].frame == keep)
                          ? frameExtents[1]
                          : frameExtents[0];
    e.knownBefore = own(e) && e.valid && e.width == width && e.height == height;
    for (FrameExtents& other : frameExtents)
        if (other.frame != keep)
            other.valid = false;
    e.frame = frame;
    e.width = width;
    e.height = height;
    e.valid = false;
    if (e.rows.size() < size_t(std::max(height, 0)))
        e.rows.resize(size_t(height));
    return e;
}

void takeExtents(FrameExtents& e, int r0, int r1, const RowExtent* blurred, const DrawnArea& drawn)
{
    const int32_t w = std::max(e.width, 0);
    r1 = std::min(r1, e.height);
    for (int r = std::max(r0, 0); r < r1; ++r) {
        // Most of a sparse frame's row is 0 and known to be: only the rest is read.
        RowExtent may = blurred && drawn.known ? blurred[r] : RowExtent{0, w};
        if (drawn.known && r >= drawn.y0 && r < drawn.y1)
            widen(may, drawn.x0, drawn.x1);
        const int32_t lo = std::clamp(may.lo, 0, w) / 4 * 4;
        const int32_t hi = std::min(w, (std::clamp(may.hi, 0, w) + 3) / 4 * 4);
        e.rows[size_t(r)] = lo < hi ? nonZeroColumns(e.frame + size_t(r) * size_t(w), size_t(lo), size_t(hi))
                                    : RowExtent{};
    }
}

void forgetExtents()
{
    for (FrameExtents& e : frameExtents)
        e = FrameExtents{nullptr, 0, 0, false, false, std::move(e.rows)};
}

void startChain(BlurChain& chain, const BlurSource& source, int strips, const int* rows)
{
    chain.pass = BlurPass{};
    static_cast<BlurSource&>(chain.pass) = source;
    chain.strips = strips;
    for (int s = 0; s <= strips; ++s) {
        chain.guesses[s] = nullptr;
        chain.guessReady[s].store(false, std::memory_order_relaxed);
        chain.verdicts[s].store(verdictPending, std::memory_order_relaxed);
        chain.progress[s].rows.store(0, std::memory_order_relaxed);
    }
    prepareBlurPass(chain.pass, strips, rows);
}

StripGuess blurFromGuess(BlurChain& chain, int s, int r0, int r1)
{
    StripGuess guess;
    guess.guessed = blurStripRows(chain.pass, r0, r1, s, &guess.up, &chain.progress[s].rows);
    if (guess.guessed) {
        chain.guesses[s] = guess.up;
        chain.guessReady[s].store(true, std::memory_order_release);
    }
    return guess;
}

// The word to the job below is what each link of this chain costs, so the
// comparison behind it is made while this job waits for its own word: its last
// row as computed against the guess below, done again only if the mend reaches
// that row. A job below that has not guessed yet finds the true row in
// pass.boundaries and compares it itself.
void mendAndHandDown(BlurChain& chain, int s, int r0, int r1, StripGuess guess)
{
    const BlurPass& pass = chain.pass;
    const size_t w = size_t(pass.width);
    const bool below = s < chain.strips && r1 > r0;
    const uint32_t* lastRow = below ? pass.to + size_t(r1 - 1) * w : nullptr;
    std::vector<uint64_t>& differences = stripScratch(w).differencesBelow;
    bool compared = false, differs = true;
    const auto compareBelow = [&] {
        if (!compared && chain.guessReady[s + 1].load(std::memory_order_acquire)) {
            differs = markDifferences(lastRow, chain.guesses[s + 1], w, differences.data());
            compared = true;
        }
    };
    if (guess.guessed) {
        // Every job above may hold up this one's word: the one it waits for may
        // itself wait for the one above it, and so on.
        const auto rowsAbove = [&chain, s] {
            uint32_t sum = 0;
            for (int j = 0; j < s; ++j)
                sum += chain.progress[j].rows.load(std::memory_order_relaxed);
            return sum;
        };
        const int verdict = waitUntil(
            chain.verdicts[s], chain.sleepers, chainSpinTime, [](int v) { return v != verdictPending; },
            [&](int turn) {
                if (below && !compared)
                    compareBelow();
                else
                    spinPause(turn);
            },
            rowsAbove, chainStallTime);
        const int end = std::min(r1, pass.height - 3);
        const uint64_t* known = verdict == mendKnownGroups ? pass.differences + size_t(s) * groupWords(w) : nullptr;
        if (verdict != guessExact &&
            mendStripRows(pass, r0, end, pass.boundaries + size_t(s - 1) * w, guess.up, known,
                          &chain.progress[s].rows) &&
            end == r1)
            compared = false;
        keepUnwalked(pass, r0, r1);
    }
    if (!below)
        return;
    compareBelow();
    // The last row is kept for the job below, if it must mend, and for the next
    // blurred pass's guess, before anything is drawn over it. A job below that
    // guessed right reads none of it, so it is told first.
    const auto tell = [&](int verdict) {
        countRow(&chain.progress[s].rows);
        chain.verdicts[s + 1].store(verdict, std::memory_order_seq_cst);
        wakeSleepers(chain.verdicts[s + 1], chain.sleepers);
    };
    const bool exact = compared && !differs;
    if (exact)
        tell(guessExact);
    std::memcpy(pass.boundaries + size_t(s) * w, lastRow, w * 4);
    if (exact)
        return;
    if (compared)
        std::copy(differences.begin(), differences.begin() + ptrdiff_t(groupWords(w)),
                  pass.differences + size_t(s + 1) * groupWords(w));
    tell(compared ? mendKnownGroups : mendFromBoundary);
}

bool mayMend(const BlurChain& chain, int s, const StripGuess& guess)
{
    return !guess.guessed || chain.verdicts[s].load(std::memory_order_relaxed) != verdictPending;
}

}  // namespace blur
