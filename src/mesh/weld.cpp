// Vertex welding and unused-vertex removal on the current mesh. Welding finds
// the near earlier vertices of each vertex through a grid of cells at least
// twice the tolerance wide, so at most 8 cells around a vertex are searched;
// it gives exactly the merges of testing every earlier vertex in turn. Owns no
// state: the working arrays live for one call.
#include "mesh/weld.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "mesh/mesh_store.h"
#include "core/convert.h"

namespace {

// Coordinates at most this large keep p - t and p + t finite on the grid path.
constexpr double gridCoordinateLimit = 1e38;

bool isNear(const Vec3& p, const Vec3& q, float t)
{
    return p.x - t < q.x && q.x <= p.x + t && p.y - t < q.y && q.y <= p.y + t && p.z - t < q.z &&
           q.z <= p.z + t;
}

// Every face index below count through the table; others stay as they are.
void renumberFaces(const std::vector<uint32_t>& newIndex, uint32_t count)
{
    auto renumber = [&](uint32_t& index) {
        if (index < count)
            index = newIndex[index];
    };
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        renumber(mesh.faces[f].a);
        renumber(mesh.faces[f].b);
        renumber(mesh.faces[f].c);
    }
}

bool isFinite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct CellEntry {
    int32_t cx, cy, cz;
    uint32_t vertex;
};

// Rounded down; v stays below 2^23 in size on the grid path.
int32_t floorToInt(double v)
{
    const int32_t i = truncToInt(v);
    return double(i) > v ? i - 1 : i;
}

bool cellLess(const CellEntry& a, const CellEntry& b)
{
    if (a.cx != b.cx) return a.cx < b.cx;
    if (a.cy != b.cy) return a.cy < b.cy;
    if (a.cz != b.cz) return a.cz < b.cz;
    return a.vertex < b.vertex;
}

bool sameCell(const CellEntry& a, int32_t cx, int32_t cy, int32_t cz)
{
    return a.cx == cx && a.cy == cy && a.cz == cz;
}

uint64_t cellHash(int32_t cx, int32_t cy, int32_t cz)
{
    // The three coordinates packed, then the splitmix64 finaliser: neighbouring
    // cells land far apart, so linear probing stays short.
    uint64_t h = (uint64_t(uint32_t(cx)) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(uint32_t(cy)) << 21) ^
                 (uint64_t(uint32_t(cz)) << 42) ^ uint64_t(uint32_t(cz) >> 22);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

// The vertices sorted by cell, then by index, and an open-addressed table from a
// cell to its run of entries.
class CellGrid {
public:
    CellGrid(const Vec3* points, uint32_t count, double cellsPerUnit)
    {
        entries.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!isFinite(points[i]))
                continue;
            entries.push_back({floorToInt(points[i].x * cellsPerUnit), floorToInt(points[i].y * cellsPerUnit),
                               floorToInt(points[i].z * cellsPerUnit), i});
        }
        std::sort(entries.begin(), entries.end(),
                  [](const CellEntry& a, const CellEntry& b) { return cellLess(a, b); });
        size_t slots = 16;
        while (slots < 4 * entries.size())  // at most a quarter full
            slots *= 2;
        table.assign(slots, emptySlot);
        mask = slots - 1;
        for (size_t e = 0; e < entries.size(); ++e) {
            if (e > 0 && sameCell(entries[e - 1], entries[e].cx, entries[e].cy, entries[e].cz))
                continue;
            size_t s = cellHash(entries[e].cx, entries[e].cy, entries[e].cz) & mask;
            while (table[s] != emptySlot)
                s = (s + 1) & mask;
            table[s] = uint32_t(e);
        }
    }

    // First entry of the cell, or size() when the cell is empty.
    size_t find(int32_t cx, int32_t cy, int32_t cz) const
    {
        size_t s = cellHash(cx, cy, cz) & mask;
        while (table[s] != emptySlot) {
            if (sameCell(entries[table[s]], cx, cy, cz))
                return table[s];
            s = (s + 1) & mask;
        }
        return entries.size();
    }

    std::vector<CellEntry> entries;

private:
    static constexpr uint32_t emptySlot = 0xFFFFFFFFu;
    std::vector<uint32_t> table;
    size_t mask = 0;
};

// Sets target[j] = i for every earlier vertex j that vertex i absorbs. Near
// vertices differ by less than reach in each axis, and cells are 2 reach wide.
void findMergesOnGrid(const Vec3* points, uint32_t count, float t, double reach, std::vector<uint32_t>& target)
{
    // The rounding of the double products is far inside the margin that reach
    // leaves, so a near vertex's cell is always among the ones searched.
    const double cellsPerUnit = 1.0 / (2 * reach);
    CellGrid grid(points, count, cellsPerUnit);
    const std::vector<CellEntry>& entries = grid.entries;
    // nextAlive[e] == e while entry e is unmerged; a merged entry points further on,
    // so runs of merged duplicates are skipped in one step after the first visit.
    std::vector<uint32_t> nextAlive(entries.size() + 1);
    std::iota(nextAlive.begin(), nextAlive.end(), 0u);
    auto alive = [&nextAlive](uint32_t e) {
        uint32_t root = e;
        while (nextAlive[root] != root)
            root = nextAlive[root];
        while (nextAlive[e] != root) {
            const uint32_t next = nextAlive[e];
            nextAlive[e] = root;
            e = next;
        }
        return root;
    };
    // The one or two cells per axis that the interval c - reach to c + reach touches.
    auto cellRange = [&](float c, int32_t& first, int32_t& last) {
        first = floorToInt((double(c) - reach) * cellsPerUnit);
        last = floorToInt((double(c) + reach) * cellsPerUnit);
    };

    for (uint32_t i = 0; i < count; ++i) {
        const Vec3 p = points[i];
        if (!isFinite(p))
            continue;
        int32_t x0, x1, y0, y1, z0, z1;
        cellRange(p.x, x0, x1);
        cellRange(p.y, y0, y1);
        cellRange(p.z, z0, z1);
        for (int32_t cx = x0; cx <= x1; ++cx) {
            for (int32_t cy = y0; cy <= y1; ++cy) {
                for (int32_t cz = z0; cz <= z1; ++cz) {
                    const size_t first = grid.find(cx, cy, cz);
                    for (uint32_t e = alive(uint32_t(first)); e < entries.size(); e = alive(e + 1)) {
                        const CellEntry& entry = entries[e];
                        // Within a cell the entries run in index order: stop at i.
                        if (!sameCell(entry, cx, cy, cz) || entry.vertex >= i)
                            break;
                        if (isNear(p, points[entry.vertex], t)) {
                            target[entry.vertex] = i;
                            nextAlive[e] = e + 1;
                        }
                    }
                }
            }
        }
    }
}

// Every earlier vertex against every later one, for inputs the grid cannot hold
// (coordinates or tolerances near the float range).
void findMergesDirectly(const Vec3* points, uint32_t count, float t, std::vector<uint32_t>& target)
{
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = 0; j < i; ++j) {
            if (target[j] == j && isNear(points[i], points[j], t))
                target[j] = i;
        }
    }
}

}  // namespace

void weldVertices(float t)
{
    const uint32_t count = mesh.vertexCount;
    if (count == 0)
        return;
    Vec3* const points = mesh.vertices;

    // target[j]: the vertex that absorbed j, or j itself while it survives.
    std::vector<uint32_t> target(count);
    std::iota(target.begin(), target.end(), 0u);

    if (t > 0) {  // t <= 0 or NaN: the near interval is empty
        double largest = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (isFinite(points[i]))
                largest = std::max({largest, double(std::fabs(points[i].x)), double(std::fabs(points[i].y)),
                                    double(std::fabs(points[i].z))});
        }
        if (largest + double(t) < gridCoordinateLimit) {
            // Near vertices differ by at most t plus the rounding of p +- t (half an
            // ulp of |p| + t); reach adds a whole ulp, ahead of any double rounding.
            const double reach = double(t) + (largest + double(t)) * 0x1p-23 + 0x1p-149;
            findMergesOnGrid(points, count, t, reach, target);
        } else {
            findMergesDirectly(points, count, t, target);
        }
    }

    // A merged vertex's absorber is later in index order, so resolving from the
    // top down follows each chain to its last vertex.
    for (uint32_t j = count; j-- > 0;)
        target[j] = target[target[j]];

    std::vector<uint32_t> newIndex(count);
    uint32_t survivors = 0;
    for (uint32_t v = 0; v < count; ++v) {
        if (target[v] == v) {
            newIndex[v] = survivors;
            points[survivors++] = points[v];  // survivors <= v: moves only forward
        }
    }
    for (uint32_t v = 0; v < count; ++v)
        newIndex[v] = newIndex[target[v]];

    renumberFaces(newIndex, count);
    mesh.vertexCount = survivors;
}

uint32_t removeUnusedVertices()
{
    const uint32_t count = mesh.vertexCount;
    std::vector<uint8_t> used(count, 0);
    auto markUsed = [&](uint32_t index) {
        if (index < count)
            used[index] = 1;
    };
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        markUsed(mesh.faces[f].a);
        markUsed(mesh.faces[f].b);
        markUsed(mesh.faces[f].c);
    }
    std::vector<uint32_t> newIndex(count);
    uint32_t kept = 0;
    for (uint32_t v = 0; v < count; ++v) {
        if (used[v]) {
            newIndex[v] = kept;
            mesh.vertices[kept++] = mesh.vertices[v];  // kept <= v: moves only forward
        }
    }
    renumberFaces(newIndex, count);
    return kept;
}
