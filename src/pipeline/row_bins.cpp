// Builds the per-strip element lists chunk by chunk, each chunk of elements on
// its own in the pool: it counts its entries per strip, then writes them, strip
// after strip, into its own stretch of the list array, while its elements' rows
// are still in cache. A strip's list is its entries of chunk 0, then of chunk 1,
// and so on: chunks are in element order and so are their entries, so each list
// comes out in element order. A chunk whose entries would overrun its stretch
// (faces that each cross many strips) is walked by the strips instead.
#include "pipeline/row_bins.h"

namespace {

// Elements per chunk at the least: chunks of a large mesh are sized for the
// pool (chunkSizeFor), few enough that the strips' loops over the chunks stay
// short.
constexpr uint32_t smallestChunk = 4096;

static_assert(maxStrips <= 256, "a strip number fits a byte");

}  // namespace

bool RowBins::plan(const int16_t* topRows, const int16_t* bottomRows, uint32_t elementCount, const int* stripRows,
                   int stripCount)
{
    top = topRows;
    bottom = bottomRows;
    count = elementCount;
    strips = 0;
    planned = 0;
    chunks = 0;
    if (renderThreadCount() <= 1 || stripCount <= 1 || stripCount > maxStrips || elementCount < minBinnedElements)
        return false;
    planned = stripCount;
    std::copy(stripRows, stripRows + stripCount + 1, rows);
    const int firstRow = rows[0], endRow = rows[stripCount];
    if (stripOfRow.size() < size_t(endRow - firstRow))
        stripOfRow.resize(size_t(endRow - firstRow));
    for (int s = 0; s < stripCount; ++s)
        std::fill(stripOfRow.begin() + (rows[s] - firstRow), stripOfRow.begin() + (rows[s + 1] - firstRow),
                  uint8_t(s));
    chunk = chunkSizeFor(elementCount, smallestChunk);
    chunks = (elementCount + chunk - 1) / chunk;
    // A chunk's row of starts begins on its own cache line: chunks are counted
    // by different threads.
    stride = (size_t(stripCount) + 1 + 15) & ~size_t(15);
    if (offsets.size() < chunks * stride)
        offsets.resize(chunks * stride);
    if (elements.size() < size_t(chunks) * chunk * entriesPerElement)
        elements.resize(size_t(chunks) * chunk * entriesPerElement);
    if (spans.size() < elementCount)
        spans.resize(elementCount);
    strips = stripCount;  // complete once every chunk is counted
    return true;
}

void RowBins::countChunk(uint32_t c)
{
    // starts[s] .. starts[s + 1] - 1: strip s's entries of this chunk, at
    // elements[c * room ..]; starts[0] = 1 marks a chunk left to the walk.
    uint32_t* starts = offsets.data() + size_t(c) * stride;
    const uint32_t from = c * chunk, to = std::min(count, from + chunk);
    // Each element's strips, kept for the second walk below. Neighbouring
    // elements mostly fall in one strip: counted into four banks in turn, one
    // count's increment does not wait for the one before it.
    constexpr int banks = 4;
    uint32_t counted[banks][maxStrips + 1] = {};
    uint16_t* span = spans.data();
    for (uint32_t i = from; i < to; ++i) {
        int s0, s1;
        stripsOf(i, s0, s1);
        span[i] = uint16_t(s0 | s1 << 8);
        uint32_t* bank = counted[i % banks];
        if (s0 == s1) {
            ++bank[s0 + 1];
            continue;
        }
        for (int s = s0; s <= s1; ++s)
            ++bank[s + 1];
    }
    starts[0] = 0;
    uint32_t total = 0;
    for (int s = 1; s <= planned; ++s) {
        for (int b = 0; b < banks; ++b)
            total += counted[b][s];
        starts[s] = total;
    }
    if (total > (to - from) * entriesPerElement) {
        starts[0] = 1;
        return;
    }
    uint32_t* list = elements.data() + size_t(c) * chunk * entriesPerElement;
    // Strip s's next entry goes at list[next[s]]; next[s] ends at starts[s + 1].
    // The strip of the last one-strip element keeps its place in a register,
    // as the next element is most often in that strip too.
    uint32_t next[maxStrips];
    std::copy(starts, starts + planned, next);
    int current = 0;
    uint32_t at = next[0];
    for (uint32_t i = from; i < to; ++i) {
        const int s0 = span[i] & 0xFF, s1 = span[i] >> 8;
        if (s0 == s1) {
            if (s0 != current) {
                next[current] = at;
                current = s0;
                at = next[current];
            }
            list[at++] = i;
            continue;
        }
        if (s0 > s1)
            continue;  // in no strip
        next[current] = at;
        for (int s = s0; s <= s1; ++s)
            list[next[s]++] = i;
        at = next[current];
    }
}

void RowBins::build(const int16_t* topRows, const int16_t* bottomRows, uint32_t elementCount, const int* stripRows,
                    int stripCount)
{
    if (!plan(topRows, bottomRows, elementCount, stripRows, stripCount))
        return;
    auto countOne = [this](int c) { countChunk(uint32_t(c)); };
    runParallelFor(int(chunks), countOne);
}
