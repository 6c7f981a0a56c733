// Owns the render thread pool and runs the shading-model dispatch: the regions
// of a frame and their row strips, the per-vertex values of the current model
// (formed once per frame, not once per face corner), and for each strip every
// face, edge or vertex handed to the model's rasterizer in mesh order, all read
// from the model's row of shadingModelTable. Leaves rejection, clipping and
// pixels to the rasterizers.
#include "pipeline/workers.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <chrono>
#include <cmath>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>
#include "core/simd.h"

#include "maps/bump_map.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "pipeline/frame_work.h"
#include "pipeline/row_bins.h"
#include "core/screen.h"
#include "pipeline/shading_models.h"
#include "pipeline/spin_wait.h"
#include "pipeline/vertex_lighting.h"
#include "platform/platform.h"
#include "raster/raster.h"

namespace {

constexpr int maxRenderThreads = 256;

// Strips per participant: enough to even out strips that cross the object and
// strips that hold nothing but background, few enough that walking every face
// once per strip stays cheap. A strip is at least minStripRows rows.
constexpr int stripsPerThread = 4;
constexpr int minStripRows = 4;
// With the blur: each strip computes a few rows above its own from a guess and
// waits for the strip above to mend them, so longer strips are cheaper.
constexpr int blurredStripsPerThread = 3;
// One thread draws in strips as well: each strip's rows stay in its cache from
// their clear and depth fill through the drawing to their copy to the window,
// which a single pass over the whole frame buffer and depth buffer (more than
// any cache holds) would each time fetch from memory again.
constexpr int oneThreadStrips = 8;

// Elements per job of the per-frame element set-up (vertices go by
// vertexChunk): small enough that a teapot's few thousand spread over most
// threads (every line they write was read by other threads in the frame
// before, and takes a round trip to win back).
constexpr uint32_t elementChunk = 256;

// How long an idle pool thread spins for the next job before it sleeps: a frame
// runs several short parallel steps back to back, and waking a sleeping thread
// takes longer than most of them.
constexpr auto idleSpinTime = std::chrono::microseconds(50);
// How long the caller spins for the rest of its run before it sleeps: longer
// than a frame's longest strip, so that a frame never waits for a wake-up; a
// run that takes longer is no frame, and its wake-up does not count.
constexpr auto runSpinTime = std::chrono::milliseconds(2);

using Job = void (*)(int, void*);

int resolveThreadCount(int threads)
{
    // Not the hardware threads: a process held to fewer processors (taskset, a
    // container's quota) would run threads that only queue for them.
    if (threads <= 0)
        threads = platform::usableCpuCount();
    return std::min(threads, maxRenderThreads);
}

// Threads started once and woken per run. The caller takes jobs too, so a pool
// of n - 1 threads gives n participants; a job is taken by whoever is free first.
//
// A run is published as a ticket: its number, its job count and the next job's
// index in one 64-bit word. A thread claims a job by advancing the index with a
// compare-and-swap on the ticket it read, so a thread that wakes late, after its
// run has ended, can never take a job of the next run. The caller returns when
// every job of its run has been finished, not when every thread has looked in.
class RenderPool {
public:
    ~RenderPool() { stop(); }

    void setParticipants(int n)
    {
        stop();
        participants = n;
    }

    int participantCount() const { return participants; }

    void run(int count, Job job, void* context)
    {
        if (count <= 0)
            return;
        if (count > maxJobs) {
            // More jobs than a ticket counts: runs of maxJobs one after another.
            struct Batch {
                Job job;
                void* context;
                int first;
            } batch{job, context, 0};
            for (; batch.first < count; batch.first += maxJobs)
                run(std::min(maxJobs, count - batch.first), [](int i, void* c) {
                    const Batch& b = *static_cast<const Batch*>(c);
                    b.job(b.first + i, b.context);
                }, &batch);
            return;
        }
        if (count > 1 && participants > 1)
            start();
        if (count == 1 || workers.empty()) {
            for (int i = 0; i < count; ++i)
                job(i, context);
            return;
        }
        // Read by the threads only after a successful claim, which the release
        // store of the ticket orders after these writes.
        currentJob = job;
        currentContext = context;
        completed.store(0, std::memory_order_relaxed);
        ++runNumber;
        ticket.store(makeTicket(runNumber, uint32_t(count), 0), std::memory_order_release);
        epoch.fetch_add(1, std::memory_order_seq_cst);
        wakeSleepers(epoch, idleSleepers);
        const int mine = drain();
        if (mine < count)
            waitUntil(completed, callerSleepers, runSpinTime, [&](int done) { return done + mine >= count; });
    }

private:
    struct Worker {
        std::thread thread;
    };

    // The ticket: run number (24 bits) << 40 | job count (20 bits) << 20 | next
    // index (20 bits). A claim adds 1 to the index only while it is below the
    // count, so it never carries into the count. The run number wraps, which is
    // harmless: a thread compares whole tickets, and a stale one could match
    // only after exactly 2^24 runs with the same count and index between its
    // read and its compare-and-swap.
    static constexpr int indexBits = 20;
    static constexpr int runBits = 64 - 2 * indexBits;
    static constexpr uint64_t fieldMask = (uint64_t(1) << indexBits) - 1;
    static constexpr int maxJobs = int(fieldMask);
    static_assert(runBits >= 16, "the run number needs room to tell runs apart");
    static_assert(maxJobs >= 256 * 1024, "a frame's runs must fit one ticket");
    static uint64_t makeTicket(uint64_t run, uint32_t count, uint32_t index)
    {
        assert(count <= fieldMask && index <= count);
        return run << (2 * indexBits) | uint64_t(count) << indexBits | index;
    }

    // Claims and runs jobs of the run current when first looked at; returns how
    // many this thread ran.
    int drain()
    {
        int done = 0;
        uint64_t t = ticket.load(std::memory_order_acquire);
        const uint64_t run = t >> (2 * indexBits);
        for (;;) {
            if (t >> (2 * indexBits) != run)
                return done;
            const uint32_t index = uint32_t(t & fieldMask);
            const uint32_t count = uint32_t(t >> indexBits & fieldMask);
            if (index >= count)
                return done;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            currentJob(int(index), currentContext);
            ++done;
            t = ticket.load(std::memory_order_acquire);
        }
    }

    void loop(uint32_t seen)
    {
        running.fetch_add(1, std::memory_order_release);
        for (;;) {
            seen = waitUntil(epoch, idleSleepers, idleSpinTime, [seen](uint32_t now) { return now != seen; });
            if (stopping.load(std::memory_order_acquire))
                return;
            const int done = drain();
            if (done > 0) {
                completed.fetch_add(done, std::memory_order_seq_cst);
                wakeSleepers(completed, callerSleepers);
            }
        }
    }

    void start()
    {
        if (started)
            return;
        started = true;
        workers.reserve(size_t(participants - 1));
        for (int i = 1; i < participants; ++i) {
            auto worker = std::make_unique<Worker>();
            try {
                // The epoch as it stands now: a thread that starts late still sees
                // the run about to be published.
                worker->thread = std::thread([this, e = epoch.load()] { loop(e); });
            } catch (const std::system_error&) {
                break;  // draw with the threads we have; the caller takes the rest
            }
            workers.push_back(std::move(worker));
        }
        // A thread still starting allocates (its stack bounds, the sanitizers'
        // records of it): a fork then could copy an allocator lock held, and the
        // copy, an importer or exporter, would wait on it forever. From here on
        // the threads allocate nothing outside a run.
        const int wanted = int(workers.size());
        for (int spins = 0; running.load(std::memory_order_acquire) < wanted; ++spins)
            spinPause(spins);
    }

    void stop()
    {
        stopping.store(true, std::memory_order_release);
        epoch.fetch_add(1, std::memory_order_seq_cst);
        epoch.notify_all();
        for (auto& w : workers)
            w->thread.join();
        workers.clear();
        running.store(0, std::memory_order_relaxed);
        stopping.store(false, std::memory_order_relaxed);
        started = false;
    }

    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<uint64_t> ticket{0};
    std::atomic<uint32_t> epoch{0};
    std::atomic<int> completed{0};
    std::atomic<bool> stopping{false};
    std::atomic<int> running{0};  // threads that have reached their loop
    // Read by every writer of epoch or completed, written only around a sleep:
    // apart from the words that change every run.
    alignas(64) std::atomic<int> idleSleepers{0};
    std::atomic<int> callerSleepers{0};
    alignas(64) uint64_t runNumber = 0;
    Job currentJob = nullptr;
    void* currentContext = nullptr;
    int participants = resolveThreadCount(0);
    bool started = false;
};

RenderPool pool;

RasterTarget wholeArea()
{
    RasterTarget t;
    t.frame = screen.frameBuffer;
    t.depth = screen.zBuffer;
    t.width = screen.renderWidth;
    t.height = screen.renderHeight;
    t.ymin = 0;
    t.ymax = t.height;
    t.xmin = 0;
    t.xmax = t.width;
    return t;
}

// ---- Per-frame values of the vertices and elements

// Rows an element (face, edge or node) may write, top..bottom inclusive.
// Elements that draw nothing at all (a corner naming a missing vertex, a face
// with no row to write, a plain line with an end outside the area, a node off
// the area) get an empty range.
constexpr int16_t noRowTop = INT16_MAX, noRowBottom = INT16_MIN;

// A vertex's rounded position, as its corner or line end holds it.
struct ScreenPoint {
    int16_t x, y;
};

// Grown with the mesh and kept: no allocation per frame.
struct DispatchCache {
    std::vector<ScreenPoint> points;      // per vertex, for the elements of large meshes
    std::vector<std::byte> corners;       // face models, per vertex: the model's CornerRecord
    std::vector<LineVertex> ends;         // edge models, per vertex
    std::vector<int16_t> top, bottom;     // per element
    std::vector<int16_t> left, right;     // per face of the quadrant models: columns it may write, inclusive
    std::vector<uint32_t> faceColours;    // flat models, per face
};
DispatchCache cache;

// The last frame's strip times, by which the next takes its longest strips first.
StripHistory stripHistory;
// The elements of each of the frame's strips, for large meshes.
RowBins elementBins;
static_assert(maxStrips <= maxRowStrips);

uint32_t elementCountOf(const ShadingModelInfo& m)
{
    switch (m.elements) {
    case ElementKind::Faces: return mesh.faceCount;
    case ElementKind::Edges: return mesh.edgeCount;
    case ElementKind::Nodes: return mesh.vertexCount;
    }
    return 0;
}

// x, y and depth all rounded and saturated (the lines do not wrap depth).
LineVertex lineEnd(const Vec3& p)
{
    LineVertex end;
    end.x = roundToInt16(p.x);
    end.y = roundToInt16(p.y);
    end.depth = roundToInt16(p.z);
    return end;
}

// ---- Corner records
//
// What the vertex pass keeps of a face corner: only the values the model forms
// (its VertexValues), a third to two thirds the size of the whole corner, so
// that a large mesh's pass writes, and its strips read, that much less. The
// strips expand each into the whole corner the rasterizers take, every value
// the model does not form left zero.
struct PlainCorner {
    int16_t x, y, depth;
    float floatDepth;
};
// Only the float-depth models (the plain corner serves model 10 too) read a
// corner's float depth.
struct ColourCorner {
    int16_t x, y, depth;
    uint16_t colour[3];
};
struct TexCorner {
    int16_t x, y, depth;
    TexCoord tex;
};
struct TexEnvironmentCorner {
    int16_t x, y, depth;
    TexCoord tex, env;
};
struct ColourTexCorner {
    int16_t x, y, depth;
    uint16_t colour[3];
    TexCoord tex;
};
struct NormalTexCorner {
    int16_t x, y, depth;
    float floatDepth;
    Vec3 normal;
    TexCoord tex;
};

// The record type of a model's values, as a std::type_identity.
template <VertexValues V>
constexpr auto cornerRecordOf()
{
    using enum VertexValues;
    if constexpr (V == SpotLightColour || V == LightMapColour)
        return std::type_identity<ColourCorner>{};
    else if constexpr (V == EnvironmentAsTex || V == Tex)
        return std::type_identity<TexCorner>{};
    else if constexpr (V == TexAndEnvironment)
        return std::type_identity<TexEnvironmentCorner>{};
    else if constexpr (V == LightMapColourAndTex)
        return std::type_identity<ColourTexCorner>{};
    else if constexpr (V == NormalAndTex)
        return std::type_identity<NormalTexCorner>{};
    else
        return std::type_identity<PlainCorner>{};
}
template <VertexValues V>
using CornerRecord = typename decltype(cornerRecordOf<V>())::type;

constexpr size_t largestCornerRecord = sizeof(NormalTexCorner);

// fn(std::integral_constant<VertexValues, v>) for a face model's values; the
// line values never reach it and are taken as none.
template <class Fn>
void withFaceValues(VertexValues v, Fn&& fn)
{
    using enum VertexValues;
    switch (v) {
    case SpotLightColour: fn(std::integral_constant<VertexValues, SpotLightColour>{}); return;
    case LightMapColour: fn(std::integral_constant<VertexValues, LightMapColour>{}); return;
    case EnvironmentAsTex: fn(std::integral_constant<VertexValues, EnvironmentAsTex>{}); return;
    case TexAndEnvironment: fn(std::integral_constant<VertexValues, TexAndEnvironment>{}); return;
    case Tex: fn(std::integral_constant<VertexValues, Tex>{}); return;
    case LightMapColourAndTex: fn(std::integral_constant<VertexValues, LightMapColourAndTex>{}); return;
    case NormalAndTex: fn(std::integral_constant<VertexValues, NormalAndTex>{}); return;
    default: fn(std::integral_constant<VertexValues, None>{}); return;
    }
}

template <class Record>
Record* cornerRecords()
{
    return reinterpret_cast<Record*>(cache.corners.data());
}

// A record's values written into a whole corner whose other values are zero.
template <class Record>
inline void setCornerValues(TriangleVertex& v, const Record& r)
{
    v.x = r.x;
    v.y = r.y;
    v.depth = r.depth;
    if constexpr (requires { r.floatDepth; })
        v.floatDepth = r.floatDepth;
    if constexpr (requires { r.colour; }) {
        v.colour[0] = r.colour[0];
        v.colour[1] = r.colour[1];
        v.colour[2] = r.colour[2];
    }
    if constexpr (requires { r.tex; })
        v.tex = r.tex;
    if constexpr (requires { r.env; })
        v.env = r.env;
    if constexpr (requires { r.normal; })
        v.normal = r.normal;
}

// The whole corner of a record, as the rasterizers take it.
template <class Record>
inline TriangleVertex wholeCorner(const Record& r)
{
    TriangleVertex v;
    setCornerValues(v, r);
    return v;
}

// The values the model reads at a vertex, exactly as the rasterizer is handed
// them at every corner that names the vertex (each formed in place: a record
// formed aside and copied whole would be read back before its narrow writes
// have landed, which stalls every vertex).
template <VertexValues V>
void prepareCorners(uint32_t from, uint32_t to, bool points)
{
    using enum VertexValues;
    const Vec3* view = mesh.viewVertices;
    const Vec3* normals = mesh.rotatedNormals;
    const TexCoord* tex = mesh.texCoords;
    CornerRecord<V>* corners = cornerRecords<CornerRecord<V>>();
    // The colours a block of vertices at a time, several side by side.
    constexpr uint32_t colourBlock = 64;
    uint16_t colours[colourBlock][3];
    for (uint32_t i = from; i < to; ++i) {
        CornerRecord<V>& v = corners[i];
        setCornerPosition(v, view[i]);
        const uint32_t inBlock = (i - from) % colourBlock;
        if constexpr (V == SpotLightColour || V == LightMapColour || V == LightMapColourAndTex) {
            if (inBlock == 0) {
                const uint32_t n = std::min(colourBlock, to - i);
                if constexpr (V == SpotLightColour)
                    spotLightVertexColours(view + i, normals + i, n, colours);
                else
                    lightMapVertexColours(normals + i, n, colours);
            }
            v.colour[0] = colours[inBlock][0];
            v.colour[1] = colours[inBlock][1];
            v.colour[2] = colours[inBlock][2];
        }
        if constexpr (V == EnvironmentAsTex)
            v.tex = environmentCoord(normals[i]);  // the mapped rasterizer reads tex
        else if constexpr (V == TexAndEnvironment) {
            v.tex = tex[i];
            v.env = environmentCoord(normals[i]);
        } else if constexpr (V == Tex)
            v.tex = tex[i];
        else if constexpr (V == LightMapColourAndTex)
            v.tex = tex[i];
        else if constexpr (V == NormalAndTex) {
            v.normal = normals[i];
            v.tex = tex[i];
        }
        // From the view position, not read back from the record just written:
        // one wide read of narrow writes still in flight waits for them all.
        if (points)
            cache.points[i] = ScreenPoint{roundToInt16(view[i].x), roundToInt16(view[i].y)};
    }
}

// Every vertex's values for the model's elements: its line end or its corner
// record (the nodes read the view positions themselves).
void prepareVertices(const ShadingModelInfo& m, uint32_t from, uint32_t to, bool points = false)
{
    const Vec3* view = mesh.viewVertices;
    const Vec3* normals = mesh.rotatedNormals;
    const TexCoord* tex = mesh.texCoords;
    if (m.elements == ElementKind::Nodes)
        return;  // the nodes read the view positions themselves
    if (m.elements == ElementKind::Edges) {
        LineVertex* ends = cache.ends.data();
        for (uint32_t i = from; i < to; ++i) {
            LineVertex e = lineEnd(view[i]);
            TexCoord t{};
            switch (m.values) {
            case VertexValues::LineColour: shadedLineColour(lightMap, normals[i], e.colour); break;
            case VertexValues::LineEnvironment: t = environmentCoordSingle(normals[i]); break;
            case VertexValues::LineTex: t = tex[i]; break;
            default: break;
            }
            e.u = t.u;
            e.v = t.v;
            ends[i] = e;
            if (points)
                cache.points[i] = ScreenPoint{e.x, e.y};
        }
        return;
    }
    withFaceValues(m.values, [&](auto values) { prepareCorners<values.value>(from, to, points); });
}

// The rounded screen position of vertex i, as the corners and line ends hold it:
// formed from the view position (Prepared false) or read from the copy the
// vertex pass made this frame (true), a third of the smallest corner record.
template <bool Prepared>
struct ScreenPositions {
    const Vec3* view;
    const ScreenPoint* points;
    int16_t x(uint32_t i) const
    {
        if constexpr (Prepared)
            return points[i].x;
        else
            return roundToInt16(view[i].x);
    }
    int16_t y(uint32_t i) const
    {
        if constexpr (Prepared)
            return points[i].y;
        else
            return roundToInt16(view[i].y);
    }
};

// w x h: the area the plain lines and the nodes must lie in.
template <bool Prepared>
void prepareElements(const ShadingModelInfo& m, uint32_t from, uint32_t to, int w, int h)
{
    const Vec3* view = mesh.viewVertices;
    const uint32_t vertexCount = mesh.vertexCount;
    int16_t* top = cache.top.data();
    int16_t* bottom = cache.bottom.data();
    const auto span = [&](uint32_t i, int16_t a, int16_t b) {
        top[i] = std::min(a, b);
        bottom[i] = std::max(a, b);
    };
    const auto none = [&](uint32_t i) {
        top[i] = noRowTop;
        bottom[i] = noRowBottom;
    };
    if (m.elements == ElementKind::Nodes) {
        for (uint32_t i = from; i < to; ++i) {
            const Vec3& v = view[i];
            const int32_t x = roundToInt(v.x), y = roundToInt(v.y);
            if (v.x == v.x && v.y == v.y && x >= 0 && x < w && y >= 0 && y < h)
                span(i, int16_t(y), int16_t(y));
            else
                none(i);
        }
        return;
    }
    if (m.elements == ElementKind::Edges) {
        const ScreenPositions<Prepared> at{view, cache.points.data()};
        const Edge* edges = mesh.edges;
        // The plain line is drawn whole or not at all.
        const bool wholeOnly = m.rasterizer == Rasterizer::PlainLine;
        const auto inside = [w, h](int16_t x, int16_t y) { return x >= 0 && x < w && y >= 0 && y < h; };
        for (uint32_t i = from; i < to; ++i) {
            const Edge e = edges[i];
            if (e.a >= vertexCount || e.b >= vertexCount) {
                none(i);
                continue;
            }
            const int16_t ya = at.y(e.a), yb = at.y(e.b);
            if (wholeOnly && !(inside(at.x(e.a), ya) && inside(at.x(e.b), yb)))
                none(i);
            else
                span(i, ya, yb);
        }
        return;
    }
    const ScreenPositions<Prepared> at{view, cache.points.data()};
    const Face* faces = mesh.faces;
    const Vec3* normals = mesh.rotatedNormals;
    const bool flat = usesFaceColour(m);
    const bool columns = m.layout == RegionLayout::Quadrants;
    // The faces' light map cells are read a run at a time once their indices
    // are known: the frame's buffers push the map out of cache, and reads that
    // do not wait for one another wait for memory together, not face by face.
    constexpr uint32_t cellRun = 64;
    uint32_t runFaces[cellRun];
    int32_t runCells[cellRun];
    uint32_t runLength = 0;
    const auto readCells = [&] {
        for (uint32_t k = 0; k < runLength; ++k)
            cache.faceColours[runFaces[k]] = lightMap[runCells[k]] | 0xFF000000u;
        runLength = 0;
    };
    for (uint32_t i = from; i < to; ++i) {
        const Face f = faces[i];
        if (f.a >= vertexCount || f.b >= vertexCount || f.c >= vertexCount) {
            none(i);
            continue;
        }
        // Only the rows it writes on; none at all for the many faces of a
        // finely divided mesh that cover no pixel, which no strip then visits.
        const int16_t xa = at.x(f.a), xb = at.x(f.b), xc = at.x(f.c);
        const TriangleRows rows = drawnTriangleRows(xa, at.y(f.a), xb, at.y(f.b), xc, at.y(f.c));
        if (rows.first > rows.last) {
            none(i);
            continue;
        }
        top[i] = int16_t(rows.first);
        bottom[i] = int16_t(rows.last);
        if (columns) {
            cache.left[i] = std::min({xa, xb, xc});
            cache.right[i] = std::max({xa, xb, xc});
        }
        if (flat) {
            runFaces[runLength] = i;
            runCells[runLength] = flatFaceCell(normals[f.a], normals[f.b], normals[f.c]);
            if (++runLength == cellRun)
                readCells();
        }
    }
    readCells();
}

void growCache(const ShadingModelInfo& m)
{
    const size_t vertices = mesh.vertexCount, elements = elementCountOf(m);
    if (m.elements == ElementKind::Edges) {
        if (cache.ends.size() < vertices)
            cache.ends.resize(vertices);
    } else if (m.elements == ElementKind::Faces && cache.corners.size() < vertices * largestCornerRecord) {
        cache.corners.resize(vertices * largestCornerRecord);
    }
    if (cache.top.size() < elements) {
        cache.top.resize(elements);
        cache.bottom.resize(elements);
    }
    if (usesFaceColour(m) && cache.faceColours.size() < elements)
        cache.faceColours.resize(elements);
    if (m.layout == RegionLayout::Quadrants && cache.left.size() < elements) {
        cache.left.resize(elements);
        cache.right.resize(elements);
    }
}

// The values of every vertex and the rows of every element, in chunks over the
// pool when parallel; w x h is the area drawn. With bins, a large mesh's
// elements are also listed by the strips rows[0 .. strips] they meet: the
// vertices first, then the elements from the vertices' rounded positions, each
// chunk counted for its strips while its rows are in cache.
void prepareDispatch(const ShadingModelInfo& m, bool parallel, int w, int h, RowBins* bins = nullptr,
                     const int* rows = nullptr, int strips = 0, const VertexTransform* transform = nullptr)
{
    growCache(m);
    const uint32_t vertices = mesh.vertexCount, elements = elementCountOf(m);
    const uint32_t vertexChunkSize = chunkSizeFor(vertices, vertexChunk);
    // The transform goes with the vertex values only where those are chunked
    // on the pool below; anywhere else it is done first, on its own.
    const bool listed = parallel && bins && mesh.viewVertices &&
                        bins->plan(cache.top.data(), cache.bottom.data(), elements, rows, strips);
    if (bins && !listed)
        bins->plan(nullptr, nullptr, 0, nullptr, 0);  // nothing listed
    if (transform && !listed && mesh.viewVertices)
        runChunked(vertices, vertexChunkSize,
                   [&](uint32_t from, uint32_t to) { transformAndMoveVertices(*transform, from, to); });
    if (!mesh.viewVertices) {
        std::fill_n(cache.top.begin(), elements, noRowTop);
        std::fill_n(cache.bottom.begin(), elements, noRowBottom);
        return;
    }
    if (!parallel) {
        prepareVertices(m, 0, vertices);
        prepareElements<false>(m, 0, elements, w, h);
        return;
    }
    if (listed) {
        if (cache.points.size() < vertices)
            cache.points.resize(vertices);
        if (transform || m.elements != ElementKind::Nodes)
            runChunked(vertices, vertexChunkSize, [&](uint32_t from, uint32_t to) {
                if (transform)
                    transformAndMoveVertices(*transform, from, to);
                prepareVertices(m, from, to, true);
            });
        const uint32_t size = bins->chunkSize();
        auto chunk = [&](int c) {
            const uint32_t from = uint32_t(c) * size;
            prepareElements<true>(m, from, std::min(elements, from + size), w, h);
            bins->countChunk(uint32_t(c));
        };
        runParallelFor(int(bins->chunkCount()), chunk);
        return;
    }
    runChunked(vertices, vertexChunkSize, [&](uint32_t from, uint32_t to) { prepareVertices(m, from, to); },
               elements, chunkSizeFor(elements, elementChunk),
               [&](uint32_t from, uint32_t to) { prepareElements<false>(m, from, to, w, h); });
}

// ---- The dispatch over one strip

// Calls draw(i) for every element i, in order, whose rows meet r0..r1-1: from
// the frame's lists when given them (made for count elements), with far(i) and
// near(i) fetching ahead of draw(i) (RowBins::forEachIn), else by the walk,
// which reads the elements in order and which the processor fetches ahead itself.
template <class Draw, class Far, class Near>
void forEachElementIn(const RowBins* bins, uint32_t count, int r0, int r1, Draw&& draw, Far&& far, Near&& near)
{
    if (bins)
        bins->forEachIn(r0, r1, draw, far, near);
    else
        forEachInRows(cache.top.data(), cache.bottom.data(), count, r0, r1, draw);
}

// What a rasterizer reads besides an element's corners, the same for a strip.
struct DrawInputs {
    const uint32_t* map = nullptr;  // the model's map (MapSource)
    const uint32_t* faceColours = nullptr;
    PixelLightSet lights;           // the per-pixel models that light with all three
    Vec3 lightDirection = {0, 0, 0};  // light 0, for the bilinear model
};

using FaceDraw = void (*)(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c,
                          const DrawInputs& in, const RasterTarget& t);
using V = TriangleVertex;

// The per-pixel rasterizers, one face at a time, indexed by Rasterizer from Phong.
constexpr FaceDraw perPixelDraws[] = {
    [](const V& a, const V& b, const V& c, const DrawInputs& in, const RasterTarget& t) {
        DrawPhongTriangle(a, b, c, in.lights, t);
    },
    [](const V& a, const V& b, const V& c, const DrawInputs& in, const RasterTarget& t) {
        DrawBilinearPhongTriangle(a, b, c, in.map, in.lightDirection, t);
    },
    [](const V& a, const V& b, const V& c, const DrawInputs& in, const RasterTarget& t) {
        DrawGlassTriangle(a, b, c, in.lights, t);
    },
};
static_assert(std::size(perPixelDraws) == size_t(Rasterizer::Glass) - size_t(Rasterizer::Phong) + 1,
              "one entry per per-pixel rasterizer, in order");

// The fixed-point rasterizers, a batch of faces into one target, indexed by
// Rasterizer (null for the per-pixel ones). A batch saves each face the
// target's window and the call; the per-pixel models, whose faces' rows
// outweigh those, take their faces one at a time (perPixelDraws).
using FaceBatchDraw = void (*)(const TriangleBatch& batch, const DrawInputs& in, const RasterTarget& t);
constexpr FaceBatchDraw faceBatchDraws[] = {
    [](const TriangleBatch& b, const DrawInputs&, const RasterTarget& t) { DrawFlatTriangles(b, t); },
    [](const TriangleBatch& b, const DrawInputs&, const RasterTarget& t) { DrawFlatTrianglesFloatDepth(b, t); },
    [](const TriangleBatch& b, const DrawInputs&, const RasterTarget& t) { DrawGouraudTriangles(b, t); },
    [](const TriangleBatch& b, const DrawInputs&, const RasterTarget& t) {
        TriangleBatch reversed = b;
        reversed.reversed = true;
        DrawGouraudTriangles(reversed, t);
    },
    [](const TriangleBatch& b, const DrawInputs& in, const RasterTarget& t) { DrawMappedTriangles(b, in.map, t); },
    [](const TriangleBatch& b, const DrawInputs& in, const RasterTarget& t) {
        DrawGouraudTexturedTriangles(b, in.map, t);
    },
    [](const TriangleBatch& b, const DrawInputs&, const RasterTarget& t) {
        DrawDoubleTextureTriangles(b, environmentMap, textureImage, t);
    },
    [](const TriangleBatch& b, const DrawInputs&, const RasterTarget& t) {
        DrawBumpTriangles(b, environmentMap, bumpMap, t);
    },
    [](const TriangleBatch& b, const DrawInputs&, const RasterTarget& t) {
        DrawBumpTextureTriangles(b, environmentMap, bumpMap, textureImage, t);
    },
    nullptr,
    nullptr,
    nullptr,
};
static_assert(std::size(faceBatchDraws) == size_t(Rasterizer::Glass) + 1, "one entry per face rasterizer, in order");

using EdgeDraw = void (*)(const LineVertex& a, const LineVertex& b, const DrawInputs& in, const RasterTarget& t,
                          int r0, int r1);

// One entry per line rasterizer, indexed from Rasterizer::ShadedLine. The depth
// lines are handed their ends in reverse order.
constexpr EdgeDraw edgeDraws[] = {
    [](const LineVertex& a, const LineVertex& b, const DrawInputs&, const RasterTarget& t, int, int) {
        DrawShadedLine(b, a, t);
    },
    [](const LineVertex& a, const LineVertex& b, const DrawInputs& in, const RasterTarget& t, int, int) {
        DrawTexturedLine(b, a, in.map, t);
    },
    // The rows hold only plain lines with both ends inside the area; they go to
    // the line target, set before.
    [](const LineVertex& a, const LineVertex& b, const DrawInputs&, const RasterTarget& t, int r0, int r1) {
        DrawLineInRows(a.x, a.y, b.x, b.y, std::max(r0, t.ymin), std::min(r1, t.ymax));
    },
};
static_assert(std::size(edgeDraws) == size_t(Rasterizer::PlainLine) - size_t(Rasterizer::ShadedLine) + 1,
              "one entry per line rasterizer, in order");

const uint32_t* mapOf(MapSource source)
{
    switch (source) {
    case MapSource::Environment: return environmentMap;
    case MapSource::Texture: return textureImage;
    case MapSource::None: break;
    }
    return nullptr;
}

// Faces handed to a target's rasterizer a batch at a time.
constexpr int facesPerBatch = 32;

template <class Record>
void drawFacesOf(const ShadingModelInfo& m, const DrawInputs& in, const RasterTarget* targets, int targetCount, int r0,
                 int r1, const RowBins* bins)
{
    const FaceBatchDraw drawBatch = faceBatchDraws[size_t(m.rasterizer)];
    const bool columns = m.layout == RegionLayout::Quadrants;
    const Face* faces = mesh.faces;
    const Record* corners = cornerRecords<Record>();
    const int16_t* left = cache.left.data();
    const int16_t* right = cache.right.data();
    const uint32_t* faceColours = usesFaceColour(m) ? in.faceColours : nullptr;
    const uint32_t vertexCount = mesh.vertexCount;
    const auto far = [&](uint32_t i) {
        prefetchLine(faces + i);
        if (columns) {
            prefetchLine(left + i);
            prefetchLine(right + i);
        }
        if (faceColours)
            prefetchLine(faceColours + i);
    };
    const auto near = [&](uint32_t i) { prefetchCorners(faces[i], corners, vertexCount); };
    const auto meets = [&](uint32_t i, const RasterTarget& t) { return !columns || (right[i] > t.xmin && left[i] < t.xmax); };
    if (!drawBatch) {
        const FaceDraw draw = perPixelDraws[size_t(m.rasterizer) - size_t(Rasterizer::Phong)];
        forEachElementIn(bins, mesh.faceCount, r0, r1, [&](uint32_t i) {
            const Face f = faces[i];
            const TriangleVertex a = wholeCorner(corners[f.a]);
            const TriangleVertex b = wholeCorner(corners[f.b]);
            const TriangleVertex c = wholeCorner(corners[f.c]);
            for (int k = 0; k < targetCount; ++k)
                if (meets(i, targets[k]))
                    draw(a, b, c, in, targets[k]);
        }, far, near);
        return;
    }
    // Each target's faces, in order, until its batch is full. The corners are
    // written in place, only the record's values (the rest stay zero): a
    // corner formed aside and copied whole would be read wide while its
    // narrow writes are still in flight.
    constexpr int maxTargets = 4;
    TriangleVertex batched[maxTargets][3 * facesPerBatch];
    uint32_t colours[maxTargets][facesPerBatch];
    int count[maxTargets] = {};
    const auto flush = [&](int k) {
        TriangleBatch batch;
        batch.corners = batched[k];
        batch.colours = colours[k];
        batch.count = count[k];
        drawBatch(batch, in, targets[k]);
        count[k] = 0;
    };
    targetCount = std::min(targetCount, maxTargets);
    forEachElementIn(bins, mesh.faceCount, r0, r1, [&](uint32_t i) {
        const Face f = faces[i];
        for (int k = 0; k < targetCount; ++k) {
            if (!meets(i, targets[k]))
                continue;
            TriangleVertex* c = batched[k] + 3 * count[k];
            setCornerValues(c[0], corners[f.a]);
            setCornerValues(c[1], corners[f.b]);
            setCornerValues(c[2], corners[f.c]);
            if (faceColours)
                colours[k][count[k]] = faceColours[i];
            if (++count[k] == facesPerBatch)
                flush(k);
        }
    }, far, near);
    for (int k = 0; k < targetCount; ++k)
        if (count[k] > 0)
            flush(k);
}

// Faces in order, each drawn into every target: the targets are disjoint, so the
// order among them does not matter, and each target takes its faces in batches.
// With `columns` (the quadrant models), a target is skipped for a face whose
// columns lie wholly beside it: its spans there would all be clipped away.
void drawFaces(const ShadingModelInfo& m, const DrawInputs& in, const RasterTarget* targets, int targetCount, int r0,
               int r1, const RowBins* bins)
{
    withFaceValues(m.values, [&](auto values) {
        drawFacesOf<CornerRecord<values.value>>(m, in, targets, targetCount, r0, r1, bins);
    });
}

// Edges in order; the line models draw over the whole area (one target).
void drawEdges(const ShadingModelInfo& m, const DrawInputs& in, const RasterTarget& t, int r0, int r1,
               const RowBins* bins)
{
    const EdgeDraw draw = edgeDraws[size_t(m.rasterizer) - size_t(Rasterizer::ShadedLine)];
    const Edge* edges = mesh.edges;
    const LineVertex* ends = cache.ends.data();
    const uint32_t vertexCount = mesh.vertexCount;
    const auto far = [&](uint32_t i) { prefetchLine(edges + i); };
    const auto near = [&](uint32_t i) {
        const Edge e = edges[i];
        if (e.a < vertexCount && e.b < vertexCount) {
            prefetchLine(ends + e.a);
            prefetchLine(ends + e.b);
        }
    };
    forEachElementIn(bins, mesh.edgeCount, r0, r1,
                     [&](uint32_t i) { draw(ends[edges[i].a], ends[edges[i].b], in, t, r0, r1); }, far, near);
}

// Draws the elements of rows r0..r1-1 into the targets of those rows (each
// already limited to them), from the frame's lists when given them.
void drawElements(const ShadingModelInfo& m, const RasterTarget* targets, int n, int r0, int r1,
                  const RowBins* bins = nullptr)
{
    if (n <= 0)
        return;
    DrawInputs in;
    in.map = mapOf(m.map);
    switch (m.elements) {
    case ElementKind::Edges: drawEdges(m, in, targets[0], r0, r1, bins); break;
    case ElementKind::Nodes: {
        const Vec3* view = mesh.viewVertices;
        const auto far = [&](uint32_t i) { prefetchLine(view + i); };
        const auto near = [](uint32_t) {};
        forEachElementIn(bins, mesh.vertexCount, r0, r1, [&](uint32_t i) { DrawNodes(view + i, 1, targets[0]); }, far,
                         near);
        break;
    }
    case ElementKind::Faces:
        in.faceColours = cache.faceColours.data();
        if (m.rasterizer == Rasterizer::Phong || m.rasterizer == Rasterizer::Glass)
            in.lights = broadcastLights(pixelLights);
        in.lightDirection = lights[0].direction;
        drawFaces(m, in, targets, n, r0, r1, bins);
        break;
    }
}

// Plain lines go to the line target, which their rows are checked against.
void setPlainLineTarget(const ShadingModelInfo& m, const RasterTarget& area)
{
    if (m.rasterizer == Rasterizer::PlainLine)
        setLineTarget(area.frame, uint32_t(area.width), uint32_t(area.height));
}

struct FramePlan {
    const ShadingModelInfo* model = nullptr;
    RasterTarget regions[4];
    int regionCount = 0;
    int rows[maxStrips + 1] = {};
    int strips = 0;
    const RowBins* bins = nullptr;  // the strips' elements, when made
};

// Strip s: the regions whose rows hold it, each limited to the strip's rows.
void drawStrip(const FramePlan& plan, int s)
{
    const int r0 = plan.rows[s], r1 = plan.rows[s + 1];
    RasterTarget targets[4];
    int n = 0;
    for (int k = 0; k < plan.regionCount; ++k) {
        const RasterTarget& region = plan.regions[k];
        if (region.ymin <= r0 && r1 <= region.ymax) {
            targets[n] = region;
            targets[n].stripYmin = r0;
            targets[n].stripYmax = r1;
            ++n;
        }
    }
    drawElements(*plan.model, targets, n, r0, r1, plan.bins);
}

}  // namespace

// The processors the pool's threads may run on, taken again with each new
// thread count.
int usableProcessors = platform::usableCpuCount();

void setRenderThreadCount(int threads)
{
    usableProcessors = platform::usableCpuCount();
    pool.setParticipants(resolveThreadCount(threads));
}

int renderThreadCount() { return pool.participantCount(); }

int frameRegions(int model, RasterTarget regions[4])
{
    const RasterTarget whole = wholeArea();
    const int w = whole.width, h = whole.height;
    switch (shadingModelInfo(model).layout) {
    case RegionLayout::Halves:
        for (int k = 0; k < 2; ++k) {
            regions[k] = whole;
            regions[k].ymin = k * (h / 2);
            regions[k].ymax = regions[k].ymin + h / 2;
        }
        return 2;
    case RegionLayout::Quadrants:
        for (int k = 0; k < 4; ++k) {
            regions[k] = whole;
            regions[k].ymin = (k / 2) * (h / 2);
            regions[k].ymax = regions[k].ymin + h / 2;
            regions[k].xmin = (k % 2) * (w / 2);
            regions[k].xmax = regions[k].xmin + w / 2;
        }
        return 4;
    case RegionLayout::WindowThread:
        break;
    }
    regions[0] = whole;
    return 1;
}

namespace {

// Strips that never cross the middle row when split (the halves and quadrants).
int stripsOf(bool split, int threads, int height, int rows[maxStrips + 1], bool blurred)
{
    // The row ranges the strips must not cross: the halves, or the whole area.
    const int parts = split ? 2 : 1;
    const int partRows = split ? height / 2 : height;
    const int perThread = blurred ? blurredStripsPerThread : stripsPerThread;
    int wanted = threads <= 1 ? oneThreadStrips / parts : std::max(1, perThread * threads / parts);
    wanted = std::min({wanted, maxStrips / parts, std::max(1, partRows / minStripRows)});
    int count = 0;
    rows[0] = 0;
    for (int p = 0; p < parts; ++p)
        for (int k = 1; k <= wanted; ++k)
            rows[++count] = p * partRows + int(int64_t(partRows) * k / wanted);
    return count;
}

}  // namespace

int frameStrips(int model, int threads, int height, int rows[maxStrips + 1], bool blurred)
{
    return stripsOf(shadingModelInfo(model).layout != RegionLayout::WindowThread, threads, height, rows, blurred);
}

int wholeAreaStrips(int threads, int height, int rows[maxStrips + 1], bool blurred)
{
    return stripsOf(false, threads, height, rows, blurred);
}

int renderStrips(int model, bool blurred, int rows[maxStrips + 1])
{
    // A blurred frame's strips each compute rows above their own and wait for
    // the strip above: threads beyond the processors that run them only make
    // more, shorter strips, and more of those rows and waits.
    const int threads = pool.participantCount();
    const int stripThreads = blurred ? std::min(threads, std::max(1, usableProcessors)) : threads;
    return frameStrips(model, stripThreads, screen.renderHeight, rows, blurred);
}

void renderRegion(int model, const RasterTarget& region)
{
    const ShadingModelInfo& m = shadingModelInfo(model);
    prepareDispatch(m, false, region.width, region.height);
    setPlainLineTarget(m, region);
    drawElements(m, &region, 1, writeRowMin(region), writeRowMax(region));
}

void runParallel(int count, void (*job)(int index, void* context), void* context)
{
    pool.run(count, job, context);
}

namespace {

// Where the mesh's elements can draw: around its vertices' render-area
// positions, with room for every rasterizer's rounding. Not known for a mesh too
// large to look through on one thread, or with a position that is not finite (a
// corner saturated to the edge of the 16-bit range can pull a span anywhere).
blur::DrawnArea drawnAreaOfMesh(int w, int h)
{
    constexpr uint32_t largestMesh = 65536;
    constexpr double margin = 4;
    blur::DrawnArea area;
    const Vec3* view = mesh.viewVertices;
    if (!view || mesh.vertexCount > largestMesh)
        return area;
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    bool finite = true;
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
        const float x = view[i].x, y = view[i].y;
        finite = finite && x - x == 0.0f && y - y == 0.0f;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    if (!finite)
        return area;
    area.known = true;
    if (x0 > x1)
        return area;  // no vertices, nothing drawn
    const auto at = [](double v, int size) { return int32_t(std::clamp(v, 0.0, double(size))); };
    area.x0 = at(std::floor(double(x0)) - margin, w);
    area.x1 = at(std::ceil(double(x1)) + margin + 1, w);
    area.y0 = at(std::floor(double(y0)) - margin, h);
    area.y1 = at(std::ceil(double(y1)) + margin + 1, h);
    return area;
}

}  // namespace

void runRenderWorkers(int model, PendingFrameWork* frameWork, const VertexTransform* transform)
{
    PendingFrameWork none;
    PendingFrameWork& work = frameWork ? *frameWork : none;
    FramePlan plan;
    plan.model = &shadingModelInfo(model);
    plan.regionCount = frameRegions(model, plan.regions);
    const int threads = pool.participantCount();
    plan.strips = renderStrips(model, work.blurs(), plan.rows);
    prepareDispatch(*plan.model, threads > 1, screen.renderWidth, screen.renderHeight, &elementBins, plan.rows,
                    plan.strips, transform);
    if (transform && transform->afterVertices)
        transform->afterVertices(&work);
    setPlainLineTarget(*plan.model, wholeArea());
    if (elementBins.built())
        plan.bins = &elementBins;
    // Model 0's floor, drawn by the same strips, covers every row.
    if (work.extents)
        work.drawn = work.rows ? blur::DrawnArea{} : drawnAreaOfMesh(screen.renderWidth, screen.renderHeight);
    runRowStrips(work, plan.strips, plan.rows,
                 [](int s, void* context) { drawStrip(*static_cast<FramePlan*>(context), s); }, &plan,
                 threads > 1 ? &stripHistory : nullptr);
}
