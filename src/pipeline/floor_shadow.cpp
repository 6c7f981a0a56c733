// Model 0's textured floor and the object's shadow on it: the floor as two mapped
// triangles over the whole render area, then every face projected from the spot
// light onto the shadow plane and darkened once per pixel through the ShadowMask.
// Runs before the workers, the object drawn over it later; or in the workers'
// row strips on the render pool when it has more than one thread, the shadows
// then cast after the faces. Owns the strips' per-frame shadow corners.
#include "pipeline/floor_shadow.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "core/convert.h"
#include "core/simd.h"
#include "pipeline/frame.h"
#include "pipeline/frame_work.h"
#include "core/screen.h"
#include "pipeline/row_bins.h"
#include "pipeline/shading_models.h"
#include "pipeline/workers.h"
#include "pipeline/vertex_lighting.h"
#include "raster/raster.h"

namespace {

constexpr int16_t floorDepth = 5500;

TriangleVertex floorCorner(int x, int y, int16_t u, int16_t v)
{
    TriangleVertex c;
    c.x = saturate16(x);
    c.y = saturate16(y);
    c.depth = floorDepth;
    c.tex = TexCoord{u, v};
    return c;
}

// u runs down the screen and v across it; row 0 and column 0 stay unpainted.
void drawFloor(const RasterTarget& target)
{
    const int w = target.width, h = target.height;
    const TriangleVertex topLeft = floorCorner(1, 1, 1, 1);
    const TriangleVertex topRight = floorCorner(w, 1, 1, 511);
    const TriangleVertex bottomLeft = floorCorner(1, h, 511, 1);
    const TriangleVertex bottomRight = floorCorner(w, h, 511, 511);
    DrawMappedTriangle(topLeft, topRight, bottomLeft, textureImage, target);
    DrawMappedTriangle(topRight, bottomRight, bottomLeft, textureImage, target);
}

// A rounded shadow coordinate moved by the centre, saturated to 16 bits.
int16_t shadowCoordinate(float v, int32_t centre)
{
    const int64_t p = int64_t(roundToInt(v)) + centre;
    return int16_t(std::clamp<int64_t>(p, INT16_MIN, INT16_MAX));
}

}  // namespace

TriangleVertex shadowCorner(const Vec3& v)
{
    Vec3 d = vec3Sub(v, view.spotPosition);
    vec3Normalize(d);
    const Mat4 m = shadowMatrix(d, view.shadowPlane);
    Vec3 s;
    mat4TransformPoints(m, &v, &s, 1);
    TriangleVertex c;
    c.x = shadowCoordinate(s.x, screen.centreX);
    c.y = shadowCoordinate(s.y, screen.centreY);
    return c;
}

// The same float operations in the same order as shadowCorner, with only the
// shadow matrix's entries that x and y read, each formed as the matrix forms
// it (products with the direction, k on the diagonal, 0 beside it).
ShadowPoint shadowPointOf(const Vec3& v, const Vec3& spot, const Vec4& p, int32_t centreX, int32_t centreY)
{
    Vec3 d = vec3Sub(v, spot);
    vec3Normalize(d);
    const float k = ((p.x * d.x + p.y * d.y) + p.z * d.z) + p.w;
    const float r0 = p.x * d.x + k, r4 = p.y * d.x + 0.0f, r8 = p.z * d.x + 0.0f, r12 = p.w * d.x + 0.0f;
    const float r1 = p.x * d.y + 0.0f, r5 = p.y * d.y + k, r9 = p.z * d.y + 0.0f, r13 = p.w * d.y + 0.0f;
    const float x = ((v.x * r0 + v.y * r4) + v.z * r8) + r12;
    const float y = ((v.x * r1 + v.y * r5) + v.z * r9) + r13;
    return ShadowPoint{shadowCoordinate(x, centreX), shadowCoordinate(y, centreY)};
}

void shadowPointsOfArray(const Vec3* positions, uint32_t count, ShadowPoint* out, const Vec3& spot, const Vec4& p,
                         int32_t centreX, int32_t centreY)
{
    uint32_t i = 0;
#if QUENMARA_SSE2
    const __m128 sx = _mm_set1_ps(spot.x), sy = _mm_set1_ps(spot.y), sz = _mm_set1_ps(spot.z);
    const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y), pz = _mm_set1_ps(p.z), pw = _mm_set1_ps(p.w);
    const __m128 zero = _mm_setzero_ps();
    // Far enough out that a coordinate and its centre saturate as the plain
    // form's would, near enough for the conversion.
    const __m128 far = _mm_set1_ps(262144.0f), nearFar = _mm_set1_ps(-262144.0f);
    const __m128i cx = _mm_set1_epi32(centreX), cy = _mm_set1_epi32(centreY);
    // A rounded coordinate: NaN as 0, as roundToInt has it.
    const auto rounded = [&](__m128 v) {
        v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
        return _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(v, far), nearFar));
    };
    const bool saturates = centreX < -65536 || centreX > 65536 || centreY < -65536 || centreY > 65536;
    for (; !saturates && i + 4 <= count; i += 4) {
        __m128 vx, vy, vz;
        vec3Lanes(positions + i, vx, vy, vz);
        __m128 dx = _mm_sub_ps(vx, sx), dy = _mm_sub_ps(vy, sy), dz = _mm_sub_ps(vz, sz);
        vec3NormalizeLanes(dx, dy, dz);
        const __m128 k = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, dx), _mm_mul_ps(py, dy)), _mm_mul_ps(pz, dz)), pw);
        const __m128 r0 = _mm_add_ps(_mm_mul_ps(px, dx), k), r4 = _mm_add_ps(_mm_mul_ps(py, dx), zero);
        const __m128 r8 = _mm_add_ps(_mm_mul_ps(pz, dx), zero), r12 = _mm_add_ps(_mm_mul_ps(pw, dx), zero);
        const __m128 r1 = _mm_add_ps(_mm_mul_ps(px, dy), zero), r5 = _mm_add_ps(_mm_mul_ps(py, dy), k);
        const __m128 r9 = _mm_add_ps(_mm_mul_ps(pz, dy), zero), r13 = _mm_add_ps(_mm_mul_ps(pw, dy), zero);
        const __m128 x = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, r0), _mm_mul_ps(vy, r4)), _mm_mul_ps(vz, r8)), r12);
        const __m128 y = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, r1), _mm_mul_ps(vy, r5)), _mm_mul_ps(vz, r9)), r13);
        // Moved by the centre and saturated to 16 bits, x and y side by side.
        const __m128i xs = _mm_packs_epi32(_mm_add_epi32(rounded(x), cx), _mm_setzero_si128());
        const __m128i ys = _mm_packs_epi32(_mm_add_epi32(rounded(y), cy), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(xs, ys));
    }
#endif
    for (; i < count; ++i)
        out[i] = shadowPointOf(positions[i], spot, p, centreX, centreY);
}

namespace {

// Pixels per block of a row scanned at once for the faces' pixels.
constexpr int coverBlock = 16;

// Per-frame values of the strips, grown with the mesh and kept.
struct ShadowCache {
    std::vector<ShadowPoint> points;   // per vertex
    std::vector<int16_t> top, bottom;  // per face: rows it may darken, inclusive; empty when it has none
    // Per row, the depth the floor left in column 0 and in column 1 (and on):
    // where the depth differs afterwards, a face has drawn over the floor.
    std::vector<int32_t> floorDepth0, floorDepth1;
    // Per row: columns coverFrom .. coverTo - 1, the longest run of the
    // faces' pixels, which no shadow darkens.
    std::vector<int32_t> coverFrom, coverTo;
};
ShadowCache shadowCache;
RowBins shadowBins;  // the faces of each strip of the pass that darkens, made before it
StripHistory shadowStripHistory;  // the last frame's strip times, longest first next

// The faces whose corners all name vertices, in face order.
template <class Draw>
void forEachShadowFace(Draw&& draw)
{
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        if (face.a >= mesh.vertexCount || face.b >= mesh.vertexCount || face.c >= mesh.vertexCount)
            continue;  // a corner outside the vertex array has no position
        draw(f, face);
    }
}

RasterTarget floorTarget(int w, int h)
{
    RasterTarget floor;
    floor.frame = screen.frameBuffer;
    floor.depth = screen.zBuffer;
    floor.width = w;
    floor.height = h;
    floor.ymin = 0;
    floor.ymax = h;
    floor.xmin = 0;
    floor.xmax = w;
    return floor;
}

// Faces' shadows from their corners' shadow points, drawn a batch at a time:
// the corners are written in place, x and y only (the rest stay zero).
class ShadowBatch {
public:
    ShadowBatch(const ShadowPoint* points, const ShadowTarget& target) : points(points), target(target) {}
    ~ShadowBatch() { flush(); }

    void add(const Face& face)
    {
        TriangleVertex* c = corners + 3 * count;
        set(c[0], points[face.a]);
        set(c[1], points[face.b]);
        set(c[2], points[face.c]);
        if (++count == facesPerBatch)
            flush();
    }

private:
    static constexpr int facesPerBatch = 32;
    static void set(TriangleVertex& v, ShadowPoint p)
    {
        v.x = p.x;
        v.y = p.y;
    }
    void flush()
    {
        if (count > 0)
            DrawShadowTriangles(TriangleBatch{corners, nullptr, count, false}, target);
        count = 0;
    }

    const ShadowPoint* points;
    const ShadowTarget& target;
    TriangleVertex corners[3 * facesPerBatch];
    int count = 0;
};

void drawFloorRows(int r0, int r1)
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    RasterTarget floor = floorTarget(w, h);
    floor.stripYmin = r0;
    floor.stripYmax = r1;
    drawFloor(floor);
}

// Every listed face's shadow of rows r0..r1-1, in order. With `covered`, a
// shadow whose corners' box lies within the covered runs of those rows is left
// out: it would darken nothing.
void castShadowRows(int r0, int r1, bool covered)
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    const ShadowTarget shadow{screen.frameBuffer, screen.shadowMask, w, h, r0, r1};
    const ShadowPoint* points = shadowCache.points.data();
    const Face* faces = mesh.faces;
    const uint32_t vertices = mesh.vertexCount;
    const int32_t* coverFrom = shadowCache.coverFrom.data();
    const int32_t* coverTo = shadowCache.coverTo.data();
    const int firstRow = std::max(r0, 1), endRow = std::min(r1, h);
    const auto far = [&](uint32_t f) { prefetchLine(faces + f); };
    const auto near = [&](uint32_t f) { prefetchCorners(faces[f], points, vertices); };
    const auto darkensNothing = [&](const Face& face) {
        const ShadowPoint a = points[face.a], b = points[face.b], c = points[face.c];
        // A shadow is walked over the rows from its top corner's to the one
        // above its bottom corner's, a span lying between its edges' x, which
        // lie between their corners'.
        const int x0 = std::max<int>(std::min({a.x, b.x, c.x}), 0);
        const int x1 = std::min<int>(std::max({a.x, b.x, c.x}), w) - 1;
        const int y0 = std::max<int>(std::min({a.y, b.y, c.y}), firstRow);
        const int y1 = std::min<int>(std::max({a.y, b.y, c.y}) - 1, endRow - 1);
        bool inside = true;
        for (int y = y0; y <= y1; ++y)
            inside &= coverFrom[y] <= x0 && x1 < coverTo[y];
        return inside || x0 > x1;
    };
    ShadowBatch batch(points, shadow);
    shadowBins.forEachIn(r0, r1, [&](uint32_t f) {
        const Face& face = faces[f];
        if (!covered || !darkensNothing(face))
            batch.add(face);
    }, far, near);
}

// Rows r0..r1-1: the floor, the mask cleared, every face's shadow in order.
void drawFloorAndShadowRows(int r0, int r1)
{
    drawFloorRows(r0, r1);
    const size_t w = size_t(screen.renderWidth);
    std::memset(screen.shadowMask + size_t(r0) * w, 0, size_t(r1 - r0) * w);
    castShadowRows(r0, r1, false);
}

// Rows r0..r1-1 before the faces: the floor, and the depth it leaves.
void drawFloorRowsBeforeFaces(int r0, int r1)
{
    drawFloorRows(r0, r1);
    const int w = screen.renderWidth;
    for (int y = r0; y < r1; ++y) {
        const int32_t* depth = screen.zBuffer + size_t(y) * size_t(w);
        shadowCache.floorDepth0[size_t(y)] = depth[0];
        shadowCache.floorDepth1[size_t(y)] = w > 1 ? depth[1] : depth[0];
    }
}

// Rows r0..r1-1 once the faces are drawn: the pixels the faces took marked in
// the mask, which the shadows then leave alone as if they had darkened them,
// and each row's longest run of them; then the shadows. A face draws a pixel
// only nearer than the floor's depth there, and writes its depth: the pixels
// whose depth is still the floor's are the floor's, as the faces would have
// left the floor and its shadows drawn before them.
void castShadowRowsAfterFaces(int r0, int r1)
{
    const int w = screen.renderWidth;
    for (int y = r0; y < r1; ++y) {
        const int32_t* depth = screen.zBuffer + size_t(y) * size_t(w);
        uint8_t* mask = screen.shadowMask + size_t(y) * size_t(w);
        const int32_t floor0 = shadowCache.floorDepth0[size_t(y)], floor1 = shadowCache.floorDepth1[size_t(y)];
        // The longest run of wholly taken blocks, then widened pixel by pixel.
        int run = 0, bestFrom = 0, bestTo = 0;
        const auto block = [&](int b, bool whole) {
            run = whole ? run + 1 : 0;
            if (run > bestTo - bestFrom) {
                bestFrom = (b + 1 - run) * coverBlock;
                bestTo = (b + 1) * coverBlock;
            }
        };
        int x = 0;
#if QUENMARA_SSE2
        const __m128i floor = _mm_set1_epi32(floor1), one = _mm_set1_epi8(1);
        for (; x + coverBlock <= w; x += coverBlock) {
            const __m128i* at = reinterpret_cast<const __m128i*>(depth + x);
            const __m128i low = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(at), floor),
                                                _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), floor));
            const __m128i high = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_loadu_si128(at + 2), floor),
                                                 _mm_cmpeq_epi32(_mm_loadu_si128(at + 3), floor));
            const __m128i floorPixels = _mm_packs_epi16(low, high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + x), _mm_andnot_si128(floorPixels, one));
            block(x / coverBlock, _mm_movemask_epi8(floorPixels) == 0);
        }
#endif
        for (; x < w; x += coverBlock) {
            bool whole = true;
            for (int k = x, end = std::min(w, x + coverBlock); k < end; ++k) {
                mask[k] = depth[k] != floor1;
                whole = whole && mask[k];
            }
            block(x / coverBlock, whole);
        }
        // Column 0 lies outside the floor.
        mask[0] = depth[0] != floor0;
        bestTo = std::min(bestTo, w);
        if (bestFrom < bestTo) {
            while (bestFrom > 0 && mask[bestFrom - 1])
                --bestFrom;
            while (bestFrom < bestTo && !mask[bestFrom])
                ++bestFrom;  // column 0, not a face's after all
            while (bestTo < w && mask[bestTo])
                ++bestTo;
        }
        shadowCache.coverFrom[size_t(y)] = bestFrom;
        shadowCache.coverTo[size_t(y)] = bestTo;
    }
    castShadowRows(r0, r1, true);
}

// Face f's rows from the shadow points; none for a corner naming no vertex.
void shadowRowsOfFaces(uint32_t from, uint32_t end)
{
    const uint32_t vertices = mesh.vertexCount;
    const ShadowPoint* points = shadowCache.points.data();
    for (uint32_t f = from; f < end; ++f) {
        const Face& face = mesh.faces[f];
        shadowCache.top[f] = INT16_MAX;
        shadowCache.bottom[f] = INT16_MIN;
        if (face.a >= vertices || face.b >= vertices || face.c >= vertices)
            continue;
        const ShadowPoint a = points[face.a], b = points[face.b], c = points[face.c];
        const TriangleRows rows = drawnTriangleRows(a.x, a.y, b.x, b.y, c.x, c.y);
        if (rows.first > rows.last)
            continue;
        shadowCache.top[f] = int16_t(rows.first);
        shadowCache.bottom[f] = int16_t(rows.last);
    }
}

void drawFloorAndShadowsOnPool(PendingFrameWork* frameWork, bool pointsFormed)
{
    const uint32_t vertices = mesh.vertexCount, faces = mesh.faceCount;
    if (shadowCache.top.size() < faces) {
        shadowCache.top.resize(faces);
        shadowCache.bottom.resize(faces);
    }
    constexpr uint32_t chunk = 2048;
    if (!pointsFormed) {
        prepareShadowPoints();
        runChunked(vertices, chunkSizeFor(vertices, chunk), shadowPointsOfVertices);
    }
    // Darkened by the strips of the faces' pass, or by a pass of their own.
    int stripRows[maxStrips + 1];
    const int strips = frameWork ? renderStrips(int(ShadingModel::ShadowSpotLight), frameWork->blurs(), stripRows)
                                 : wholeAreaStrips(renderThreadCount(), screen.renderHeight, stripRows, false);
    // Each chunk's faces listed by their strips while their rows are in cache.
    if (shadowBins.plan(shadowCache.top.data(), shadowCache.bottom.data(), faces, stripRows, strips)) {
        const uint32_t size = shadowBins.chunkSize();
        auto listChunk = [&](int c) {
            const uint32_t from = uint32_t(c) * size;
            shadowRowsOfFaces(from, std::min(faces, from + size));
            shadowBins.countChunk(uint32_t(c));
        };
        runParallelFor(int(shadowBins.chunkCount()), listChunk);
    } else {
        runChunked(faces, chunkSizeFor(faces, chunk), shadowRowsOfFaces);
    }
    if (frameWork) {
        // Cast after the faces, only over the floor they leave.
        const int h = screen.renderHeight;
        if (shadowCache.floorDepth0.size() < size_t(h)) {
            shadowCache.floorDepth0.resize(size_t(h));
            shadowCache.floorDepth1.resize(size_t(h));
            shadowCache.coverFrom.resize(size_t(h));
            shadowCache.coverTo.resize(size_t(h));
        }
        frameWork->rows = drawFloorRowsBeforeFaces;
        frameWork->rowsDrawn = castShadowRowsAfterFaces;
        return;
    }
    PendingFrameWork none;
    runRowStrips(none, strips, stripRows, [](int s, void* context) {
        const int* rows = static_cast<const int*>(context);
        drawFloorAndShadowRows(rows[s], rows[s + 1]);
    }, stripRows, &shadowStripHistory);
}

}  // namespace

void prepareShadowPoints()
{
    if (shadowCache.points.size() < mesh.vertexCount)
        shadowCache.points.resize(mesh.vertexCount);
}

void shadowPointsOfVertices(uint32_t from, uint32_t to)
{
    if (from < to)
        shadowPointsOfArray(mesh.viewVertices + from, to - from, shadowCache.points.data() + from, view.spotPosition,
                            view.shadowPlane, screen.centreX, screen.centreY);
}

void drawFloorAndShadows(PendingFrameWork* frameWork, bool pointsFormed)
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    if (!screen.frameBuffer || !screen.zBuffer || !screen.shadowMask || w <= 0 || h <= 0)
        return;
    if (renderThreadCount() > 1 && mesh.faces && mesh.viewVertices) {
        drawFloorAndShadowsOnPool(frameWork, pointsFormed);
        return;
    }
    // Whatever the frame left pending, in one strip; the frame is copied to
    // the window only once the faces are drawn over the floor.
    if (frameWork) {
        const int rows[2] = {0, h};
        const bool present = frameWork->present;
        frameWork->present = false;
        runRowStrips(*frameWork, 1, rows, [](int, void*) {}, nullptr);
        frameWork->present = present;
    }
    drawFloor(floorTarget(w, h));

    std::memset(screen.shadowMask, 0, size_t(w) * h);
    if (!mesh.faces || !mesh.viewVertices)
        return;
    // Each vertex's shadow point once, not once for every face that names it
    // (six times over in a closed mesh).
    if (!pointsFormed) {
        prepareShadowPoints();
        shadowPointsOfVertices(0, mesh.vertexCount);
    }
    const ShadowTarget shadow{screen.frameBuffer, screen.shadowMask, w, h};
    ShadowBatch batch(shadowCache.points.data(), shadow);
    forEachShadowFace([&](uint32_t, const Face& face) { batch.add(face); });
}
