// Per-frame memory work of the window thread on the render pool: row bands for
// the presentation copy, vertex chunks for the transforms, and the frame's
// clear, depth fill and motion blur left to the strips that draw the rows next.
// Owns that pending work.
#include "pipeline/frame_work.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>
#include "core/simd.h"

#include "mesh/mesh_store.h"
#include "pipeline/frame.h"
#include "core/screen.h"
#include "pipeline/workers.h"
#include "platform/platform.h"

namespace {

// Row bands per participant for the presentation copy: a little more than one
// each evens out threads that start late.
constexpr int bandsPerThread = 2;
// Vertices per job of the transforms. The arrays were read by every thread in
// the frame before, so each line written costs a round trip to take it back:
// small jobs spread those over the pool, even for a teapot.
constexpr uint32_t vertexChunk = 256;

bool parallel() { return renderThreadCount() > 1; }

// Row r of `bands` equal bands over rows first..end-1.
int bandRow(int first, int end, int bands, int r) { return first + int(int64_t(end - first) * r / bands); }

int bandCount(int rows) { return std::max(1, std::min(rows, bandsPerThread * renderThreadCount())); }

// ---- Motion blur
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

// Byte-wise (a + b + 1) / 2 rounded down, and 1 subtracted from every non-zero
// byte: the pass's two operations on four packed bytes.
inline uint32_t averageBytes(uint32_t a, uint32_t b) { return (a | b) - (((a ^ b) & 0xFEFEFEFEu) >> 1); }

inline uint32_t fadeBytes(uint32_t v)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t b = (v >> shift) & 0xFFu;
        out |= (b ? b - 1 : 0) << shift;
    }
    return out;
}

inline uint32_t blurPixel(uint32_t left, uint32_t up, uint32_t down, uint32_t right)
{
    return fadeBytes(averageBytes(averageBytes(down, up), averageBytes(left, right)));
}

// Rows a strip computes above its first one from its guess.
constexpr int blurGuessRows = 8;

// Per row of a frame, the columns lo .. hi-1 outside which every pixel is 0
// (lo >= hi: the row is 0). Taken from each finished row of a frame that the
// strips present, since nothing draws into such a frame afterwards; the next
// blurred frame then reads the previous one only there, where light models
// leave most of it 0.
struct RowExtent {
    int32_t lo = 0, hi = 0;
};

struct BlurPass {
    const uint32_t* from = nullptr;  // the previous frame
    uint32_t* to = nullptr;          // the pass's result
    int width = 0, height = 0;
    uint32_t* boundaries = nullptr;  // per strip: its finished last row
    // The same rows of the blurred frame before, when the strips were the same.
    const uint32_t* lastBoundaries = nullptr;
    const RowExtent* fromExtents = nullptr;  // of the previous frame, when known
    // Per strip: the groups where its guess of the row above differs from the
    // true row, when the strip above found them.
    uint64_t* differences = nullptr;
};

// Groups of four per row, the last one short when the width is not a multiple
// of 4; a bit per group in words of 64.
size_t groupsPerRow(size_t w) { return (w + 3) / 4; }
size_t groupWords(size_t w) { return (groupsPerRow(w) + 63) / 64; }

#if QUENMARA_SSE2
inline __m128i load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i blurGroup(__m128i left, __m128i up, __m128i down, __m128i right)
{
    return _mm_subs_epu8(_mm_avg_epu8(_mm_avg_epu8(down, up), _mm_avg_epu8(left, right)), _mm_set1_epi8(1));
}
#endif

// One row of the pass: out[0 .. w-1] from the finished row above it (`up`, whose
// last four pixels are the ones left of out[0]) and the previous frame from the
// same row on (`old`: old[c + 4] and old[c + w] are the right and lower
// neighbours). `old` may be `out` (in place): every old pixel is read before the
// group that holds it is written.
//
// Only columns from .. to-1 are computed (from a multiple of 4; to a multiple
// of 4 or w), the rest set to 0: the caller knows that every neighbour of the
// groups outside is 0 there, and that the values coming from the left have
// died out by `to` (see below), so they come out 0.
//
// Where the upper, lower and right neighbours of a run of 16 groups are all 0,
// each group's byte is at most a quarter of the one before it, less 1 (255, 63,
// 15, 3, 0): from the fourth group on every value is 0 whatever came before.
// Only the first four are computed, so the chain of values starts again from 0
// after the run and the next run need not wait for it.
void blurRow(uint32_t* out, const uint32_t* up, const uint32_t* old, size_t w, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min(to, w);
    if (from >= to) {
        std::memset(out, 0, w * 4);
        return;
    }
    std::memset(out, 0, from * 4);
    std::memset(out + to, 0, (w - to) * 4);
    size_t c = from;
#if QUENMARA_SSE2
    const __m128i zero = _mm_setzero_si128();
    __m128i previous = from == 0 ? load4(up + w - 4) : zero;
    const auto group = [&](size_t at) {
        previous = blurGroup(previous, load4(up + at), load4(old + at + w), load4(old + at + 4));
        store4(out + at, previous);
    };
    constexpr size_t run = 64;  // pixels: 16 groups
    for (; c + run <= to; c += run) {
        __m128i any = zero;
        for (size_t k = 0; k < run; k += 4)
            any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(load4(old + c + k + w), load4(up + c + k)),
                                                 load4(old + c + k + 4)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
            for (size_t k = 0; k < 16; k += 4)
                group(c + k);
            for (size_t k = 16; k < run; k += 4)
                store4(out + c + k, zero);
            previous = zero;
        } else {
            for (size_t k = 0; k < run; k += 4)
                group(c + k);
        }
    }
    for (; c + 4 <= to; c += 4)
        group(c);
#endif
    for (; c < to; ++c)
        out[c] = blurPixel(c >= 4 ? out[c - 4] : up[w + c - 4], up[c], old[c + w], old[c + 4]);
}

// Frames narrower or lower than 4 pixels are only cleared.
bool blurFrameTooSmall(uint32_t* pixels, int width, int height)
{
    if (width >= 4 && height >= 4)
        return false;
    std::memset(pixels, 0, size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4);
    return true;
}

}  // namespace

// Row by row in place: each row's upper neighbours are finished, its lower and
// right ones not yet touched.
void motionBlurPass(uint32_t* pixels, int width, int height)
{
    if (blurFrameTooSmall(pixels, width, height))
        return;
    const size_t w = size_t(width);
    std::memset(pixels, 0, w * 4);
    for (int r = 1; r <= height - 4; ++r)
        blurRow(pixels + size_t(r) * w, pixels + size_t(r - 1) * w, pixels + size_t(r) * w, w);
    std::memset(pixels + size_t(height - 3) * w, 0, w * 4);
}

// Pixel by pixel equals group by group: a pixel reads only neighbours 4 or a
// row apart, never another pixel of its own group.
void motionBlurPassScalar(uint32_t* pixels, int width, int height)
{
    if (blurFrameTooSmall(pixels, width, height))
        return;
    const size_t w = size_t(width);
    std::memset(pixels, 0, w * 4);
    const size_t end = w * size_t(height - 3);
    for (size_t p = w; p < end; ++p)
        pixels[p] = blurPixel(pixels[p - 4], pixels[p - w], pixels[p + w], pixels[p + 4]);
    std::memset(pixels + end, 0, w * 4);
}

namespace {

struct FrameExtents {
    const uint32_t* frame = nullptr;
    int width = 0, height = 0;
    bool valid = false;
    std::vector<RowExtent> rows;  // grown, never shrunk
};
FrameExtents frameExtents[2];

// The columns of row[a .. b-1] (a and b multiples of 4, or b the width) that
// hold anything but 0, as lo .. hi-1.
RowExtent nonZeroColumns(const uint32_t* row, size_t a, size_t b)
{
    size_t lo = a, hi = b;
#if QUENMARA_SSE2
    const __m128i zero = _mm_setzero_si128();
    const auto zero16 = [&](size_t c) {
        const __m128i any = _mm_or_si128(_mm_or_si128(load4(row + c), load4(row + c + 4)),
                                         _mm_or_si128(load4(row + c + 8), load4(row + c + 12)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF;
    };
    while (lo + 16 <= hi && zero16(lo))
        lo += 16;
    while (hi >= lo + 16 && zero16(hi - 16))
        hi -= 16;
#endif
    while (lo < hi && row[lo] == 0)
        ++lo;
    while (hi > lo && row[hi - 1] == 0)
        --hi;
    return lo < hi ? RowExtent{int32_t(lo), int32_t(hi)} : RowExtent{};
}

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
    FrameExtents& e = keep && frameExtents[0].frame == keep ? frameExtents[1] : frameExtents[0];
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

// A thread's rows for a strip's guess: a row of 0 and two rows to alternate.
// Grown, never shrunk.
struct BlurScratch {
    std::vector<uint32_t> rows;
    size_t width = 0;
    uint32_t* row(int k) { return rows.data() + size_t(k) * width; }
};

BlurScratch& blurScratch(size_t w)
{
    thread_local BlurScratch scratch;
    if (scratch.width != w) {
        scratch.width = w;
        scratch.rows.assign(3 * w, 0);
    }
    return scratch;
}

// Rows a .. b-1 of the pass into pass.to, strip s. Returns false when they are
// exact; true when they were computed from *guessedUp as the row above a
// instead.
//
// The guess is a row of 0, or the row above a as it came out in the blurred
// frame before: flat areas mostly keep the value they settled on from one frame
// to the next, and elsewhere the guess fades out on the way down.
bool blurStripRows(const BlurPass& pass, int a, int b, int s, const uint32_t** guessedUp)
{
    const size_t w = size_t(pass.width);
    const int h = pass.height;
    const auto row = [&](uint32_t* base, int r) { return base + size_t(r) * w; };
    if (w < 4 || h < 4) {
        std::memset(row(pass.to, a), 0, size_t(b - a) * w * 4);
        return false;
    }
    for (int r = a; r < b; ++r) {
        if (r == 0 || r == h - 3)
            std::memset(row(pass.to, r), 0, w * 4);
        else if (r >= h - 2)
            std::memcpy(row(pass.to, r), pass.from + size_t(r) * w, w * 4);
    }
    const int first = std::max(a, 1), last = std::min(b, h - 3);
    if (first >= last)
        return false;
    BlurScratch& scratch = blurScratch(w);
    // Row 0 of the pass is 0, so a start at row 1 guesses right.
    const uint32_t* up = scratch.row(0);
    const int start = std::max(1, first - blurGuessRows);
    if (start > 1 && pass.lastBoundaries)
        up = pass.lastBoundaries + size_t(s - 1) * w;
    // What is known of the row above: nothing of a guess from the frame before.
    RowExtent upColumns = start == 1 ? RowExtent{} : RowExtent{0, int32_t(w)};
    const auto pass1 = [&](uint32_t* out, int r) {
        if (!pass.fromExtents) {
            blurRow(out, up, pass.from + size_t(r) * w, w);
            return;
        }
        size_t from, to;
        passColumns(upColumns, pass.fromExtents[r], pass.fromExtents[r + 1], w, from, to);
        blurRow(out, up, pass.from + size_t(r) * w, w, from, to);
        upColumns = nonZeroColumns(out, from, to);
    };
    for (int r = start, k = 1; r < first; ++r, k ^= 3) {
        pass1(scratch.row(k), r);
        up = scratch.row(k);
    }
    *guessedUp = up;
    for (int r = first; r < last; ++r) {
        pass1(row(pass.to, r), r);
        up = row(pass.to, r);
    }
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
                   const uint64_t* known = nullptr)
{
    const size_t w = size_t(pass.width), groups = groupsPerRow(w), words = groupWords(w);
    thread_local std::vector<uint64_t> changedRows;
    if (changedRows.size() < 2 * words)
        changedRows.assign(2 * words, 0);
    uint64_t* changedAbove = changedRows.data();
    uint64_t* changed = changedAbove + words;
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
        if (!any)
            return false;
        std::swap(changedAbove, changed);
        up = out;
    }
    return a < end;
}

// The clear, fill, blur and row work left to the strips.
struct PendingRows {
    bool clear = false;
    bool fill = false;
    uint32_t depthFar = 0;
    BlurPass blur;  // pending when blur.from is set
    void (*rows)(int r0, int r1) = nullptr;
    bool present = false;  // the rows copied to the client surface once drawn
    FrameExtents* extents = nullptr;  // the frame's, taken as the rows are presented
};
PendingRows pending;

// The extents of rows r0..r1-1 of the finished frame.
void takeExtents(int r0, int r1)
{
    FrameExtents* e = pending.extents;
    const size_t w = size_t(std::max(e->width, 0));
    r1 = std::min(r1, e->height);
    for (int r = std::max(r0, 0); r < r1; ++r)
        e->rows[size_t(r)] = nonZeroColumns(screen.frameBuffer + size_t(r) * w, 0, w);
}

// Whether the strips have copied the frame to the client surface since the
// frame began.
bool rowsPresented = false;

// The finished rows r0..r1-1 to the client surface below the title strip.
void presentRows(int r0, int r1)
{
    r0 = std::max(r0, 0);
    r1 = std::min(r1, int(screen.renderHeight));
    if (r0 < r1)
        platform::copyPixelsToClient(screen.frameBuffer + size_t(r0) * screen.renderWidth, screen.renderWidth,
                                     r1 - r0, screen.renderWidth, 0, titleHeight + r0);
}

// The strips' last rows of this blurred frame and the one before, and the strips
// they belong to. Grown, never shrunk, so a frame allocates nothing.
struct BlurHistory {
    std::vector<uint32_t> boundaries[2];
    std::vector<uint64_t> differences;
    int current = 0;
    int width = 0, height = 0;
    int count = -1;
    int rows[maxRowStrips + 1] = {};
};
BlurHistory blurHistory;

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
    history.count = count;
    history.width = pass.width;
    history.height = pass.height;
    std::copy(rows, rows + count + 1, history.rows);
}

// The pending clear and fill of rows r0..r1-1.
void clearAndFillRows(int r0, int r1)
{
    r0 = std::max(r0, 0);
    r1 = std::min(r1, int(screen.renderHeight));
    if (r0 >= r1)
        return;
    const size_t w = screen.renderWidth, from = size_t(r0) * w, count = size_t(r1 - r0) * w;
    if (pending.clear)
        std::memset(screen.frameBuffer + from, 0, count * 4);
    if (pending.fill)
        fill32(screen.zBuffer + from, pending.depthFar, count);
}

// What a strip tells the strip below it about the row they share, its own last
// row: the guess below was that row exactly, or the true row is in
// pass.boundaries for the strip below to mend from, with the groups that differ
// in pass.differences or not.
enum Verdict : int { verdictPending, guessExact, mendFromBoundary, mendKnownGroups };

struct StripRun {
    int count;  // strips that draw; with a pending blur one more job ends the rows
    const int* rows;
    void (*draw)(int, void*);
    void* context;
    StripHistory* history;
    int order[maxRowStrips + 1];
    int tailRows[2];
    // Per strip of a pending blur: the row it guessed above its first one, once
    // its rows are computed from it, and the word from the strip above.
    const uint32_t* guesses[maxRowStrips + 1];
    std::atomic<bool> guessReady[maxRowStrips + 1];
    std::atomic<int> verdicts[maxRowStrips + 1];
};

void drawTimed(StripRun& run, int s)
{
    if (!run.history) {
        run.draw(s, run.context);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    run.draw(s, run.context);
    run.history->nanoseconds[s] =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void pause(int spins)
{
#if QUENMARA_SSE2
    if (spins < 4096) {
        _mm_pause();
        return;
    }
#endif
    (void)spins;
    std::this_thread::yield();
}

// Strip s's share of a pending blur, rows r0..r1-1: computed from its guess,
// then mended if the strip above finds its true last row other than the guess.
// Jobs are taken in index order, so strip s - 1 is always under way.
//
// The word to the strip below is what each link of this chain costs, so the
// comparison behind it is made while this strip waits for its own word: its
// last row as computed against the guess below, done again only if the mend
// reaches that row. A strip below that has not guessed yet finds the true row
// in pass.boundaries and compares it itself. Waiting only on the strip above
// keeps the chain free of deadlock with any number of threads.
void blurStrip(StripRun& run, int s, int r0, int r1)
{
    const BlurPass& pass = pending.blur;
    const size_t w = size_t(pass.width);
    const uint32_t* guessedUp = nullptr;
    const bool guessed = blurStripRows(pass, r0, r1, s, &guessedUp);
    if (guessed) {
        run.guesses[s] = guessedUp;
        run.guessReady[s].store(true, std::memory_order_release);
    }
    // The depth rows, filled while the strips above may still be mending.
    clearAndFillRows(r0, r1);
    const bool below = s < run.count && r1 > r0;
    const uint32_t* lastRow = below ? pass.to + size_t(r1 - 1) * w : nullptr;
    thread_local std::vector<uint64_t> differences;
    if (differences.size() < groupWords(w))
        differences.assign(groupWords(w), 0);
    bool compared = false, differs = true;
    const auto compareBelow = [&] {
        if (!compared && run.guessReady[s + 1].load(std::memory_order_acquire)) {
            differs = markDifferences(lastRow, run.guesses[s + 1], w, differences.data());
            compared = true;
        }
    };
    if (guessed) {
        int verdict;
        for (int spins = 0; (verdict = run.verdicts[s].load(std::memory_order_acquire)) == verdictPending; ++spins) {
            if (below && !compared)
                compareBelow();
            else
                pause(spins);
        }
        const int end = std::min(r1, pass.height - 3);
        const uint64_t* known = verdict == mendKnownGroups ? pass.differences + size_t(s) * groupWords(w) : nullptr;
        if (verdict != guessExact &&
            mendStripRows(pass, r0, end, pass.boundaries + size_t(s - 1) * w, guessedUp, known) && end == r1)
            compared = false;
    }
    if (!below)
        return;
    compareBelow();
    // The last row is kept for the strip below, if it must mend, and for the next
    // blurred frame's guess, before anything is drawn over it. A strip below
    // that guessed right reads none of it, so it is told first.
    const bool exact = compared && !differs;
    if (exact)
        run.verdicts[s + 1].store(guessExact, std::memory_order_release);
    std::memcpy(pass.boundaries + size_t(s) * w, lastRow, w * 4);
    if (exact)
        return;
    if (compared)
        std::copy(differences.begin(), differences.begin() + ptrdiff_t(groupWords(w)),
                  pass.differences + size_t(s + 1) * groupWords(w));
    run.verdicts[s + 1].store(compared ? mendKnownGroups : mendFromBoundary, std::memory_order_release);
}

// Job i: strip order[i] with its rows' pending work just before it draws, while
// they are in cache. With a pending blur the jobs keep their order, and job
// `count` is the rows below the last strip, if any.
void stripJob(int i, void* context)
{
    StripRun& run = *static_cast<StripRun*>(context);
    const int s = run.order[i];
    const bool tail = i == run.count;
    const int r0 = tail ? run.tailRows[0] : run.rows[s], r1 = tail ? run.tailRows[1] : run.rows[s + 1];
    if (pending.blur.from)
        blurStrip(run, i, r0, r1);
    else
        clearAndFillRows(r0, r1);
    if (pending.rows && r0 < r1)
        pending.rows(r0, r1);
    if (!tail)
        drawTimed(run, s);
    if (pending.present) {
        if (pending.extents)
            takeExtents(r0, r1);
        presentRows(r0, r1);
    }
}

}  // namespace

void forgetFrameContents()
{
    for (FrameExtents& e : frameExtents)
        e = FrameExtents{nullptr, 0, 0, false, std::move(e.rows)};
}

void prepareFrameAndDepth(bool blur, uint32_t depthFar)
{
    rowsPresented = false;
    // New buffers hold nothing of the frames known before.
    static uint64_t knownGeneration = 0;
    if (screenGeneration() != knownGeneration) {
        forgetFrameContents();
        knownGeneration = screenGeneration();
    }
    const int w = screen.renderWidth, h = screen.renderHeight;
    const size_t pixels = size_t(w) * size_t(h);
    if (!screen.frameBuffer || !screen.zBuffer || pixels == 0)
        return;
    if (!parallel() || (blur && !screen.spareFrameBuffer)) {
        forgetFrameContents();
        if (blur)
            motionBlurPass(screen.frameBuffer, w, h);
        else
            std::memset(screen.frameBuffer, 0, pixels * 4);
        fill32(screen.zBuffer, depthFar, pixels);
        return;
    }
    pending = PendingRows{!blur, true, depthFar, {}, nullptr};
    if (blur) {
        // The previous frame stays where it is for the strips to read; the pass
        // writes the other buffer, which becomes the frame.
        std::swap(screen.frameBuffer, screen.spareFrameBuffer);
        pending.blur.from = screen.spareFrameBuffer;
        pending.blur.to = screen.frameBuffer;
        pending.blur.width = w;
        pending.blur.height = h;
    }
    // Taken only in blurred frames, for the blurred frame after them.
    if (blur)
        pending.extents = &startExtents(screen.frameBuffer, w, h, screen.spareFrameBuffer);
    else
        forgetFrameContents();
}

void leaveRowsToStrips(void (*rows)(int r0, int r1)) { pending.rows = rows; }

bool blurPending() { return pending.blur.from != nullptr; }

void presentRowsWithStrips() { pending.present = parallel() && screen.frameBuffer; }

void motionBlurPassParallel(uint32_t* pixels, int width, int height, int strips)
{
    if (width <= 0 || height <= 0)
        return;
    if (strips <= 0)
        strips = 4 * renderThreadCount();
    strips = std::clamp(strips, 1, std::min(height, maxRowStrips));
    std::vector<int> rows(size_t(strips) + 1);
    for (int s = 0; s <= strips; ++s)
        rows[size_t(s)] = int(int64_t(height) * s / strips);
    const std::vector<uint32_t> previous(pixels, pixels + size_t(width) * size_t(height));
    // With the columns of the previous frame known, as a presented frame's are.
    std::vector<RowExtent> extents(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
        extents[size_t(r)] = nonZeroColumns(previous.data() + size_t(r) * size_t(width), 0, size_t(width));
    pending = PendingRows{};
    pending.blur = BlurPass{previous.data(), pixels, width, height};
    pending.blur.fromExtents = extents.data();
    runRowStrips(strips, rows.data(), [](int, void*) {}, nullptr);
}

void runRowStrips(int count, const int* rows, void (*draw)(int strip, void* context), void* context,
                  StripHistory* history)
{
    count = std::min(count, maxRowStrips);
    StripRun run{count, rows, draw, context, history, {}, {}, {}, {}, {}};
    for (int s = 0; s <= count; ++s) {
        run.order[s] = s;
        run.guesses[s] = nullptr;
        run.guessReady[s].store(false, std::memory_order_relaxed);
        run.verdicts[s].store(verdictPending, std::memory_order_relaxed);
    }
    const bool blur = pending.blur.from != nullptr;
    const int height = blur ? pending.blur.height : screen.renderHeight;
    run.tailRows[0] = rows[count];
    run.tailRows[1] = std::max(rows[count], height);
    if (blur) {
        // What the frame before left is known only when nothing has drawn into it
        // since: both frames are presented by their strips.
        if (pending.present)
            pending.blur.fromExtents = knownExtents(pending.blur.from, pending.blur.width, pending.blur.height);
        prepareBlurPass(pending.blur, count, rows);
        // The rows below the last strip, if any, as one more job after it.
        runParallel(count + 1, stripJob, &run);
    } else {
        if (history && history->count == count && std::equal(rows, rows + count + 1, history->rows))
            std::stable_sort(run.order, run.order + count,
                             [history](int a, int b) { return history->nanoseconds[a] > history->nanoseconds[b]; });
        runParallel(count, stripJob, &run);
        // An odd height's last row.
        clearAndFillRows(run.tailRows[0], run.tailRows[1]);
        if (pending.rows && run.tailRows[0] < run.tailRows[1])
            pending.rows(run.tailRows[0], run.tailRows[1]);
        if (pending.present) {
            if (pending.extents)
                takeExtents(run.tailRows[0], run.tailRows[1]);
            presentRows(run.tailRows[0], run.tailRows[1]);
        }
    }
    rowsPresented = pending.present && height == screen.renderHeight;
    if (pending.extents && rowsPresented && pending.extents->frame == screen.frameBuffer)
        pending.extents->valid = true;
    pending = PendingRows{};
    if (history) {
        history->count = count;
        std::copy(rows, rows + count + 1, history->rows);
    }
}

void transformMesh(const Mat3& viewMatrix, const Mat3& viewRotation)
{
    const uint32_t n = mesh.vertexCount;
    const auto chunk = [&](uint32_t from, uint32_t to) {
        mat3TransformArray(viewMatrix, mesh.vertices + from, mesh.viewVertices + from, to - from);
        mat3TransformArray(viewRotation, mesh.vertexNormals + from, mesh.rotatedNormals + from, to - from);
    };
    if (!parallel() || n <= vertexChunk) {
        chunk(0, n);
        return;
    }
    auto job = [&](int i) { chunk(uint32_t(i) * vertexChunk, std::min(n, uint32_t(i + 1) * vertexChunk)); };
    runParallelFor(int((n + vertexChunk - 1) / vertexChunk), job);
}

void moveToRenderArea()
{
    const uint32_t n = mesh.vertexCount;
    const float cx = float(screen.centreX), cy = float(screen.centreY);
    const auto chunk = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; ++i) {
            mesh.viewVertices[i].x += cx;
            mesh.viewVertices[i].y += cy;
        }
    };
    if (!parallel() || n <= vertexChunk) {
        chunk(0, n);
        return;
    }
    auto job = [&](int i) { chunk(uint32_t(i) * vertexChunk, std::min(n, uint32_t(i + 1) * vertexChunk)); };
    runParallelFor(int((n + vertexChunk - 1) / vertexChunk), job);
}

void presentRenderArea()
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    if (!screen.frameBuffer)
        return;
    if (rowsPresented) {
        rowsPresented = false;
        platform::markClientSurfaceDirty();
        return;
    }
    if (!parallel()) {
        platform::presentPixels(screen.frameBuffer, w, h, w, 0, titleHeight);
        return;
    }
    const int bands = bandCount(h);
    auto band = [&](int k) { presentRows(bandRow(0, h, bands, k), bandRow(0, h, bands, k + 1)); };
    runParallelFor(bands, band);
    platform::markClientSurfaceDirty();
}
