// The raster layer's interface: the corner record and the target every
// rasterizer receives, and one entry point per primitive the dispatch draws.
// Rasterizers keep no state between calls and write only inside their region.
// Their per-pixel internals and the hooks the tests compare them through live in
// raster/internal/.
#pragma once

#include <cstdint>
#include <utility>

#include "core/types.h"
#include "core/vector.h"
#include "raster/lines.h"

// One corner as the dispatch hands it over. Each model reads only its fields.
struct TriangleVertex {
    int16_t x = 0, y = 0;        // rounded to nearest (ties to even), saturated to 16 bits
    int16_t depth = 0;           // rounded, low 16 bits kept
    float floatDepth = 0;        // unrounded view z (float-depth models)
    uint16_t colour[3] = {0, 0, 0};  // blue, green, red, each 0..255
    TexCoord tex = {0, 0};       // texCoords entry
    TexCoord env = {0, 0};       // environment coordinate from the rotated normal
    Vec3 normal = {0, 0, 0};     // rotatedNormals entry
};

// Buffers and the region a rasterizer may write: rows ymin..ymax-1 and columns
// xmin..xmax-1. The buffers are width x height, row pitch width.
//
// A strip of the region (rows stripYmin..stripYmax-1) limits the writes further
// but not the rejection: a triangle is accepted or rejected by the region's rows
// and columns as before and then drawn only in the strip's rows, with the same
// arithmetic as the whole region, so strips that cover a region draw exactly what
// the region draws. The defaults leave the region whole.
constexpr int wholeRegion = 0x7FFFFFFF;

struct RasterTarget {
    uint32_t* frame = nullptr;
    int32_t* depth = nullptr;  // integer depth x 256 (x 128 in model 6) or float bits
    int width = 0;
    int height = 0;
    int ymin = 0, ymax = 0;
    int xmin = 0, xmax = 0;
    int stripYmin = 0, stripYmax = wholeRegion;
};

// The rows a target writes: its region's rows within its strip (not yet clamped
// to the buffer).
inline int writeRowMin(const RasterTarget& t) { return t.ymin > t.stripYmin ? t.ymin : t.stripYmin; }
inline int writeRowMax(const RasterTarget& t) { return t.ymax < t.stripYmax ? t.ymax : t.stripYmax; }

// The rows a filled triangle (any Draw...Triangle, the shadows too) may write
// with corners on rows ya, yb and yc: first .. last, inclusive; none when
// first > last. The walk never visits the bottom corner's row, and on the top
// corner's row both edges start at that corner, so a corner alone at the top
// draws nothing there.
struct TriangleRows {
    int first, last;
};
inline TriangleRows triangleRows(int ya, int yb, int yc)
{
    const int top = ya < yb ? (ya < yc ? ya : yc) : (yb < yc ? yb : yc);
    const int bottom = ya > yb ? (ya > yc ? ya : yc) : (yb > yc ? yb : yc);
    const int onTop = (ya == top) + (yb == top) + (yc == top);
    return TriangleRows{onTop == 1 ? top + 1 : top, bottom - 1};
}

// The rows a filled triangle with corners (xa, ya), (xb, yb), (xc, yc) writes a
// pixel on: for a triangle at most two rows high, exactly those rows of
// triangleRows where its two edges fall on different columns; for a taller one,
// triangleRows. Every walk reaches the columns of such a triangle exactly,
// whatever its model's steps: an edge one row high is read at its upper corner
// only, and an edge two rows high steps by half its width on its second row,
// which every step kind gives without rounding, so it falls on column
// floor((x0 + x1) / 2). A span whose two ends fall on one column draws nothing.
// Most faces of a finely divided mesh are that small, and many of them draw
// nothing at all.
inline TriangleRows drawnTriangleRows(int xa, int ya, int xb, int yb, int xc, int yc)
{
    const TriangleRows rows = triangleRows(ya, yb, yc);
    if (rows.first > rows.last || rows.last - ya > 1 || rows.last - yb > 1 || rows.last - yc > 1)
        return rows;  // nothing, or a corner more than a row above the last: three rows high or more
    // Corners by row, top first; the tests below treat corners on one row alike,
    // so their order among themselves does not matter.
    struct Corner {
        int x, y;
    } p{xa, ya}, q{xb, yb}, r{xc, yc};
    if (p.y > q.y)
        std::swap(p, q);
    if (q.y > r.y)
        std::swap(q, r);
    if (p.y > q.y)
        std::swap(p, q);
    const auto half = [](int x0, int x1) { return (x0 + x1) >> 1; };  // arithmetic: rounds down
    const TriangleRows none{rows.first, rows.first - 1};
    if (p.y == q.y) {
        // Row p.y spans the two top corners; when the triangle is two rows high,
        // row p.y + 1 spans the midpoints of their edges to r.
        if (p.x == q.x)
            return none;  // and so do the midpoints
        return TriangleRows{p.y, r.y - p.y == 2 && half(p.x, r.x) != half(q.x, r.x) ? p.y + 1 : p.y};
    }
    // One corner on top, two rows high: row p.y + 1 alone, from the long edge's
    // midpoint to q, or to the other edge's midpoint when q and r share the bottom row.
    const int other = q.y == r.y ? half(p.x, q.x) : q.x;
    return half(p.x, r.x) != other ? rows : none;
}


// ---------------------------------------------------------------------------
// Filled triangles. Each draws rows max(A.y, ymin) .. min(C.y, ymax) - 1 of its
// region (rows of the strip only), nearer pixels winning by the depth buffer,
// unless it says otherwise.
//
// The Draw...Triangles forms draw a batch of faces into one target, one after
// another, exactly as the single form called for each in turn: face k's
// corners are corners[3k], corners[3k + 1] and corners[3k + 2] in the order
// the single form takes them (reversed: the opposite order), colours[k] its
// colour where the model has one. The target's clipped window is formed once
// for the batch, not once a face.
struct TriangleBatch {
    const TriangleVertex* corners = nullptr;
    const uint32_t* colours = nullptr;
    int count = 0;
    bool reversed = false;
};

// Model 1: one colour per face, 8.8 integer depth, band rejection.
void DrawFlatTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, uint32_t faceColour, const RasterTarget& target);
void DrawFlatTriangles(const TriangleBatch& batch, const RasterTarget& target);
// Model 10: the same with float depth in target.depth; rows clipped to
// 0..height-1, no band.
void DrawFlatTriangleFloatDepth(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, uint32_t faceColour, const RasterTarget& target);
void DrawFlatTrianglesFloatDepth(const TriangleBatch& batch, const RasterTarget& target);

// Models 0 and 2: colour from each corner's colour (blue, green, red, 0..255),
// depth from its 16-bit depth.
void DrawGouraudTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const RasterTarget& target);
void DrawGouraudTriangles(const TriangleBatch& batch, const RasterTarget& target);

// Models 3, 5 and the floor of model 0: cells of the 512 x 512 map at the corners'
// tex coordinate (u the column, v the row); nothing when a corner's u or v lies
// outside 0..511.
void DrawMappedTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* map, const RasterTarget& target);
void DrawMappedTriangles(const TriangleBatch& batch, const uint32_t* map, const RasterTarget& target);

// Model 6: the texel at the corners' tex coordinate scaled channel by channel by
// their interpolated colour; depth x 128, every step rounding toward zero.
void DrawGouraudTexturedTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* texture, const RasterTarget& target);
void DrawGouraudTexturedTriangles(const TriangleBatch& batch, const uint32_t* texture, const RasterTarget& target);

// Model 7: the texture at the corners' tex coordinate multiplied byte by byte with
// the environment map at their env coordinate.
void DrawDoubleTextureTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* environment, const uint32_t* texture, const RasterTarget& target);
void DrawDoubleTextureTriangles(const TriangleBatch& batch, const uint32_t* environment, const uint32_t* texture, const RasterTarget& target);

// Models 4 and 8: the environment lookup at env shifted by the bump map's slope at
// tex; model 8 multiplies it with the texel at tex.
void DrawBumpTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* environment, const uint8_t* bumps, const RasterTarget& target);
void DrawBumpTriangles(const TriangleBatch& batch, const uint32_t* environment, const uint8_t* bumps, const RasterTarget& target);
void DrawBumpTextureTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* environment, const uint8_t* bumps, const uint32_t* texture, const RasterTarget& target);
void DrawBumpTextureTriangles(const TriangleBatch& batch, const uint32_t* environment, const uint8_t* bumps, const uint32_t* texture, const RasterTarget& target);

// ---------------------------------------------------------------------------
// The per-pixel models (15 to 17): float depth, the interpolated normal lit at
// every pixel, drawn inside the target's region (a quadrant).

// The pixel lights with every field broadcast to four lanes, formed once per
// frame and handed to every face.
namespace per_pixel {
using Lanes = float __attribute__((vector_size(16)));
struct LightLanes {
    Lanes direction[3];  // x, y, z
    Lanes diffuse[3];    // blue, green, red
    Lanes specular[3];
    Lanes ambient[3];
};
struct LightSet {
    LightLanes light[3];
};
}  // namespace per_pixel
using PixelLightSet = per_pixel::LightSet;
PixelLightSet broadcastLights(const PixelLight* lights);

// Model 15: pixels where the depth is strictly below the stored float depth;
// colour and depth written together.
void DrawPhongTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const PixelLightSet& lights, const RasterTarget& target);
void DrawPhongTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const PixelLight* lights, const RasterTarget& target);

// Model 16: the texture filtered at the interpolated texture coordinate, scaled
// by t^2 x 255 / 256, t the cosine between light 0's direction and the normal.
void DrawBilinearPhongTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const uint32_t* texture, const Vec3& lightDirection, const RasterTarget& target);

// Model 17: adds the triangle's light to every pixel it covers, byte by byte with
// saturation; the depth buffer is not used.
void DrawGlassTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const PixelLightSet& lights, const RasterTarget& target);
void DrawGlassTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const PixelLight* lights, const RasterTarget& target);

// ---------------------------------------------------------------------------
// Lines and nodes (models 9, 11, 12, 13 and 14)

// One end of a depth-tested line.
struct LineVertex {
    int16_t x = 0, y = 0, depth = 0;
    uint16_t colour[3] = {0, 0, 0};  // blue, green, red (model 9)
    int16_t u = 0, v = 0;            // map coordinate: u the column, v the row (models 11, 12)
};

// From p up to but not including q, into the target's frame and integer depth
// (x 256) buffers; a pixel is written where its depth is strictly below the
// stored one. Nothing is drawn when an end lies outside the target's width x height.
// Only pixels in the target's strip rows are written (all of them by default).
void DrawShadedLine(const LineVertex& p, const LineVertex& q, const RasterTarget& target);
// As DrawShadedLine, each pixel the map's cell (row v, column u, modulo the map).
void DrawTexturedLine(const LineVertex& p, const LineVertex& q, const uint32_t* map, const RasterTarget& target);

// Model 14: for vertices 0..count-1 in order, x and y rounded to nearest (ties to
// even); a white pixel where 0 <= x < width and 0 <= y < height of the target's
// frame buffer and y lies in the target's strip rows. The depth buffer and the
// region are not used.
void DrawNodes(const Vec3* viewVertices, uint32_t count, const RasterTarget& target);

// ---------------------------------------------------------------------------
// Model 0's shadows

// What the shadows write: the frame and its mask of already darkened pixels,
// both width x height with row pitch width; only rows firstRow..endRow-1 (all by
// default).
struct ShadowTarget {
    uint32_t* frame = nullptr;
    uint8_t* mask = nullptr;
    int width = 0;
    int height = 0;
    int firstRow = 0;
    int endRow = 0x7FFFFFFF;
};

// The triangle through the x and y of three corners (nothing else is read), rows
// A.y .. C.y - 1 with 16.16 edges: each pixel the mask does not hold yet is
// darkened and marked. Row 0 and rows outside the frame are never touched.
void DrawShadowTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const ShadowTarget& target);
// A batch of faces' shadows (their corners' x and y; colours and order unused),
// as DrawShadowTriangle for each in turn.
void DrawShadowTriangles(const TriangleBatch& batch, const ShadowTarget& target);
