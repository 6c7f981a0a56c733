// Per-strip lists of the elements (faces, edges, nodes) whose rows meet each row
// strip of a pass, in element order, made once per frame on the render pool.
// Without them every strip walks every element's rows to find its own: for a
// mesh of a million faces cut into sixty strips that walk outweighs the drawing.
// A strip that reads its list sees exactly the elements, in exactly the order,
// that the walk of forEachInRows would give it, so no pixel changes.
//
// Leaves out: the elements' rows themselves (the caller's top/bottom arrays) and
// small meshes, whose walk costs less than making the lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/simd.h"
#include "core/types.h"

#include "pipeline/workers.h"

// A near step for forEachIn: the per-vertex records of a face's corners
// fetched ahead. A listed face names vertices of the mesh; the check keeps a
// fetch of anything else out of the question.
template <class Record>
inline void prefetchCorners(const Face& f, const Record* records, uint32_t vertexCount)
{
    if (f.a < vertexCount && f.b < vertexCount && f.c < vertexCount) {
        prefetchLine(records + f.a);
        prefetchLine(records + f.b);
        prefetchLine(records + f.c);
    }
}

class RowBins {
public:
    // Lists for the strips rows[s] .. rows[s + 1] - 1, s = 0 .. strips - 1, of
    // the elements 0 .. count - 1 whose rows top[i] .. bottom[i] (inclusive)
    // meet them, made on the pool. Made only where they gain: more than one
    // render thread and strip, at least minBinnedElements elements, and lists
    // of at most a few entries per element; otherwise none are made and
    // forEachIn walks. The arrays must stay as they are until the pass ends.
    void build(const int16_t* top, const int16_t* bottom, uint32_t count, const int* rows, int strips);

    // The same in steps, so that a pass that writes the rows can list each
    // chunk while its rows are in cache: plan (true when lists are to be made),
    // then countChunk(c) for every chunk c < chunkCount() once elements
    // c * chunkSize() .. (c + 1) * chunkSize() - 1 have their rows (on the pool,
    // in any order) and before any strip reads the lists.
    bool plan(const int16_t* top, const int16_t* bottom, uint32_t count, const int* rows, int strips);
    uint32_t chunkSize() const { return chunk; }
    uint32_t chunkCount() const { return chunks; }
    void countChunk(uint32_t c);

    // draw(i), in order, for every element i whose rows meet r0 .. r1 - 1: from
    // the list when r0 .. r1 is one of the built strips, else by the walk.
    template <class Draw>
    void forEachIn(int r0, int r1, Draw&& draw) const
    {
        const auto nothing = [](uint32_t) {};
        forEachIn(r0, r1, draw, nothing, nothing);
    }

    // The same, with far(i) called for a listed element well before draw(i)
    // and near(i) a few elements before it: a strip's elements lie scattered
    // through the mesh, and a draw that waits for each one's records in turn
    // waits for memory element by element. far may fetch what the element's
    // index locates, near what those records locate.
    template <class Draw, class Far, class Near>
    void forEachIn(int r0, int r1, Draw&& draw, Far&& far, Near&& near) const
    {
        const int s = stripOf(r0, r1);
        if (s < 0) {
            forEachInRows(top, bottom, count, r0, r1, draw);
            return;
        }
        const uint32_t room = chunk * entriesPerElement;
        for (uint32_t c = 0; c < chunks; ++c) {
            const uint32_t* starts = offsets.data() + size_t(c) * stride;
            if (starts[0] != 0) {
                // Too many entries to list: this chunk's elements by their rows.
                const uint32_t from = c * chunk, n = std::min(count - from, chunk);
                forEachInRows(top + from, bottom + from, n, r0, r1, [&](uint32_t i) { draw(from + i); });
                continue;
            }
            const uint32_t* list = elements.data() + size_t(c) * room;
            const uint32_t begin = starts[s], end = starts[s + 1];
            for (uint32_t k = begin; k < std::min(end, begin + farAhead); ++k)
                far(list[k]);
            for (uint32_t k = begin; k < std::min(end, begin + nearAhead); ++k)
                near(list[k]);
            for (uint32_t k = begin; k < end; ++k) {
                if (k + farAhead < end)
                    far(list[k + farAhead]);
                if (k + nearAhead < end)
                    near(list[k + nearAhead]);
                draw(list[k]);
            }
        }
    }

    // How many listed elements ahead far and near are called.
    static constexpr uint32_t farAhead = 16, nearAhead = 6;

    // Whether the last build made lists (for tests).
    bool built() const { return strips > 0; }

    // Below this many elements the walk is the cheaper way.
    static constexpr uint32_t minBinnedElements = 16384;
    // Room per element in a chunk's stretch of the lists: an element crosses
    // one strip or two, rarely more.
    static constexpr uint32_t entriesPerElement = 3;

private:
    // The strip of rows r0 .. r1 - 1, or -1 when no list is made for them.
    int stripOf(int r0, int r1) const
    {
        if (strips == 0 || r0 < rows[0] || r0 >= rows[strips])
            return -1;
        const int s = stripOfRow[size_t(r0 - rows[0])];
        return rows[s] == r0 && rows[s + 1] == r1 ? s : -1;
    }

    // The strips an element's rows meet: from .. to, none when to < from.
    void stripsOf(uint32_t i, int& from, int& to) const
    {
        const int firstRow = rows[0], endRow = rows[planned];
        const int t = std::max<int>(top[i], firstRow), b = std::min<int>(bottom[i], endRow - 1);
        if (t > b) {
            from = 1;
            to = 0;
            return;
        }
        from = stripOfRow[size_t(t - firstRow)];
        to = stripOfRow[size_t(b - firstRow)];
    }

    const int16_t* top = nullptr;
    const int16_t* bottom = nullptr;
    uint32_t count = 0;
    int strips = 0;   // 0: no lists
    int planned = 0;  // the strips of the lists being made
    uint32_t chunk = 1, chunks = 0;
    size_t stride = 0;  // of offsets, per chunk
    int rows[maxStrips + 1] = {};
    // Grown with the mesh and kept: no allocation per frame.
    std::vector<uint32_t> elements;   // per chunk, a stretch of chunk x entriesPerElement entries
    std::vector<uint32_t> offsets;    // per chunk, stride apart: where each strip's entries start
    std::vector<uint8_t> stripOfRow;  // rows[0] .. rows[strips] - 1
    std::vector<uint16_t> spans;      // per element: its first strip | its last << 8, while its chunk is listed
};
