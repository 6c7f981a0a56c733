// Owns the render thread pool and runs the shading-model dispatch: the regions
// of a frame, and for each region every face, edge or vertex handed to the
// current model's rasterizer with its per-corner values. Leaves rejection,
// clipping and pixels to the rasterizers.
#include "pipeline/workers.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

#include "maps/bump_map.h"
#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "pipeline/screen.h"
#include "pipeline/shading_models.h"
#include "raster/bilinear_phong.h"
#include "raster/bump.h"
#include "raster/double_texture.h"
#include "raster/flat.h"
#include "raster/glass.h"
#include "raster/gouraud.h"
#include "raster/gouraud_textured.h"
#include "raster/lines.h"
#include "raster/mapped.h"
#include "raster/nodes.h"
#include "raster/phong.h"

namespace {

constexpr int maxRenderThreads = 256;

using Job = void (*)(int, void*);

int resolveThreadCount(int threads)
{
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(threads, maxRenderThreads);
}

// Threads started once and woken per frame. The caller draws too, so a pool of
// n - 1 threads gives n participants; a job is taken by whoever is free first.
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
        if (count > 1)
            start();
        const int helpers = std::min(int(workers.size()), count - 1);
        if (helpers <= 0) {
            for (int i = 0; i < count; ++i)
                job(i, context);
            return;
        }
        // Published to the helpers by the semaphore release below.
        currentJob = job;
        currentContext = context;
        jobCount = count;
        nextJob.store(0, std::memory_order_relaxed);
        for (int i = 0; i < helpers; ++i)
            workers[size_t(i)]->go.release();
        drain();
        // Every woken helper checks in, so none still reads the job or its
        // context once this returns.
        for (int i = 0; i < helpers; ++i)
            finished.acquire();
    }

private:
    struct Worker {
        std::thread thread;
        std::binary_semaphore go{0};
    };

    void drain()
    {
        for (int i; (i = nextJob.fetch_add(1, std::memory_order_relaxed)) < jobCount;)
            currentJob(i, currentContext);
    }

    void loop(Worker& self)
    {
        for (;;) {
            self.go.acquire();
            if (stopping)
                return;
            drain();
            finished.release();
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
                worker->thread = std::thread([this, w = worker.get()] { loop(*w); });
            } catch (const std::system_error&) {
                break;  // draw with the threads we have; the caller takes the rest
            }
            workers.push_back(std::move(worker));
        }
    }

    void stop()
    {
        stopping = true;
        for (auto& w : workers)
            w->go.release();
        for (auto& w : workers)
            w->thread.join();
        workers.clear();
        stopping = false;
        started = false;
    }

    std::vector<std::unique_ptr<Worker>> workers;
    std::counting_semaphore<maxRenderThreads> finished{0};
    std::atomic<int> nextJob{0};
    int jobCount = 0;
    Job currentJob = nullptr;
    void* currentContext = nullptr;
    int participants = resolveThreadCount(0);
    bool started = false;
    bool stopping = false;
};

RenderPool pool;

void drawRegionJob(int index, void* context)
{
    const auto* job = static_cast<const std::pair<int, const RasterTarget*>*>(context);
    renderRegion(job->first, job->second[index]);
}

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

// ---- The dispatch ----

// A face naming a vertex beyond the count (which no source should produce) is
// not drawn rather than read out of bounds.
template <typename Draw>
void forEachFace(Draw draw)
{
    const Face* faces = mesh.faces;
    const uint32_t count = mesh.faceCount;
    const uint16_t vertexCount = mesh.vertexCount;
    for (uint32_t i = 0; i < count; ++i) {
        const Face f = faces[i];
        if (f.a >= vertexCount || f.b >= vertexCount || f.c >= vertexCount)
            continue;
        const uint16_t corner[3] = {f.a, f.b, f.c};
        TriangleVertex v[3];
        for (int k = 0; k < 3; ++k)
            setCornerPosition(v[k], mesh.viewVertices[corner[k]]);
        draw(corner, v);
    }
}

template <typename Draw>
void forEachEdge(Draw draw)
{
    const Edge* edges = mesh.edges;
    const uint32_t count = mesh.edgeCount;
    const uint16_t vertexCount = mesh.vertexCount;
    for (uint32_t i = 0; i < count; ++i) {
        const Edge e = edges[i];
        if (e.a >= vertexCount || e.b >= vertexCount)
            continue;
        draw(e);
    }
}

// x, y and depth all rounded and saturated (the lines do not wrap depth).
LineVertex lineEnd(uint16_t i)
{
    const Vec3 p = mesh.viewVertices[i];
    LineVertex end;
    end.x = roundToInt16(p.x);
    end.y = roundToInt16(p.y);
    end.depth = roundToInt16(p.z);
    return end;
}

void drawFaces(int model, const RasterTarget& region)
{
    const Vec3* normals = mesh.rotatedNormals;
    const TexCoord* tex = mesh.texCoords;
    switch (model) {
    case 0:
        forEachFace([&](const uint16_t* c, TriangleVertex* v) {
            for (int k = 0; k < 3; ++k)
                spotLightVertexColour(mesh.viewVertices[c[k]], normals[c[k]], v[k].colour);
            DrawGouraudTriangle(v[2], v[1], v[0], region);
        });
        break;
    case 1:
    case 10:
        forEachFace([&](const uint16_t* c, TriangleVertex* v) {
            const uint32_t colour = flatFaceColour(lightMap, normals[c[0]], normals[c[1]], normals[c[2]]);
            if (model == 1)
                DrawFlatTriangle(v[0], v[1], v[2], colour, region);
            else
                DrawFlatTriangleFloatDepth(v[0], v[1], v[2], colour, region);
        });
        break;
    case 2:
        forEachFace([&](const uint16_t* c, TriangleVertex* v) {
            for (int k = 0; k < 3; ++k)
                lightMapVertexColour(normals[c[k]], v[k].colour);
            DrawGouraudTriangle(v[0], v[1], v[2], region);
        });
        break;
    case 3:
        // The mapped rasterizer reads its coordinate from the tex field.
        forEachFace([&](const uint16_t* c, TriangleVertex* v) {
            for (int k = 0; k < 3; ++k)
                v[k].tex = environmentCoord(normals[c[k]]);
            DrawMappedTriangle(v[0], v[1], v[2], environmentMap, region);
        });
        break;
    case 4:
    case 7:
    case 8:
        forEachFace([&](const uint16_t* c, TriangleVertex* v) {
            for (int k = 0; k < 3; ++k) {
                v[k].tex = tex[c[k]];
                v[k].env = environmentCoord(normals[c[k]]);
            }
            if (model == 4)
                DrawBumpTriangle(v[0], v[1], v[2], environmentMap, bumpMap, region);
            else if (model == 7)
                DrawDoubleTextureTriangle(v[0], v[1], v[2], environmentMap, textureImage, region);
            else
                DrawBumpTextureTriangle(v[0], v[1], v[2], environmentMap, bumpMap, textureImage, region);
        });
        break;
    case 5:
        forEachFace([&](const uint16_t* c, TriangleVertex* v) {
            for (int k = 0; k < 3; ++k)
                v[k].tex = tex[c[k]];
            DrawMappedTriangle(v[0], v[1], v[2], textureImage, region);
        });
        break;
    case 6:
        forEachFace([&](const uint16_t* c, TriangleVertex* v) {
            for (int k = 0; k < 3; ++k) {
                lightMapVertexColour(normals[c[k]], v[k].colour);
                v[k].tex = tex[c[k]];
            }
            DrawGouraudTexturedTriangle(v[0], v[1], v[2], textureImage, region);
        });
        break;
    case 15:
    case 16:
    case 17: {
        const Vec3 lightDirection = lights[0].direction;
        forEachFace([&](const uint16_t* c, TriangleVertex* v) {
            for (int k = 0; k < 3; ++k) {
                v[k].normal = normals[c[k]];
                v[k].tex = tex[c[k]];
            }
            if (model == 15)
                DrawPhongTriangle(v[0], v[1], v[2], pixelLights, region);
            else if (model == 16)
                DrawBilinearPhongTriangle(v[0], v[1], v[2], textureImage, lightDirection, region);
            else
                DrawGlassTriangle(v[0], v[1], v[2], pixelLights, region);
        });
        break;
    }
    default:
        break;
    }
}

void drawEdges(int model, const RasterTarget& region)
{
    const Vec3* normals = mesh.rotatedNormals;
    const TexCoord* tex = mesh.texCoords;
    switch (model) {
    case 9:
        forEachEdge([&](const Edge& e) {
            LineVertex a = lineEnd(e.a), b = lineEnd(e.b);
            shadedLineColour(lightMap, normals[e.a], a.colour);
            shadedLineColour(lightMap, normals[e.b], b.colour);
            DrawShadedLine(b, a, region);
        });
        break;
    case 11:
    case 12:
        forEachEdge([&](const Edge& e) {
            LineVertex a = lineEnd(e.a), b = lineEnd(e.b);
            const TexCoord ta = model == 11 ? environmentCoordSingle(normals[e.a]) : tex[e.a];
            const TexCoord tb = model == 11 ? environmentCoordSingle(normals[e.b]) : tex[e.b];
            a.u = ta.u;
            a.v = ta.v;
            b.u = tb.u;
            b.v = tb.v;
            DrawTexturedLine(b, a, model == 11 ? environmentMap : textureImage, region);
        });
        break;
    case 13: {
        // Whole or not at all: the plain line does no clipping.
        const int w = region.width, h = region.height;
        const auto inside = [w, h](const LineVertex& p) { return p.x >= 0 && p.x < w && p.y >= 0 && p.y < h; };
        setLineTarget(region.frame, uint32_t(region.width));
        forEachEdge([&](const Edge& e) {
            const LineVertex a = lineEnd(e.a), b = lineEnd(e.b);
            if (inside(a) && inside(b))
                DrawLine(a.x, a.y, b.x, b.y);
        });
        break;
    }
    default:
        break;
    }
}

}  // namespace

void setRenderThreadCount(int threads) { pool.setParticipants(resolveThreadCount(threads)); }

int renderThreadCount() { return pool.participantCount(); }

int frameRegions(int model, RasterTarget regions[4])
{
    const RasterTarget whole = wholeArea();
    const int w = whole.width, h = whole.height;
    switch (regionLayoutOf(model)) {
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

void renderRegion(int model, const RasterTarget& region)
{
    if (model == 9 || model == 11 || model == 12 || model == 13)
        drawEdges(model, region);
    else if (model == 14)
        DrawNodes(mesh.viewVertices, mesh.vertexCount, region);
    else
        drawFaces(model, region);
}

void runParallel(int count, void (*job)(int index, void* context), void* context)
{
    pool.run(count, job, context);
}

void runRenderWorkers()
{
    const int model = currentShadingModel();
    RasterTarget regions[4];
    const int count = frameRegions(model, regions);
    if (regionLayoutOf(model) == RegionLayout::WindowThread) {
        renderRegion(model, regions[0]);
        return;
    }
    std::pair<int, const RasterTarget*> job{model, regions};
    pool.run(count, drawRegionJob, &job);
}
