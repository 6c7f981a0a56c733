// Model 0's textured floor and the object's shadow on it: the floor as two mapped
// triangles over the whole render area, then every face projected from the spot
// light onto the shadow plane and darkened once per pixel through the ShadowMask.
// Runs before the workers (in row strips on the render pool when it has more than
// one thread); the object is drawn over it later. Owns the strips' per-frame
// shadow corners.
#include "pipeline/floor_shadow.h"

#include <algorithm>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "core/convert.h"
#include "pipeline/frame.h"
#include "pipeline/frame_work.h"
#include "core/screen.h"
#include "pipeline/workers.h"
#include "pipeline/vertex_lighting.h"
#include "raster/gouraud.h"
#include "raster/mapped.h"
#include "raster/triangle_setup.h"

namespace {

constexpr int16_t floorDepth = 5500;
constexpr int shadowFracBits = 16;  // shadow edges are 16.16
// Blue, green and red drop by 175, the fourth byte by 255, each saturating at 0.
constexpr uint32_t shadowDarkening = 0xFFAFAFAFu;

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

uint32_t subtractSaturated(uint32_t pixel, uint32_t amount)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t b = int32_t(pixel >> shift & 0xFF) - int32_t(amount >> shift & 0xFF);
        out |= uint32_t(b > 0 ? b : 0) << shift;
    }
    return out;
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
    Vec3 d = vec3Sub(v, spotPosition);
    vec3Normalize(d);
    const Mat4 m = shadowMatrix(d, view.shadowPlane);
    Vec3 s;
    mat4TransformPoints(m, &v, &s, 1);
    TriangleVertex c;
    c.x = shadowCoordinate(s.x, screen.centreX);
    c.y = shadowCoordinate(s.y, screen.centreY);
    return c;
}

namespace {

int32_t shadowColumn(int64_t position)
{
    return int32_t(std::clamp<int64_t>(position >> shadowFracBits, INT32_MIN, INT32_MAX));
}

// Per-row x step of an edge in 16.16, rounding toward zero; 0 for a flat edge.
// Exact 64-bit differences: a 16-bit one would wrap for far-apart corners.
int64_t shadowSlope(const TriangleVertex& upper, const TriangleVertex& lower)
{
    const int64_t dy = int64_t(lower.y) - upper.y;
    return dy == 0 ? 0 : (int64_t(lower.x) - upper.x) * (int64_t(1) << shadowFracBits) / dy;
}

// Rows from..to-1 between two edges. Rows above row 1 (and above the target's
// first row) only advance the edges, by the same amount as row-by-row steps
// would; rows below the frame (or the target's rows) end it.
void shadowPhase(int from, int to, int64_t& first, int64_t firstStep, int64_t& second, int64_t secondStep,
                 const ShadowTarget& target)
{
    int y = from;
    const int top = std::max(1, target.firstRow);
    if (y < top) {
        const int rows = std::min(top, to) - y;
        if (rows > 0) {
            first += firstStep * rows;
            second += secondStep * rows;
            y += rows;
        }
    }
    const int end = std::min({to, target.height, target.endRow});
    for (; y < end; ++y) {
        drawShadowSpan(shadowColumn(first), shadowColumn(second), y, target);
        first += firstStep;
        second += secondStep;
    }
}

}  // namespace

void drawShadowSpan(int32_t x1, int32_t x2, int32_t y, const ShadowTarget& target)
{
    if (!target.frame || !target.mask || y <= 0 || y >= target.height || y < target.firstRow || y >= target.endRow)
        return;
    if (x1 == x2)
        return;
    if (x1 > x2)
        std::swap(x1, x2);
    if (x1 >= target.width || x2 <= 0)
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, int32_t(target.width));
    const ptrdiff_t row = ptrdiff_t(y) * target.width;
    uint32_t* frame = target.frame + row;
    uint8_t* mask = target.mask + row;
    int32_t x = x1;
#if defined(__SSE2__)
    // Sixteen pixels at a time: each is darkened on its own mask byte alone.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    const __m128i darkening = _mm_set1_epi32(int32_t(shadowDarkening));
    for (; x + 16 <= x2; x += 16) {
        __m128i* maskAt = reinterpret_cast<__m128i*>(mask + x);
        const __m128i clear = _mm_cmpeq_epi8(_mm_loadu_si128(maskAt), zero);
        if (_mm_movemask_epi8(clear) == 0)
            continue;
        // The byte masks widened to one 32-bit mask per pixel.
        const __m128i low = _mm_unpacklo_epi8(clear, clear), high = _mm_unpackhi_epi8(clear, clear);
        const __m128i pixelMasks[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                                       _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
        for (int k = 0; k < 4; ++k) {
            __m128i* at = reinterpret_cast<__m128i*>(frame + x + 4 * k);
            const __m128i pixels = _mm_loadu_si128(at);
            const __m128i darker = _mm_subs_epu8(pixels, darkening);
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(pixelMasks[k], darker), _mm_andnot_si128(pixelMasks[k], pixels)));
        }
        _mm_storeu_si128(maskAt, _mm_or_si128(_mm_loadu_si128(maskAt), _mm_and_si128(clear, one)));
    }
#endif
    for (; x < x2; ++x) {
        if (mask[x] == 0) {
            frame[x] = subtractSaturated(frame[x], shadowDarkening);
            mask[x] = 1;
        }
    }
}

void drawShadowTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const ShadowTarget& target)
{
    const RowOrder o = orderByRow(v0, v1, v2);
    const TriangleVertex& a = *o.a;
    const TriangleVertex& b = *o.b;
    const TriangleVertex& c = *o.c;
    if ((a.x < 0 && b.x < 0 && c.x < 0) || (a.y < 0 && b.y < 0 && c.y < 0))
        return;
    const int64_t slopeAB = shadowSlope(a, b);
    const int64_t slopeAC = shadowSlope(a, c);
    const int64_t slopeBC = shadowSlope(b, c);
    int64_t first = int64_t(a.x) << shadowFracBits;
    int64_t second = first;
    shadowPhase(a.y, b.y, first, slopeAC, second, slopeAB, target);
    second = int64_t(b.x) << shadowFracBits;
    shadowPhase(b.y, c.y, first, slopeAC, second, slopeBC, target);
}

namespace {

// Per-frame values of the strips, grown with the mesh and kept.
struct ShadowCache {
    std::vector<TriangleVertex> corners;  // per vertex
    std::vector<int16_t> top, bottom;     // per face: rows it may darken; empty when it has none
};
ShadowCache shadowCache;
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

// Rows r0..r1-1: the floor, the mask cleared, every face's shadow in order.
void drawFloorAndShadowRows(int r0, int r1)
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    RasterTarget floor = floorTarget(w, h);
    floor.stripYmin = r0;
    floor.stripYmax = r1;
    drawFloor(floor);
    std::memset(screen.shadowMask + size_t(r0) * size_t(w), 0, size_t(r1 - r0) * size_t(w));
    const ShadowTarget shadow{screen.frameBuffer, screen.shadowMask, w, h, r0, r1};
    const TriangleVertex* corners = shadowCache.corners.data();
    forEachInRows(shadowCache.top.data(), shadowCache.bottom.data(), mesh.faceCount, r0, r1, [&](uint32_t f) {
        const Face& face = mesh.faces[f];
        drawShadowTriangle(corners[face.a], corners[face.b], corners[face.c], shadow);
    });
}

void drawFloorAndShadowsOnPool(PendingFrameWork* frameWork)
{
    const uint32_t vertices = mesh.vertexCount, faces = mesh.faceCount;
    if (shadowCache.corners.size() < vertices)
        shadowCache.corners.resize(vertices);
    if (shadowCache.top.size() < faces) {
        shadowCache.top.resize(faces);
        shadowCache.bottom.resize(faces);
    }
    constexpr uint32_t chunk = 2048;
    runChunked(vertices, chunk, [&](uint32_t from, uint32_t end) {
        for (uint32_t v = from; v < end; ++v)
            shadowCache.corners[v] = shadowCorner(mesh.viewVertices[v]);
    });
    runChunked(faces, chunk, [&](uint32_t from, uint32_t end) {
        for (uint32_t f = from; f < end; ++f) {
            const Face& face = mesh.faces[f];
            shadowCache.top[f] = INT16_MAX;
            shadowCache.bottom[f] = INT16_MIN;
            if (face.a >= vertices || face.b >= vertices || face.c >= vertices)
                continue;
            const int16_t ya = shadowCache.corners[face.a].y, yb = shadowCache.corners[face.b].y;
            const int16_t yc = shadowCache.corners[face.c].y;
            shadowCache.top[f] = std::min({ya, yb, yc});
            shadowCache.bottom[f] = std::max({ya, yb, yc});
        }
    });
    if (frameWork) {
        frameWork->rows = drawFloorAndShadowRows;
        return;
    }
    PendingFrameWork none;
    int stripRows[maxStrips + 1];
    const int strips = frameStrips(9, renderThreadCount(), screen.renderHeight, stripRows, false);
    runRowStrips(none, strips, stripRows, [](int s, void* context) {
        const int* rows = static_cast<const int*>(context);
        drawFloorAndShadowRows(rows[s], rows[s + 1]);
    }, stripRows, &shadowStripHistory);
}

}  // namespace

void drawFloorAndShadows(PendingFrameWork* frameWork)
{
    const int w = screen.renderWidth, h = screen.renderHeight;
    if (!screen.frameBuffer || !screen.zBuffer || !screen.shadowMask || w <= 0 || h <= 0)
        return;
    if (renderThreadCount() > 1 && mesh.faces && mesh.viewVertices) {
        drawFloorAndShadowsOnPool(frameWork);
        return;
    }
    // Whatever the frame left pending, in one strip.
    if (frameWork) {
        const int rows[2] = {0, h};
        runRowStrips(*frameWork, 1, rows, [](int, void*) {}, nullptr);
    }
    drawFloor(floorTarget(w, h));

    std::memset(screen.shadowMask, 0, size_t(w) * h);
    if (!mesh.faces || !mesh.viewVertices)
        return;
    const ShadowTarget shadow{screen.frameBuffer, screen.shadowMask, w, h};
    forEachShadowFace([&](uint32_t, const Face& face) {
        drawShadowTriangle(shadowCorner(mesh.viewVertices[face.a]), shadowCorner(mesh.viewVertices[face.b]),
                           shadowCorner(mesh.viewVertices[face.c]), shadow);
    });
}
