// Row strips: every rasterizer family cut into strips of its region draws what
// the whole region draws (faces straddling strip edges, faces whose corners lie
// outside a strip but inside the region, faces the region rejects), the strips a
// frame is cut into, whole frames on several thread counts against one thread,
// the motion blur in guessed and mended strips against the plain pass (also with
// strips that sleep while they wait), the frame's pending work done once by the
// next strip pass, and the presentation copy's clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "maps/light_sources.h"
#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "pipeline/floor_shadow.h"
#include "pipeline/frame.h"
#include "pipeline/frame_work.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "pipeline/shading_models.h"
#include "pipeline/spin_wait.h"
#include "pipeline/workers.h"
#include "platform/platform.h"
#include "raster/internal/bilinear_phong.h"
#include "raster/internal/bump.h"
#include "raster/internal/double_texture.h"
#include "raster/internal/flat.h"
#include "raster/internal/glass.h"
#include "pipeline/vertex_lighting.h"
#include "raster/internal/gouraud.h"
#include "raster/internal/gouraud_textured.h"
#include "raster/lines.h"
#include "raster/internal/mapped.h"
#include "raster/internal/shadow.h"
#include "raster/internal/nodes.h"
#include "raster/internal/phong.h"
#include "raster/internal/scan.h"
#include "shell/startup.h"
#include "sources/teaset.h"
#include "support/compare.h"
#include "support/mesh.h"
#include "support/frame_reference.h"

namespace {

constexpr int W = 40, H = 32;
constexpr uint32_t background = 0x00102030;
constexpr int32_t integerFar = 0x13880000;
constexpr int32_t floatFar = 0x45BB80CD;  // 6000.1f

// ---- One family, whole region against strips

struct Canvas {
    std::vector<uint32_t> frame = std::vector<uint32_t>(W * H, background);
    std::vector<int32_t> depth;
    explicit Canvas(int32_t far) : depth(W * H, far) {}
};

// Draws every triangle (line, node) of a case, in order, into the target.
using DrawAll = std::function<void(const RasterTarget&)>;

// Cuts of rows ymin..ymax into strips: one row each, three rows each, uneven, and
// strips reaching past the region (the region still limits them).
std::vector<std::vector<int>> cutsOf(int ymin, int ymax)
{
    std::vector<std::vector<int>> cuts(3);
    for (int y = ymin; y <= ymax; ++y)
        cuts[0].push_back(y);
    for (int y = ymin; y < ymax; y += 3)
        cuts[1].push_back(y);
    cuts[1].push_back(ymax);
    cuts[2] = {ymin - 5, ymin + 1, ymin + 2, (ymin + ymax) / 2, ymax - 1, ymax + 7};
    return cuts;
}

std::string firstDifference(const Canvas& a, const Canvas& b)
{
    for (int i = 0; i < W * H; ++i)
        if (a.frame[size_t(i)] != b.frame[size_t(i)] || a.depth[size_t(i)] != b.depth[size_t(i)])
            return "pixel (" + std::to_string(i % W) + ", " + std::to_string(i / W) + ")";
    return "";
}

void expectStripsDrawTheRegion(const char* name, RasterTarget region, int32_t far, const DrawAll& draw)
{
    Canvas whole(far);
    region.frame = whole.frame.data();
    region.depth = whole.depth.data();
    region.width = W;
    region.height = H;
    draw(region);
    int drawn = 0;
    for (uint32_t p : whole.frame)
        drawn += p != background;
    ASSERT_GT(drawn, 20) << name << ": the case draws too little to show anything";
    for (const std::vector<int>& cut : cutsOf(region.ymin, region.ymax)) {
        Canvas parts(far);
        for (size_t k = 0; k + 1 < cut.size(); ++k) {
            RasterTarget strip = region;
            strip.frame = parts.frame.data();
            strip.depth = parts.depth.data();
            strip.stripYmin = cut[k];
            strip.stripYmax = cut[k + 1];
            draw(strip);
        }
        const std::string difference = firstDifference(whole, parts);
        EXPECT_EQ(difference, "") << name << ": strips from row " << cut[0] << " in steps of "
                                  << cut[1] - cut[0] << " differ from the whole region";
    }
}

// Each triangle alone, over the whole canvas, writes only the rows
// drawnTriangleRows gives it (nothing when it gives none): the dispatch lists
// faces by those rows and leaves out the ones without. Besides the usual
// triangles, every triangle up to two rows high with corners in a 4 x 3 block,
// one block inside the canvas and one across its left edge.
void expectRowsWithinCorners(const char* name, int32_t far,
                             const std::function<void(const TriangleVertex&, const TriangleVertex&,
                                                      const TriangleVertex&, const RasterTarget&)>& draw);

// Triangles for the band rows 6..26: large ones over many strips, ones with
// corners outside a strip but inside the band, one the band rejects (corners
// above and below it), corners off the left and right, and random small ones
// that overlap in depth.
std::vector<TriangleVertex> corners()
{
    std::mt19937 random(12);
    const auto vertex = [&](int x, int y) {
        TriangleVertex v;
        v.x = int16_t(x);
        v.y = int16_t(y);
        v.depth = int16_t(random() % 2000);
        v.floatDepth = float(random() % 20000) / 7.0f;
        for (uint16_t& c : v.colour)
            c = uint16_t(random() % 256);
        v.tex = TexCoord{int16_t(random() % 512), int16_t(random() % 512)};
        v.env = TexCoord{int16_t(random() % 511), int16_t(random() % 511)};
        const float nx = float(int(random() % 200) - 100) / 100.0f, ny = float(int(random() % 200) - 100) / 100.0f;
        v.normal = Vec3{nx, ny, -1.0f};
        return v;
    };
    std::vector<TriangleVertex> list;
    const int fixed[][6] = {
        {2, 7, 38, 12, 10, 25},     // across most strips
        {20, 8, 39, 24, -30, 20},   // off the left
        {5, 10, 70, 16, 12, 22},    // off the right
        {15, 0, 30, 31, 8, 31},     // corners outside the band, interior inside: rejected
        {3, 2, 25, 20, 36, 3},      // one corner in the band
        {1, 25, 30, 26, 14, 40},    // corners on the band's last rows and below
        {0, 6, 39, 6, 20, 18},      // top corners on row ymin (not counting) and one inside
    };
    for (const auto& t : fixed)
        for (int k = 0; k < 3; ++k)
            list.push_back(vertex(t[2 * k], t[2 * k + 1]));
    for (int i = 0; i < 30; ++i) {
        const int x = int(random() % 44) - 2, y = int(random() % 36) - 2;
        for (int k = 0; k < 3; ++k)
            list.push_back(vertex(x + int(random() % 15) - 7, y + int(random() % 15) - 7));
    }
    // Overlapping faces at one depth: the first drawn keeps the pixel.
    for (int k = 0; k < 2; ++k) {
        TriangleVertex a = vertex(4, 9), b = vertex(34, 14), c = vertex(12, 24);
        a.depth = b.depth = c.depth = 300;
        a.floatDepth = b.floatDepth = c.floatDepth = 300.0f;
        list.push_back(a);
        list.push_back(b);
        list.push_back(c);
    }
    return list;
}

void expectRowsWithinCorners(const char* name, int32_t far,
                             const std::function<void(const TriangleVertex&, const TriangleVertex&,
                                                      const TriangleVertex&, const RasterTarget&)>& draw)
{
    std::vector<TriangleVertex> list = corners();
    // Corners on one row: wide, off the left, one row above and below the canvas;
    // then one corner above two on the next row, and two above one.
    for (int y : {0, 5, 17, H - 1, -1, H}) {
        TriangleVertex a = list[0], b = list[1], c = list[2];
        a.y = b.y = c.y = int16_t(y);
        a.x = -3;
        b.x = W + 2;
        c.x = W / 2;
        list.insert(list.end(), {a, b, c});
        b.y = c.y = int16_t(y + 1);
        list.insert(list.end(), {a, b, c});
        list.insert(list.end(), {b, a, c});
        a.x = W / 2;
        b.x = -3;
        list.insert(list.end(), {c, b, a});
        b.y = int16_t(y);
        list.insert(list.end(), {a, b, c});
    }
    const TriangleVertex corner = list[0];
    for (int left : {10, -2})
        for (int k = 0; k < 64 * 27; ++k) {
            TriangleVertex v[3] = {corner, list[1], list[2]};
            for (int j = 0, code = k; j < 3; ++j, code /= 12) {
                v[j].x = int16_t(left + code % 4);
                v[j].y = int16_t(7 + code / 4 % 3);
            }
            list.insert(list.end(), {v[0], v[1], v[2]});
        }
    const RasterTarget whole{nullptr, nullptr, W, H, 0, H, 0, W};
    int drewSome = 0;
    for (size_t i = 0; i + 2 < list.size(); i += 3) {
        Canvas canvas(far);
        RasterTarget t = whole;
        t.frame = canvas.frame.data();
        t.depth = canvas.depth.data();
        draw(list[i], list[i + 1], list[i + 2], t);
        const TriangleRows rows = drawnTriangleRows(list[i].x, list[i].y, list[i + 1].x, list[i + 1].y,
                                                    list[i + 2].x, list[i + 2].y);
        const int top = rows.first, bottom = rows.last + 1;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t p = size_t(y) * W + size_t(x);
                if (canvas.frame[p] == background && canvas.depth[p] == far)
                    continue;
                ++drewSome;
                EXPECT_TRUE(y >= top && y < bottom) << name << ": triangle " << i / 3 << " with corner rows " << top
                                                    << " .. " << bottom << " writes row " << y;
                y = H;  // one report per triangle
                break;
            }
    }
    EXPECT_GT(drewSome, 10) << name << ": too few triangles drew anything to show the rows";
}

struct Maps {
    std::vector<uint32_t> texture = std::vector<uint32_t>(mapCells), environment = std::vector<uint32_t>(mapCells);
    std::vector<uint8_t> bumps = std::vector<uint8_t>(mapCells);
    PixelLight lights[3] = {
        {{0, 0, -1, 0}, {50, 49, 44, 0}, {30, 41, 30, 0}, {255, 255, 5, 0}},
        {{-0.5f, -0.5f, -1, 0}, {32, 27, 17, 0}, {1, 1, 1, 0}, {255, 255, 255, 0}},
        {{0.5f, 0.5f, -1, 0}, {13, 1, 80, 0}, {7, 3, 17, 0}, {25, 255, 255, 0}},
    };
    Maps()
    {
        std::mt19937 random(5);
        for (int i = 0; i < mapCells; ++i) {
            texture[size_t(i)] = random() & 0xFFFFFF;
            environment[size_t(i)] = random() & 0xFFFFFF;
            bumps[size_t(i)] = uint8_t(random());
        }
        for (PixelLight& l : lights)
            vec4Normalize(l.direction);
    }
};

TEST(Strips, TriangleRowsLeaveOutTheRowsNoWalkWrites)
{
    const struct {
        int ya, yb, yc, first, last;
    } cases[] = {
        {3, 3, 3, 3, 2},    // one row: nothing
        {3, 4, 4, 4, 3},    // a corner alone above a row: nothing
        {4, 3, 4, 4, 3},
        {3, 3, 4, 3, 3},    // two corners on top: their row
        {4, 3, 3, 3, 3},
        {3, 5, 4, 4, 4},    // a corner alone at the top: the rows below it
        {2, 9, 2, 2, 8},
        {-5, 0, 7, -4, 6},
    };
    for (const auto& c : cases) {
        const TriangleRows rows = triangleRows(c.ya, c.yb, c.yc);
        EXPECT_EQ(rows.first, c.first) << c.ya << " " << c.yb << " " << c.yc;
        EXPECT_EQ(rows.last, c.last) << c.ya << " " << c.yb << " " << c.yc;
    }
}

TEST(Strips, DrawnTriangleRowsKeepTheRowsWhereTheEdgesPart)
{
    const struct {
        int xa, ya, xb, yb, xc, yc, first, last;
    } cases[] = {
        {2, 3, 6, 3, 4, 4, 3, 3},      // two corners on top, a row high: their row
        {5, 3, 5, 3, 9, 4, 3, 2},      // ... on one column: nothing
        {4, 3, 6, 4, 4, 5, 4, 4},      // a corner alone on top, a corner on each row below
        {4, 3, 5, 4, 6, 5, 4, 3},      // ... the middle one on the long edge's midpoint: nothing
        {4, 3, 3, 5, 6, 5, 4, 4},      // two corners at the bottom: midpoints 3 and 5
        {4, 3, 4, 5, 5, 5, 4, 3},      // ... midpoints 4 and 4 (4.5 rounds down): nothing
        {-3, 3, -3, 4, -2, 5, 4, 3},   // midpoint -2.5 rounds down to -3, the middle corner's column
        {-3, 3, -2, 4, -2, 5, 4, 4},
        {0, 3, 1, 3, 9, 5, 3, 4},      // two on top, two rows high: both rows
        {2, 3, 3, 3, 4, 5, 3, 3},      // ... midpoints 3 and 3 on the second row: the first alone
        {4, 5, 2, 3, 3, 3, 3, 3},      // the same corners in another order
        {0, 0, 5, 1, 2, 3, 1, 2},      // three rows high: every row triangleRows gives
        {7, 2, 7, 9, 7, 2, 2, 8},
    };
    for (const auto& c : cases) {
        const TriangleRows rows = drawnTriangleRows(c.xa, c.ya, c.xb, c.yb, c.xc, c.yc);
        EXPECT_EQ(rows.first > rows.last ? 1 : 0, c.first > c.last ? 1 : 0)
            << c.xa << "," << c.ya << " " << c.xb << "," << c.yb << " " << c.xc << "," << c.yc;
        if (c.first <= c.last) {
            EXPECT_EQ(rows.first, c.first) << c.xa << "," << c.ya << " " << c.xb << "," << c.yb << " " << c.xc << "," << c.yc;
            EXPECT_EQ(rows.last, c.last) << c.xa << "," << c.ya << " " << c.xb << "," << c.yb << " " << c.xc << "," << c.yc;
        }
    }
    // Inside the canvas the rows are exact: the flat triangle writes on every one.
    for (int k = 0; k < 64 * 27; ++k) {
        TriangleVertex v[3];
        for (int j = 0, code = k; j < 3; ++j, code /= 12) {
            v[j].x = int16_t(10 + code % 4);
            v[j].y = int16_t(7 + code / 4 % 3);
        }
        Canvas canvas(integerFar);
        DrawFlatTriangle(v[0], v[1], v[2], 0xFF4080C0u,
                         RasterTarget{canvas.frame.data(), canvas.depth.data(), W, H, 0, H, 0, W});
        const TriangleRows rows = drawnTriangleRows(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y);
        for (int y = rows.first; y <= rows.last; ++y) {
            const auto row = canvas.frame.begin() + y * W;
            EXPECT_TRUE(std::any_of(row, row + W, [](uint32_t p) { return p != background; }))
                << "triangle " << k << " writes nothing on row " << y;
        }
    }
}

TEST(Strips, EveryTriangleFamilyDrawsTheWholeRegion)
{
    const Maps maps;
    const RasterTarget band{nullptr, nullptr, W, H, 6, 26, 0, W};
    const RasterTarget quadrant{nullptr, nullptr, W, H, 6, 26, 9, 31};
    const RasterTarget whole{nullptr, nullptr, W, H, 0, H, 0, W};
    using V = TriangleVertex;
    using Triangle = std::function<void(const V&, const V&, const V&, const RasterTarget&)>;
    const struct {
        const char* name;
        RasterTarget region;
        bool floatDepth;
        Triangle draw;
    } families[] = {
        {"flat", band, false, [](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawFlatTriangle(a, b, c, 0xFF4080C0u, t); }},
        {"flat, float depth", whole, true, [](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawFlatTriangleFloatDepth(a, b, c, 0xFF4080C0u, t); }},
        {"Gouraud", band, false, [](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawGouraudTriangle(a, b, c, t); }},
        {"mapped", band, false, [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawMappedTriangle(a, b, c, maps.texture.data(), t); }},
        {"Gouraud textured", band, false, [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawGouraudTexturedTriangle(a, b, c, maps.texture.data(), t); }},
        {"double texture", band, false, [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawDoubleTextureTriangle(a, b, c, maps.environment.data(), maps.texture.data(), t); }},
        {"bump", band, false, [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawBumpTriangle(a, b, c, maps.environment.data(), maps.bumps.data(), t); }},
        {"bump and texture", band, false, [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawBumpTextureTriangle(a, b, c, maps.environment.data(), maps.bumps.data(), maps.texture.data(), t); }},
        {"Phong", quadrant, true, [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawPhongTriangle(a, b, c, maps.lights, t); }},
        {"bilinear Phong", quadrant, true, [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawBilinearPhongTriangle(a, b, c, maps.texture.data(), Vec3{0.3f, 0.4f, -0.866f}, t); }},
        {"glass", quadrant, true, [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawGlassTriangle(a, b, c, maps.lights, t); }},
    };
    for (const auto& f : families) {
        const std::vector<V> list = corners();
        expectStripsDrawTheRegion(f.name, f.region, f.floatDepth ? floatFar : integerFar, [&](const RasterTarget& t) {
            for (size_t i = 0; i + 2 < list.size(); i += 3)
                f.draw(list[i], list[i + 1], list[i + 2], t);
        });
        expectRowsWithinCorners(f.name, f.floatDepth ? floatFar : integerFar,
                                [&](const V& a, const V& b, const V& c, const RasterTarget& t) { f.draw(a, b, c, t); });
    }
}

// A batch is the single form called for each face in turn: the same pixels and
// depths, in a strip of a band and in a target with no rows at all.
TEST(Strips, BatchesDrawWhatEachFaceDrawsInTurn)
{
    const Maps maps;
    using V = TriangleVertex;
    using Single = std::function<void(const V&, const V&, const V&, uint32_t, const RasterTarget&)>;
    using Batch = std::function<void(const TriangleBatch&, const RasterTarget&)>;
    const uint32_t* texture = maps.texture.data();
    const uint32_t* environment = maps.environment.data();
    const uint8_t* bumps = maps.bumps.data();
    const struct {
        const char* name;
        bool floatDepth;
        bool reversed;
        Single single;
        Batch batch;
    } families[] = {
        {"flat", false, false, [](const V& a, const V& b, const V& c, uint32_t colour, const RasterTarget& t) { DrawFlatTriangle(a, b, c, colour, t); },
         [](const TriangleBatch& b, const RasterTarget& t) { DrawFlatTriangles(b, t); }},
        {"flat, float depth", true, false, [](const V& a, const V& b, const V& c, uint32_t colour, const RasterTarget& t) { DrawFlatTriangleFloatDepth(a, b, c, colour, t); },
         [](const TriangleBatch& b, const RasterTarget& t) { DrawFlatTrianglesFloatDepth(b, t); }},
        {"Gouraud", false, false, [](const V& a, const V& b, const V& c, uint32_t, const RasterTarget& t) { DrawGouraudTriangle(a, b, c, t); },
         [](const TriangleBatch& b, const RasterTarget& t) { DrawGouraudTriangles(b, t); }},
        {"Gouraud, reversed", false, true, [](const V& a, const V& b, const V& c, uint32_t, const RasterTarget& t) { DrawGouraudTriangle(c, b, a, t); },
         [](const TriangleBatch& b, const RasterTarget& t) { DrawGouraudTriangles(b, t); }},
        {"mapped", false, false, [&](const V& a, const V& b, const V& c, uint32_t, const RasterTarget& t) { DrawMappedTriangle(a, b, c, texture, t); },
         [&](const TriangleBatch& b, const RasterTarget& t) { DrawMappedTriangles(b, texture, t); }},
        {"Gouraud textured", false, false, [&](const V& a, const V& b, const V& c, uint32_t, const RasterTarget& t) { DrawGouraudTexturedTriangle(a, b, c, texture, t); },
         [&](const TriangleBatch& b, const RasterTarget& t) { DrawGouraudTexturedTriangles(b, texture, t); }},
        {"double texture", false, false, [&](const V& a, const V& b, const V& c, uint32_t, const RasterTarget& t) { DrawDoubleTextureTriangle(a, b, c, environment, texture, t); },
         [&](const TriangleBatch& b, const RasterTarget& t) { DrawDoubleTextureTriangles(b, environment, texture, t); }},
        {"bump", false, false, [&](const V& a, const V& b, const V& c, uint32_t, const RasterTarget& t) { DrawBumpTriangle(a, b, c, environment, bumps, t); },
         [&](const TriangleBatch& b, const RasterTarget& t) { DrawBumpTriangles(b, environment, bumps, t); }},
        {"bump and texture", false, false, [&](const V& a, const V& b, const V& c, uint32_t, const RasterTarget& t) { DrawBumpTextureTriangle(a, b, c, environment, bumps, texture, t); },
         [&](const TriangleBatch& b, const RasterTarget& t) { DrawBumpTextureTriangles(b, environment, bumps, texture, t); }},
    };
    const std::vector<V> list = corners();
    const int faces = int(list.size() / 3);
    std::vector<uint32_t> colours;
    for (int k = 0; k < faces; ++k)
        colours.push_back(0xFF000000u | uint32_t(k) * 0x030507u);
    RasterTarget strip{nullptr, nullptr, W, H, 6, 26, 0, W};
    strip.stripYmin = 9;
    strip.stripYmax = 20;
    const RasterTarget noRows{nullptr, nullptr, W, H, 12, 12, 0, W};
    for (const auto& f : families)
        for (const RasterTarget& region : {strip, noRows}) {
            Canvas one(f.floatDepth ? floatFar : integerFar), batched(f.floatDepth ? floatFar : integerFar);
            RasterTarget t = region;
            t.frame = one.frame.data();
            t.depth = one.depth.data();
            for (int k = 0; k < faces; ++k)
                f.single(list[3 * k], list[3 * k + 1], list[3 * k + 2], colours[size_t(k)], t);
            t.frame = batched.frame.data();
            t.depth = batched.depth.data();
            TriangleBatch b;
            b.corners = list.data();
            b.colours = colours.data();
            b.count = faces;
            b.reversed = f.reversed;
            f.batch(b, t);
            EXPECT_EQ(batched.frame, one.frame) << f.name << (region.ymin == region.ymax ? ", no rows" : "");
            EXPECT_EQ(batched.depth, one.depth) << f.name << (region.ymin == region.ymax ? ", no rows" : "");
        }
    // The shadows, within the rows of a strip.
    {
        Canvas one(integerFar), batched(integerFar);
        std::vector<uint8_t> maskOne(W * H, 0), maskBatched(W * H, 0);
        for (int k = 0; k < faces; ++k)
            DrawShadowTriangle(list[3 * k], list[3 * k + 1], list[3 * k + 2],
                               ShadowTarget{one.frame.data(), maskOne.data(), W, H, 4, 23});
        DrawShadowTriangles(TriangleBatch{list.data(), nullptr, faces, false},
                            ShadowTarget{batched.frame.data(), maskBatched.data(), W, H, 4, 23});
        EXPECT_EQ(batched.frame, one.frame) << "shadows";
        EXPECT_EQ(maskBatched, maskOne) << "shadows";
        EXPECT_TRUE(std::any_of(maskOne.begin(), maskOne.end(), [](uint8_t m) { return m != 0; }));
    }
    // The strip's rows do draw something, for the comparison to mean anything.
    Canvas gouraud(integerFar);
    RasterTarget t = strip;
    t.frame = gouraud.frame.data();
    t.depth = gouraud.depth.data();
    DrawGouraudTriangles(TriangleBatch{list.data(), nullptr, faces, false}, t);
    EXPECT_TRUE(std::any_of(gouraud.frame.begin(), gouraud.frame.end(), [](uint32_t p) { return p != background; }));
}

// Shadows one row high in a batch, every way round: two corners on the row or
// one, in each corner order, reaching past either side and lying on the rows
// that are never or no longer darkened, against each shadow walked alone.
TEST(Strips, OneRowShadowsInABatchAreTheWalkedOnes)
{
    using V = TriangleVertex;
    const auto at = [](int x, int y) {
        V v;
        v.x = int16_t(x);
        v.y = int16_t(y);
        return v;
    };
    std::vector<V> list;
    const int xs[][3] = {{3, 9, 5}, {9, 3, 3}, {-4, 6, 1}, {-7, -2, -5}, {35, 46, 40}, {12, 12, 20}, {0, 1, 0}};
    for (int y : {-1, 0, 1, 4, 5, 14, 22, 23, H - 1, H})
        for (const auto& x : xs)
            for (int lower = 0; lower < 3; ++lower)
                for (int below : {1, -1}) {  // two corners on the row and one below, or one and two
                    V c[3];
                    for (int k = 0; k < 3; ++k)
                        c[k] = at(x[k], k == lower ? y + below : y);
                    list.insert(list.end(), c, c + 3);
                }
    const int faces = int(list.size() / 3);
    for (const auto& band : {std::pair<int, int>{0, 0x7FFFFFFF}, std::pair<int, int>{5, 23}}) {
        Canvas one(integerFar), batched(integerFar);
        std::vector<uint8_t> maskOne(W * H, 0), maskBatched(W * H, 0);
        for (int k = 0; k < faces; ++k)
            DrawShadowTriangle(list[3 * k], list[3 * k + 1], list[3 * k + 2],
                               ShadowTarget{one.frame.data(), maskOne.data(), W, H, band.first, band.second});
        // A face at a time on a clear mask, so that no face's span hides another's.
        for (int k = 0; k < faces; ++k) {
            std::vector<uint8_t> alone(W * H, 0), walked(W * H, 0);
            std::vector<uint32_t> frame(W * H, background);
            DrawShadowTriangles(TriangleBatch{list.data() + 3 * k, nullptr, 1, false},
                                ShadowTarget{frame.data(), alone.data(), W, H, band.first, band.second});
            DrawShadowTriangle(list[3 * k], list[3 * k + 1], list[3 * k + 2],
                               ShadowTarget{frame.data(), walked.data(), W, H, band.first, band.second});
            ASSERT_EQ(alone, walked) << "face " << k << " (" << list[3 * k].x << "," << list[3 * k].y << " "
                                     << list[3 * k + 1].x << "," << list[3 * k + 1].y << " " << list[3 * k + 2].x << ","
                                     << list[3 * k + 2].y << "), rows " << band.first << " to " << band.second;
        }
        DrawShadowTriangles(TriangleBatch{list.data(), nullptr, faces, false},
                            ShadowTarget{batched.frame.data(), maskBatched.data(), W, H, band.first, band.second});
        EXPECT_EQ(batched.frame, one.frame);
        EXPECT_EQ(maskBatched, maskOne);
        EXPECT_TRUE(std::any_of(maskOne.begin(), maskOne.end(), [](uint8_t m) { return m != 0; }));
    }
}

TEST(Strips, LinesNodesAndShadowsDrawTheWholeArea)
{
    const Maps maps;
    std::mt19937 random(3);
    std::vector<LineVertex> ends;
    for (int i = 0; i < 60; ++i) {
        LineVertex e;
        e.x = int16_t(random() % W);
        e.y = int16_t(random() % H);
        e.depth = int16_t(random() % 500);
        for (uint16_t& c : e.colour)
            c = uint16_t(random() % 256);
        e.u = int16_t(random() % 512);
        e.v = int16_t(random() % 512);
        ends.push_back(e);
    }
    const RasterTarget whole{nullptr, nullptr, W, H, 0, H, 0, W};
    expectStripsDrawTheRegion("shaded lines", whole, integerFar, [&](const RasterTarget& t) {
        for (size_t i = 0; i + 1 < ends.size(); i += 2)
            DrawShadedLine(ends[i], ends[i + 1], t);
    });
    expectStripsDrawTheRegion("textured lines", whole, integerFar, [&](const RasterTarget& t) {
        for (size_t i = 0; i + 1 < ends.size(); i += 2)
            DrawTexturedLine(ends[i], ends[i + 1], maps.texture.data(), t);
    });
    expectStripsDrawTheRegion("plain lines", whole, integerFar, [&](const RasterTarget& t) {
        setLineTarget(t.frame, W, H);
        for (size_t i = 0; i + 1 < ends.size(); i += 2)
            DrawLineInRows(ends[i].x, ends[i].y, ends[i + 1].x, ends[i + 1].y, std::max(t.stripYmin, 0),
                           std::min(t.stripYmax, H));
    });
    std::vector<Vec3> nodes;
    for (int i = 0; i < 200; ++i)
        nodes.push_back(Vec3{float(int(random() % 60) - 10) + 0.5f, float(int(random() % 50) - 10) - 0.5f, 0});
    expectStripsDrawTheRegion("nodes", whole, integerFar,
                              [&](const RasterTarget& t) { DrawNodes(nodes.data(), uint32_t(nodes.size()), t); });
    // Shadows darken once per pixel whatever covers it how often.
    std::vector<uint8_t> mask(W * H);
    const std::vector<TriangleVertex> list = corners();
    expectStripsDrawTheRegion("shadows", whole, integerFar, [&](const RasterTarget& t) {
        const int r0 = std::max(t.stripYmin, 0), r1 = std::min(t.stripYmax, H);
        if (r0 < r1)
            std::memset(mask.data() + r0 * W, 0, size_t(r1 - r0) * W);
        const ShadowTarget shadow{t.frame, mask.data(), W, H, t.stripYmin, t.stripYmax};
        for (size_t i = 0; i + 2 < list.size(); i += 3)
            DrawShadowTriangle(list[i], list[i + 1], list[i + 2], shadow);
    });
    expectRowsWithinCorners("shadows", integerFar, [&](const TriangleVertex& a, const TriangleVertex& b,
                                                       const TriangleVertex& c, const RasterTarget& t) {
        std::fill(mask.begin(), mask.end(), uint8_t(0));
        DrawShadowTriangle(a, b, c, ShadowTarget{t.frame, mask.data(), W, H, 0, H});
    });
}

// The four-lane span loops against the pixel-by-pixel walk, with coordinates
// well outside the maps (negative ones too) so that every wrap and rejection of
// the lookups is reached.
TEST(Strips, FourLaneSpansAreThePixelWalk)
{
    const Maps maps;
    std::mt19937 random(21);
    std::vector<TriangleVertex> list = corners();
    for (size_t i = 0; i < list.size(); ++i) {
        TriangleVertex& v = list[i];
        // Every other face around the maps' first row and column, where a bump
        // slope can carry a lookup back inside from a negative coordinate.
        const int low = (i / 3) % 2 ? -600 : -40, high = (i / 3) % 2 ? 1100 : 40;
        v.tex = TexCoord{int16_t(low + int(random() % unsigned(high - low))), int16_t(low + int(random() % unsigned(high - low)))};
        v.env = TexCoord{int16_t(low + int(random() % unsigned(high - low))), int16_t(low + int(random() % unsigned(high - low)))};
    }
    const RasterTarget band{nullptr, nullptr, W, H, 6, 26, 0, W};
    using V = TriangleVertex;
    const struct {
        const char* name;
        std::function<void(const V&, const V&, const V&, const RasterTarget&)> draw;
    } families[] = {
        {"Gouraud", [](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawGouraudTriangle(a, b, c, t); }},
        {"mapped", [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawMappedTriangle(a, b, c, maps.texture.data(), t); }},
        {"Gouraud textured", [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawGouraudTexturedTriangle(a, b, c, maps.texture.data(), t); }},
        {"double texture", [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawDoubleTextureTriangle(a, b, c, maps.environment.data(), maps.texture.data(), t); }},
        {"bump", [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawBumpTriangle(a, b, c, maps.environment.data(), maps.bumps.data(), t); }},
        {"bump and texture", [&](const V& a, const V& b, const V& c, const RasterTarget& t) { DrawBumpTextureTriangle(a, b, c, maps.environment.data(), maps.bumps.data(), maps.texture.data(), t); }},
    };
    // Spans drawn on their own reach values no triangle of corner values in
    // range does: colours past 0 and 255, coordinates far off the maps.
    struct Ends {
        int x, depth, colour[3], u, v, eu, ev;
    };
    std::vector<Ends> ends;
    for (int i = 0; i < 2 * H; ++i) {
        const auto wide = [&](int lo, int hi) { return lo + int(random() % unsigned(hi - lo)); };
        ends.push_back(Ends{wide(-10, 50), wide(0, 400000), {wide(-300, 600), wide(-300, 600), wide(-300, 600)},
                            wide(-200 * 256, 800 * 256), wide(-200 * 256, 800 * 256), wide(-200 * 256, 800 * 256),
                            wide(-200 * 256, 800 * 256)});
    }
    const auto gouraud = [](const Ends& e) { return GouraudSpanEnd{e.x, {e.colour[0], e.colour[1], e.colour[2]}, e.depth}; };
    const auto mapped = [](const Ends& e) { return MappedSpanEnd{e.x, e.u, e.v, e.depth}; };
    const auto textured = [](const Ends& e) {
        return GouraudTexturedSpanEnd{e.x, e.depth, {e.colour[0] * 256, e.colour[1] * 256, e.colour[2] * 256}, e.u, e.v};
    };
    const auto pair = [](const Ends& e) { return PairSpanEnd{e.x, e.depth, e.u, e.v, e.eu, e.ev}; };
    const std::function<void(int, const Ends&, const Ends&, const RasterTarget&)> spans[] = {
        [&](int y, const Ends& a, const Ends& b, const RasterTarget& t) { DrawGouraudSpan(y, gouraud(a), gouraud(b), t); },
        [&](int y, const Ends& a, const Ends& b, const RasterTarget& t) { DrawMappedSpan(y, mapped(a), mapped(b), maps.texture.data(), t); },
        [&](int y, const Ends& a, const Ends& b, const RasterTarget& t) { DrawGouraudTexturedSpan(y, textured(a), textured(b), maps.texture.data(), t); },
        [&](int y, const Ends& a, const Ends& b, const RasterTarget& t) { DrawDoubleTextureSpan(y, pair(a), pair(b), maps.environment.data(), maps.texture.data(), t); },
        [&](int y, const Ends& a, const Ends& b, const RasterTarget& t) { DrawBumpSpan(y, pair(a), pair(b), maps.environment.data(), maps.bumps.data(), t); },
        [&](int y, const Ends& a, const Ends& b, const RasterTarget& t) { DrawBumpTextureSpan(y, pair(a), pair(b), maps.environment.data(), maps.bumps.data(), maps.texture.data(), t); },
    };
    for (size_t k = 0; k < std::size(families); ++k) {
        const auto& f = families[k];
        Canvas pictures[2] = {Canvas(integerFar), Canvas(integerFar)};
        for (int lanes = 0; lanes < 2; ++lanes) {
            fourLaneSpans = lanes == 1;
            RasterTarget t = band;
            t.frame = pictures[lanes].frame.data();
            t.depth = pictures[lanes].depth.data();
            for (size_t i = 0; i + 2 < list.size(); i += 3)
                f.draw(list[i], list[i + 1], list[i + 2], t);
            t.ymin = 0;
            t.ymax = H;
            for (int y = 0; y < H; ++y)
                spans[k](y, ends[size_t(2 * y)], ends[size_t(2 * y + 1)], t);
        }
        fourLaneSpans = true;
        EXPECT_EQ(firstDifference(pictures[0], pictures[1]), "") << f.name << ": four lanes differ from the walk";
    }
}

// Shadow spans sixteen pixels at a time against a plain per-pixel reference,
// over a mask that already holds some pixels.
TEST(Strips, WideShadowSpansDarkenEachUnmaskedPixelOnce)
{
    std::mt19937 random(9);
    std::vector<uint32_t> frame(W * H), expected;
    std::vector<uint8_t> mask(W * H), expectedMask;
    for (int i = 0; i < W * H; ++i) {
        frame[size_t(i)] = random();
        mask[size_t(i)] = random() % 3 == 0 ? uint8_t(random() % 4) : 0;
    }
    expected = frame;
    expectedMask = mask;
    const ShadowTarget target{frame.data(), mask.data(), W, H};
    for (int i = 0; i < 200; ++i) {
        const int x1 = int(random() % 60) - 10, x2 = int(random() % 60) - 10, y = int(random() % (H + 4)) - 2;
        DrawShadowSpan(x1, x2, y, target);
        if (y <= 0 || y >= H)
            continue;
        for (int x = std::max(std::min(x1, x2), 0); x < std::min(std::max(x1, x2), W); ++x) {
            const size_t at = size_t(y * W + x);
            if (expectedMask[at])
                continue;
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const int b = int(expected[at] >> shift & 0xFF) - int(0xFFAFAFAFu >> shift & 0xFF);
                out |= uint32_t(b > 0 ? b : 0) << shift;
            }
            expected[at] = out;
            expectedMask[at] = 1;
        }
    }
    EXPECT_TRUE(frame == expected);
    EXPECT_TRUE(mask == expectedMask);
}

// ---- The strips of a frame

TEST(Strips, FrameStripsCoverTheRowsAndKeepToTheRegions)
{
    const struct {
        int model, threads, height;
        bool blurred;
        int count;  // expected number of strips
    } cases[] = {
        {2, 1, 380, false, 8},      // one thread: four strips a half
        {15, 1, 380, false, 8},     // four in each of the quadrants' two row ranges
        {9, 1, 380, false, 8},      // eight over the whole area
        {2, 1, 10, false, 2},       // five rows a half: one strip each
        {2, 8, 380, false, 32},     // four strips per thread
        {9, 8, 380, false, 32},
        {16, 15, 980, false, 60},
        {2, 15, 10, false, 2},      // rows too few for more: at least four a strip
        {9, 200, 2060, false, 256}, // at most maxStrips
        {0, 200, 2060, false, 256},
        {2, 8, 380, true, 24},      // three per thread with the blur
        {9, 15, 980, true, 45},
        {1, 15, 980, true, 44},     // 22 a half
        {2, 1, 380, true, 8},       // one thread's blur is done before the strips
    };
    for (const auto& c : cases) {
        int rows[maxStrips + 1];
        const int count = frameStrips(c.model, c.threads, c.height, rows, c.blurred);
        EXPECT_EQ(count, c.count) << "model " << c.model << ", " << c.threads << " threads";
        ASSERT_GE(count, 1);
        EXPECT_EQ(rows[0], 0);
        EXPECT_EQ(rows[count], c.height);
        bool crossesMiddle = false;
        for (int k = 0; k < count; ++k) {
            EXPECT_LT(rows[k], rows[k + 1]) << "model " << c.model << " strip " << k;
            crossesMiddle = crossesMiddle || (rows[k] < c.height / 2 && rows[k + 1] > c.height / 2);
        }
        if (regionLayoutOf(c.model) != RegionLayout::WindowThread) {
            EXPECT_FALSE(crossesMiddle) << "model " << c.model << ": a strip crosses the halves' edge";
        }
    }
}

// Whole frames of the welded teapot, every model, on several thread counts,
// blur off and (three frames) on: the same pixels as one thread.
class StripFrames : public ::testing::Test {
protected:
    void TearDown() override
    {
        setRenderThreadCount(0);
        releaseStore();
        mesh = Mesh{};
        releaseScreen();
        resetProgramState();
    }
};

// The program as it starts, drawing `model` on `threads` threads.
void startDrawing(int model, int threads)
{
    setRenderThreadCount(threads);
    resetButtons();
    buttonTable[btnDrawModel].state = uint8_t(model);
    rotation = RotationState{};
    meshEditDrag = MeshEditDrag{};
    initView();
}

// Model's frames on `threads` threads with the object load() makes: one, or
// with the blur `blurFrames` of them over a patterned previous frame.
std::vector<uint32_t> renderFrames(int model, int threads, bool blur, int blurFrames,
                                   const std::function<void()>& load)
{
    startDrawing(model, threads);
    load();
    const size_t pixels = size_t(screen.renderWidth) * screen.renderHeight;
    // A patterned previous frame, so the blur has something to spread.
    for (size_t i = 0; i < pixels; ++i)
        screen.frameBuffer[i] = uint32_t(i * 2654435761u);
    buttonTable[btnMotionBlur].state = blur ? 0 : 1;
    for (int frame = 0; frame < (blur ? blurFrames : 1); ++frame) {
        rotation.angleY = 40 + 9 * frame;
        rotation.angleX = 20;
        renderFrame(frameSettings());
    }
    return std::vector<uint32_t>(screen.frameBuffer, screen.frameBuffer + pixels);
}

std::vector<uint32_t> renderTeapot(int model, int threads, bool blur)
{
    return renderFrames(model, threads, blur, 3, [] {
        buttonTable[btnBezier].state = uint8_t(TeaSetPiece::pot);
        view.spotPosition = Vec3{-500.0f, -500.0f, -900.0f};
        buildTeaSet(TeaSetPiece::pot, 0.0009f);
    });
}

TEST_F(StripFrames, EveryThreadCountDrawsTheOneThreadPicture)
{
    ASSERT_TRUE(initScreen(1000, 700));  // render area 600 x 600
    resetLights();
    buildLightsAndMaps();
    for (int model = 0; model < shadingModelCount; ++model)
        for (bool blur : {false, true}) {
            if (blur && model != 0 && model != 2 && model != 13 && model != 17)
                continue;
            const std::vector<uint32_t> one = renderTeapot(model, 1, blur);
            for (int threads : {3, 15}) {
                const std::vector<uint32_t> many = renderTeapot(model, threads, blur);
                size_t first = 0;
                while (first < one.size() && one[first] == many[first])
                    ++first;
                EXPECT_EQ(first, one.size()) << "model " << model << (blur ? " with blur" : "") << " on " << threads
                                             << " threads differs at pixel (" << first % 600 << ", " << first / 600
                                             << ")";
            }
        }
}

// A frame presented by its strips shows in the window as drawn, floor and
// shadows of model 0 included, on one thread and on several.
TEST_F(StripFrames, PresentedFramesReachTheWindowWhole)
{
    const int display[2] = {1000, 700};
    ASSERT_TRUE(initScreen(display[0], display[1]));  // render area 600 x 600
    platform::createClientSurface(display[0], display[1]);
    resetLights();
    buildLightsAndMaps();
    for (int model : {0, 2, 17})
        for (int threads : {1, 4}) {
            startDrawing(model, threads);
            buttonTable[btnBezier].state = uint8_t(TeaSetPiece::pot);
            buildTeaSet(TeaSetPiece::pot, 0.0009f);
            rotation.angleY = 40;
            rotation.angleX = 20;
            renderFrame(frameSettings(), true);
            presentRenderArea();
            const int w = screen.renderWidth, h = screen.renderHeight;
            size_t lit = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t drawn = screen.frameBuffer[size_t(y) * w + x];
                    lit += drawn != 0;
                    ASSERT_EQ(platform::clientPixels()[size_t(screen.renderTop + y) * display[0] + x], drawn)
                        << "model " << model << " on " << threads << " threads: window pixel (" << x << ", " << y << ")";
                }
            EXPECT_GT(lit, size_t(w) * size_t(h) / 10) << "model " << model;
        }
}

// The same faces on vertices numbered past 65535 draw the same picture: the
// welded teapot once as it is, once behind 70000 copies of its first vertex
// (which leave its bounds, and so its normalisation, as they are), on one
// thread and on several. Every model but the nodes, which also draw the
// copies.
TEST_F(StripFrames, FacesOnVerticesPastSixteenBitsDrawTheSamePicture)
{
    ASSERT_TRUE(initScreen(1000, 700));  // render area 600 x 600
    resetLights();
    buildLightsAndMaps();
    buildTeaSet(TeaSetPiece::pot, 0.0009f);
    const std::vector<Vec3> vertices(mesh.vertices, mesh.vertices + mesh.vertexCount);
    const std::vector<Face> faces(mesh.faces, mesh.faces + mesh.faceCount);
    constexpr uint32_t padding = 70000;
    std::vector<Vec3> paddedVertices(padding, vertices[0]);
    paddedVertices.insert(paddedVertices.end(), vertices.begin(), vertices.end());
    std::vector<Face> paddedFaces = faces;
    for (Face& f : paddedFaces)
        f = Face{f.a + padding, f.b + padding, f.c + padding};
    const auto render = [&](const std::vector<Vec3>& v, const std::vector<Face>& f, int model, int threads) {
        startDrawing(model, threads);
        buttonTable[btnMotionBlur].state = 1;
        rotation.angleY = 40;
        rotation.angleX = 20;
        support::loadMesh(v, f);
        refreshDerived();
        renderFrame(frameSettings());
        return std::vector<uint32_t>(screen.frameBuffer, screen.frameBuffer + size_t(600) * 600);
    };
    for (int model = 0; model < shadingModelCount; ++model) {
        if (model == int(ShadingModel::Nodes))
            continue;
        const std::vector<uint32_t> want = render(vertices, faces, model, 1);
        for (int threads : {1, 4}) {
            const std::vector<uint32_t> got = render(paddedVertices, paddedFaces, model, threads);
            size_t first = 0;
            while (first < want.size() && want[first] == got[first])
                ++first;
            EXPECT_EQ(first, want.size()) << "model " << model << " on " << threads << " threads differs at pixel ("
                                          << first % 600 << ", " << first / 600 << ")";
        }
    }
}

// A mesh large enough that the strips read their elements from per-strip
// lists instead of walking every element: 25280 small faces of a sphere, then
// 5000 faces across the whole sphere (each crosses most strips, more than the
// lists hold room for, so their chunks are walked), in a model of each kind, blur
// off and on, on 4 and 15 threads against one thread, which always walks.
TEST_F(StripFrames, ListedStripsDrawTheOneThreadPicture)
{
    ASSERT_TRUE(initScreen(720, 420));  // render area 320 x 320
    resetLights();
    buildLightsAndMaps();
    constexpr int rings = 80, segments = 160;
    constexpr double pi = 3.14159265358979323846;
    std::vector<Vec3> vertices;
    for (int r = 0; r < rings; ++r)
        for (int k = 0; k < segments; ++k) {
            const double polar = pi * (r + 0.5) / rings, azimuth = 2 * pi * k / segments;
            vertices.push_back(Vec3{float(std::sin(polar) * std::cos(azimuth)),
                                    float(std::sin(polar) * std::sin(azimuth)), float(std::cos(polar))});
        }
    const auto at = [](int r, int k) { return uint32_t(r * segments + k % segments); };
    std::vector<Face> faces;
    for (int r = 0; r + 1 < rings; ++r)
        for (int k = 0; k < segments; ++k) {
            faces.push_back(Face{at(r, k), at(r + 1, k), at(r + 1, k + 1)});
            faces.push_back(Face{at(r, k), at(r + 1, k + 1), at(r, k + 1)});
        }
    for (int k = 0; k < 5000; ++k)
        faces.push_back(Face{at(0, k), at(rings - 1, k + 50), at(rings / 2, k + 110)});
    ASSERT_GT(faces.size(), 30000u);
    const auto render = [&](int model, int threads, bool blur) {
        return renderFrames(model, threads, blur, 2, [&] {
            support::loadMesh(vertices, faces);
            refreshDerived();
        });
    };
    // One model of each element kind, region layout and depth, and the shadows.
    for (int model : {0, 1, 9, 10, 13, 14, 16})
        for (bool blur : {false, true}) {
            if (blur && model != 0 && model != 16)
                continue;
            const std::vector<uint32_t> one = render(model, 1, blur);
            for (int threads : {4, 15}) {
                const std::vector<uint32_t> many = render(model, threads, blur);
                size_t first = 0;
                while (first < one.size() && one[first] == many[first])
                    ++first;
                EXPECT_EQ(first, one.size()) << "model " << model << (blur ? " with blur" : "") << " on " << threads
                                             << " threads differs at pixel (" << first % 320 << ", " << first / 320
                                             << ")";
            }
        }
}

// ---- Motion blur beside the strips

// A pending blur with strips that draw over the blurred pixels of their rows:
// each strip must see its rows blurred and no strip's pixels may reach the blur,
// so the result is the blur then every strip, one after another.
TEST(Strips, StripsDrawOverTheFinishedBlur)
{
    const struct {
        const char* name;
        int display[2];
    } sizes[] = {{"640 x 480", {640, 480}}, {"width 2 mod 4", {438 + 400, 131 + 100}}, {"smallest", {402, 102}}};
    for (const auto& size : sizes)
        for (int threads : {2, 5, 15}) {
            ASSERT_TRUE(initScreen(size.display[0], size.display[1]));
            const int w = screen.renderWidth, h = screen.renderHeight;
            std::mt19937 random(7);
            // Noise with plateaus, black areas of every length after bright pixels
            // (the walk may pass over them once their values die out), and faint
            // lines on black that fade to nothing.
            std::vector<uint32_t> before(size_t(w) * h);
            for (size_t i = 0; i < before.size(); ++i) {
                const int x = int(i % size_t(w)), y = int(i / size_t(w));
                const bool black = (x / 37 + y / 11) % 3 == 0 || (y / 5) % 4 == 1;
                const bool faint = y > h / 2 && y % 9 == 4;
                before[i] = y > h / 2 ? (faint ? 0x01010101u * (1 + random() % 2) : 0u)
                                      : (black ? 0u : (random() % 4 ? uint32_t(random()) : 0xFAFAFAFAu));
            }
            // The strips' drawing: every pixel replaced by a function of its blurred value.
            const auto mark = [](uint32_t p) { return (p ^ 0x5A5A5A5Au) + 0x01020304u; };
            std::vector<uint32_t> expected = before;
            motionBlurPass(expected.data(), w, h);
            for (uint32_t& p : expected)
                p = mark(p);

            setRenderThreadCount(threads);
            std::copy(before.begin(), before.end(), screen.frameBuffer);
            PendingFrameWork work = prepareFrameAndDepth(true, 0x13880000);
            int rows[maxStrips + 1];
            const int strips = wholeAreaStrips(threads, h, rows);
            // Bottom row first: a strip let in early would spoil rows the blur still reads.
            runRowStrips(work, strips, rows, [](int s, void* context) {
                const int* r = static_cast<const int*>(context);
                for (size_t i = size_t(r[s + 1]) * screen.renderWidth; i-- > size_t(r[s]) * screen.renderWidth;)
                    screen.frameBuffer[i] = (screen.frameBuffer[i] ^ 0x5A5A5A5Au) + 0x01020304u;
            }, rows);
            size_t first = 0;
            while (first < expected.size() && expected[first] == screen.frameBuffer[first])
                ++first;
            EXPECT_EQ(first, expected.size()) << size.name << ", " << threads << " threads: pixel (" << first % size_t(w)
                                              << ", " << first / size_t(w) << ") differs";
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(uint32_t(screen.zBuffer[i]), 0x13880000u) << size.name << ": depth " << i << " not filled";
        }
    setRenderThreadCount(0);
    releaseScreen();
}

// The pass on the pool guesses each strip's first rows and mends them once the
// strip above is done. Flat areas keep either of two rounded values as far down
// as they reach, so a wrong guess there carries through whole strips: bands of
// flat colour with a bright blob that turns the lower value into the upper one
// below it, a flat grey with one bright pixel, noise; strips of one row, of a
// few rows and of many; widths 2 past a multiple of 4; and passes one after
// another on the same strips, where each guesses from the pass before it.
// The previous frame is read only where its rows are not 0: black areas with
// dots and with pixels only at the rows' ends check the columns it leaves out.
TEST(Strips, GuessedAndMendedBlurIsThePlainPass)
{
    const auto bands = [](int w, int h, uint32_t seed) {
        std::mt19937 random(seed);
        std::vector<uint32_t> px(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int dx = x - w / 2, dy = y - h / 2;
                uint32_t& p = px[size_t(y) * w + x];
                p = (y / 5) % 2 ? 0xFFFFFFFFu : 0xFF0000FFu;
                if (dx * dx + dy * dy < (w * w) / 36)
                    p = uint32_t(random());
            }
        return px;
    };
    const auto grey = [](int w, int h, uint32_t) {
        std::vector<uint32_t> px(size_t(w) * h, 0x80808080u);
        px[size_t(h / 3) * w + w / 2] = 0xFFFFFFFFu;
        return px;
    };
    const auto noise = [](int w, int h, uint32_t seed) {
        std::mt19937 random(seed);
        std::vector<uint32_t> px(size_t(w) * h);
        for (uint32_t& p : px)
            p = random() % 3 ? uint32_t(random()) : 0u;
        return px;
    };
    // Mostly black, read only where the rows are not: bright dots whose trails
    // run right and down into black columns, and pixels only at a row's end,
    // which the next row's first group takes as its left neighbours.
    const auto dots = [](int w, int h, uint32_t seed) {
        std::mt19937 random(seed);
        std::vector<uint32_t> px(size_t(w) * h, 0u);
        for (int k = 0; k < w * h / 150 + 1; ++k)
            px[random() % px.size()] = 0xFFFFFFFFu;
        return px;
    };
    const auto rowEnds = [](int w, int h, uint32_t seed) {
        std::vector<uint32_t> px(size_t(w) * h, 0u);
        for (int y = int(seed % 3); y < h; y += 3)
            px[size_t(y) * w + size_t(w - 1 - y % 4)] = 0xF0F0F0F0u;
        return px;
    };
    // White blocks on black: the trail right of a block fades over three groups.
    const auto blocks = [](int w, int h, uint32_t seed) {
        std::mt19937 random(seed);
        std::vector<uint32_t> px(size_t(w) * h, 0u);
        for (int k = 0; k < 6; ++k) {
            const int x0 = int(random() % unsigned(w)), y0 = int(random() % unsigned(h));
            const int x1 = std::min(w, x0 + 3 + int(random() % 20)), y1 = std::min(h, y0 + 2 + int(random() % 9));
            for (int y = y0; y < y1; ++y)
                std::fill(px.begin() + y * w + x0, px.begin() + y * w + x1, 0xFFFFFFFFu);
        }
        return px;
    };
    // Flat grey with a few bright and black pixels: below and right of a bright
    // one the upper of the two rounded values spreads along the rows, where the
    // row above may have kept the lower one.
    const auto specks = [](int w, int h, uint32_t seed) {
        std::mt19937 random(seed);
        std::vector<uint32_t> px(size_t(w) * h, 0x60606060u);
        for (int k = 0; k < w * h / 200 + 2; ++k)
            px[random() % px.size()] = random() % 2 ? 0xFFFFFFFFu : 0u;
        return px;
    };
    const std::function<std::vector<uint32_t>(int, int, uint32_t)> images[] = {bands, grey,   noise, dots,
                                                                               rowEnds, blocks, specks};
    const struct {
        int w, h;
    } sizes[] = {{38, 40}, {64, 64}, {202, 120}, {6, 30}, {262, 48}, {263, 47}};
    for (int threads : {2, 8}) {
        setRenderThreadCount(threads);
        for (const auto& size : sizes)
            for (int strips : {0, 3, size.h / 3, size.h}) {
                // Each image after the one before on the same strips, then again.
                for (int round = 0; round < 2; ++round)
                    for (size_t k = 0; k < std::size(images); ++k) {
                        const std::vector<uint32_t> before = images[k](size.w, size.h, uint32_t(round * 10 + k));
                        std::vector<uint32_t> expected = before, actual = before;
                        motionBlurPass(expected.data(), size.w, size.h);
                        motionBlurPassParallel(actual.data(), size.w, size.h, strips);
                        size_t first = 0;
                        while (first < expected.size() && expected[first] == actual[first])
                            ++first;
                        ASSERT_EQ(first, expected.size())
                            << size.w << " x " << size.h << ", " << strips << " strips, image " << k << ", round " << round
                            << ", " << threads << " threads: pixel (" << first % size_t(size.w) << ", "
                            << first / size_t(size.w) << ") differs";
                    }
            }
    }
    setRenderThreadCount(0);
}

// The frame's pending work done by row strips on `threads` threads, each strip
// then drawing the picture's lit pixels in its rows.
void drawPictureInStrips(PendingFrameWork& work, int threads, const std::vector<uint32_t>& picture)
{
    int rows[maxStrips + 1];
    const int strips = wholeAreaStrips(threads, screen.renderHeight, rows);
    struct Drawing {
        const int* rows;
        const uint32_t* picture;
    } drawing{rows, picture.data()};
    runRowStrips(work, strips, rows, [](int s, void* context) {
        const Drawing& d = *static_cast<const Drawing*>(context);
        for (size_t i = size_t(d.rows[s]) * screen.renderWidth; i < size_t(d.rows[s + 1]) * screen.renderWidth; ++i)
            if (d.picture[i])
                screen.frameBuffer[i] = d.picture[i];
    }, &drawing);
}

// The screen and window of a display for blurred frames on `threads` threads,
// the frame all 0.
bool startBlurredFrames(const int display[2], int threads)
{
    if (!initScreen(display[0], display[1]))
        return false;
    platform::createClientSurface(display[0], display[1]);
    setRenderThreadCount(threads);
    std::fill_n(screen.frameBuffer, size_t(screen.renderWidth) * size_t(screen.renderHeight), 0u);
    return true;
}

// The first of n pixels where a and b differ, or n.
size_t firstDifference(const uint32_t* a, const uint32_t* b, size_t n)
{
    size_t first = 0;
    while (first < n && a[first] == b[first])
        ++first;
    return first;
}

// Blurred frames one after another, each presented by its strips: a pass
// reads the frame before only where it held anything, and writes into the
// buffer of the frame two before, which it clears only where that frame held
// anything. Faint dots there fade to 0 in the frame between, so no pass
// computes those columns again: they must be cleared all the same. Frame by
// frame the pixels of the plain pass and drawing, on two and fifteen threads;
// once with the drawing's reach unknown, once told (the box around what each
// frame draws), when only that box and what the blur left are looked through
// for the next pass.
TEST(Strips, BlurredFramesClearWhatTheFrameTwoBeforeLeft)
{
    const int display[2] = {438 + 400, 131 + 100};
    for (const bool told : {false, true})
    for (int threads : {2, 15}) {
        ASSERT_TRUE(startBlurredFrames(display, threads));
        const int w = screen.renderWidth, h = screen.renderHeight;
        const size_t pixels = size_t(w) * size_t(h);
        std::mt19937 random{uint32_t(threads)};
        std::vector<uint32_t> expected(pixels, 0u);
        for (int frame = 0; frame < 6; ++frame) {
            // What the strips draw: a bright block that moves, and faint dots
            // in every other frame, alone in their rows' stretches.
            std::vector<uint32_t> picture(pixels, 0u);
            for (int y = 20 + 9 * frame; y < 60 + 9 * frame && y < h; ++y)
                for (int x = 100 + 30 * frame; x < 180 + 30 * frame && x < w; ++x)
                    picture[size_t(y) * w + x] = 0xFFF0E0D0u;
            if (frame % 2 == 0)
                for (int k = 0; k < 40; ++k)
                    picture[size_t(100 + random() % unsigned(h - 110)) * w + 400 + random() % unsigned(w - 400)] =
                        0x01020101u;
            motionBlurPass(expected.data(), w, h);
            for (size_t i = 0; i < pixels; ++i)
                if (picture[i])
                    expected[i] = picture[i];

            PendingFrameWork work = prepareFrameAndDepth(true, 0x13880000);
            presentRowsWithStrips(work);
            if (told) {
                blur::DrawnArea& area = work.drawn;
                area = blur::DrawnArea{true, w, 0, h, 0};
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (picture[size_t(y) * w + x]) {
                            area.x0 = std::min(area.x0, x);
                            area.x1 = std::max(area.x1, x + 1);
                            area.y0 = std::min(area.y0, y);
                            area.y1 = std::max(area.y1, y + 1);
                        }
            }
            drawPictureInStrips(work, threads, picture);
            const size_t first = firstDifference(expected.data(), screen.frameBuffer, pixels);
            ASSERT_EQ(first, pixels) << (told ? "told, " : "") << threads << " threads, frame " << frame
                                     << ": pixel (" << first % size_t(w)
                                     << ", " << first / size_t(w) << ") differs";
        }
    }
    setRenderThreadCount(0);
    releaseScreen();
}

// Small sprites drawn at random over blurred frames, the strips told the box
// around each frame's sprites: their trails outside it and the rows the strips
// mend must all be read by the next pass. Frame by frame the plain pass's
// pixels, and the same in the window, which is given only the columns either
// frame lights, except after something else has drawn into it.
TEST(Strips, BlurredTrailsOutsideTheDrawnBoxAreKept)
{
    const int display[2] = {438 + 400, 134 + 100};
    for (int threads : {2, 3, 7, 15}) {
        ASSERT_TRUE(startBlurredFrames(display, threads));
        const int w = screen.renderWidth, h = screen.renderHeight;
        const size_t pixels = size_t(w) * size_t(h);
        std::mt19937 random{uint32_t(threads)};
        std::vector<uint32_t> expected(pixels, 0u);
        for (int frame = 0; frame < 16; ++frame) {
            std::vector<uint32_t> picture(pixels, 0u);
            PendingFrameWork work = prepareFrameAndDepth(true, 0x13880000);
            presentRowsWithStrips(work);
            work.drawn = blur::DrawnArea{true, w, 0, h, 0};
            const auto sprite = [&](int x0, int y0, int sw, int sh, uint32_t colour) {
                for (int y = std::max(y0, 0); y < std::min(y0 + sh, h); ++y)
                    for (int x = std::max(x0, 0); x < std::min(x0 + sw, w); ++x)
                        picture[size_t(y) * w + x] = colour;
                blur::DrawnArea& a = work.drawn;
                a.x0 = std::min(a.x0, std::max(x0, 0));
                a.x1 = std::max(a.x1, std::min(x0 + sw, w));
                a.y0 = std::min(a.y0, std::max(y0, 0));
                a.y1 = std::max(a.y1, std::min(y0 + sh, h));
            };
            for (int k = int(random() % 3); k >= 0; --k)
                sprite(int(random() % unsigned(w)), int(random() % unsigned(h)), 1 + int(random() % 60),
                       1 + int(random() % 30), random() % 2 ? 0xFFFFFFFFu : uint32_t(random()));
            motionBlurPass(expected.data(), w, h);
            for (size_t i = 0; i < pixels; ++i)
                if (picture[i])
                    expected[i] = picture[i];
            drawPictureInStrips(work, threads, picture);
            const size_t first = firstDifference(expected.data(), screen.frameBuffer, pixels);
            ASSERT_EQ(first, pixels) << threads << " threads, frame " << frame << ": pixel (" << first % size_t(w)
                                     << ", " << first / size_t(w) << ") differs";
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(platform::clientPixels()[size_t(screen.renderTop + y) * size_t(display[0]) + size_t(x)],
                              screen.frameBuffer[size_t(y) * w + x])
                        << threads << " threads, frame " << frame << ": window pixel (" << x << ", " << y << ")";
            if (frame % 5 == 4)
                platform::fillClientRect(0, screen.renderTop, w, h, 0x00123456u);  // a message box, say
        }
    }
    setRenderThreadCount(0);
    releaseScreen();
}

// Every wait of the pass sleeps at once: each strip sleeps until the strip above
// wakes it with its word, on more threads than processors too.
TEST(Strips, BlurWithStripsThatSleepIsThePlainPass)
{
    setSpinLimit(std::chrono::nanoseconds(0));
    constexpr int w = 202, h = 120;
    std::mt19937 random(3);
    std::vector<uint32_t> before(size_t(w) * h);
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = (i / w / 7) % 2 ? 0x80808080u : (random() % 3 ? uint32_t(random()) : 0u);
    std::vector<uint32_t> expected = before;
    motionBlurPass(expected.data(), w, h);
    for (int threads : {2, 8, 40})
        for (int strips : {0, 7, h}) {
            setRenderThreadCount(threads);
            // Twice on the same strips: the second pass guesses from the first.
            for (int round = 0; round < 2; ++round) {
                std::vector<uint32_t> actual = before;
                motionBlurPassParallel(actual.data(), w, h, strips);
                size_t first = 0;
                while (first < expected.size() && expected[first] == actual[first])
                    ++first;
                ASSERT_EQ(first, expected.size()) << threads << " threads, " << strips << " strips, round " << round
                                                  << ": pixel (" << first % w << ", " << first / w << ") differs";
            }
        }
    setSpinLimit(std::chrono::nanoseconds(-1));
    setRenderThreadCount(0);
}

// What a pass knows of a row, the columns it holds anything in, comes from a
// scan in stretches of 64, 16 and 1 from each end: rows of 0 with lit pixels
// at and around those stretches' edges, and in one byte only, found as a plain
// walk over the range finds them, over the whole row and over ranges from and
// to multiples of 4.
TEST(Strips, NonZeroColumnsAreTheFirstAndLastLitPixels)
{
    for (size_t w : {1u, 4u, 17u, 63u, 64u, 65u, 130u, 262u}) {
        std::vector<size_t> spots = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, w / 2, w - 2, w - 1};
        spots.erase(std::remove_if(spots.begin(), spots.end(), [w](size_t x) { return x >= w; }), spots.end());
        for (size_t p : spots)
            for (size_t q : spots)
                for (size_t a = 0; a < w; a += 60)
                    for (size_t b : {w, w / 4 * 4, (w + 3) / 8 * 4}) {
                        if (b < a)
                            continue;
                        std::vector<uint32_t> row(w, 0u);
                        row[p] = 0x00010000u;
                        row[q] |= 0x80000000u;
                        int32_t lo = -1, hi = -1;
                        for (size_t x = a; x < b; ++x)
                            if (row[x] != 0) {
                                lo = lo < 0 ? int32_t(x) : lo;
                                hi = int32_t(x) + 1;
                            }
                        const blur::RowExtent e = blur::nonZeroColumns(row.data(), a, b);
                        if (lo < 0)
                            EXPECT_GE(e.lo, e.hi) << w << " wide, lit at " << p << " and " << q << ", columns " << a
                                                  << " .. " << b;
                        else
                            EXPECT_TRUE(e.lo == lo && e.hi == hi)
                                << w << " wide, lit at " << p << " and " << q << ", columns " << a << " .. " << b
                                << ": " << e.lo << " .. " << e.hi << ", not " << lo << " .. " << hi;
                    }
    }
}

// ---- The frame's pending work

// Per row: how often the pending row work ran, and whether the row was cleared
// and filled when it did.
std::vector<std::atomic<int>> rowWorkRuns;
std::atomic<int> rowWorkTooEarly{0};

void countRowWork(int r0, int r1)
{
    for (int r = r0; r < r1; ++r) {
        rowWorkRuns[size_t(r)]++;
        const size_t at = size_t(r) * screen.renderWidth;
        if (screen.frameBuffer[at] != 0 || uint32_t(screen.zBuffer[at]) != 0x13880000u)
            rowWorkTooEarly++;
    }
}

// The record prepareFrameAndDepth returns holds the clear and the depth fill,
// on one thread as on several; the next strip pass does them and the
// row work left with them once in every row, the rows below the last strip
// too, before the strip draws; then the record is empty, and a second pass on
// it does nothing of the kind.
TEST(Strips, PendingFrameWorkIsDoneOnceByTheNextStripPass)
{
    ASSERT_TRUE(initScreen(640, 480));
    const int w = screen.renderWidth, h = screen.renderHeight;
    const size_t pixels = size_t(w) * h;
    const int rows[] = {0, 50, 51, 100, h - 70};  // four strips, 70 rows below them
    for (int threads : {1, 4}) {
        setRenderThreadCount(threads);
        std::fill_n(screen.frameBuffer, pixels, 0xAAAAAAAAu);
        std::fill_n(screen.zBuffer, pixels, 7);
        PendingFrameWork work = prepareFrameAndDepth(false, 0x13880000);
        EXPECT_EQ(screen.frameBuffer[pixels / 2], 0xAAAAAAAAu) << threads << " threads";
        EXPECT_TRUE(work.clear && work.fill) << threads << " threads";
        EXPECT_FALSE(work.blurs());
        rowWorkRuns = std::vector<std::atomic<int>>(size_t(h));
        rowWorkTooEarly = 0;
        work.rows = countRowWork;
        // Each strip marks its first pixel, after checking that its rows' work ran.
        runRowStrips(work, 4, rows, [](int s, void* context) {
            const int r0 = static_cast<const int*>(context)[s];
            screen.frameBuffer[size_t(r0) * screen.renderWidth] = rowWorkRuns[size_t(r0)] == 1 ? 0x00FF0000u : 1u;
        }, const_cast<int*>(rows));
        for (int y = 0; y < h; ++y) {
            const bool marked = y == 0 || y == 50 || y == 51 || y == 100;
            ASSERT_EQ(rowWorkRuns[size_t(y)].load(), 1) << threads << " threads, row " << y;
            for (int x = 0; x < w; ++x) {
                const size_t at = size_t(y) * w + x;
                ASSERT_EQ(screen.frameBuffer[at], marked && x == 0 ? 0x00FF0000u : 0u)
                    << threads << " threads, pixel (" << x << ", " << y << ")";
                ASSERT_EQ(uint32_t(screen.zBuffer[at]), 0x13880000u)
                    << threads << " threads, depth (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(rowWorkTooEarly.load(), 0) << threads << " threads: row work before the clear and fill";
        EXPECT_FALSE(work.clear || work.fill || work.rows || work.present || work.blurs());

        std::fill_n(screen.frameBuffer, pixels, 0xAAAAAAAAu);
        runRowStrips(work, 4, rows, [](int, void*) {}, nullptr);
        EXPECT_EQ(std::count(screen.frameBuffer, screen.frameBuffer + pixels, 0xAAAAAAAAu), ptrdiff_t(pixels))
            << threads << " threads: a consumed record cleared the frame again";
        EXPECT_EQ(rowWorkRuns[size_t(h / 2)].load(), 1) << threads << " threads";
    }
    // The blur on one thread is done at once, with the depth fill: its strips
    // would each wait for the one above.
    setRenderThreadCount(1);
    std::fill_n(screen.frameBuffer, pixels, 0x80808080u);
    std::fill_n(screen.zBuffer, pixels, 7);
    std::vector<uint32_t> blurred(screen.frameBuffer, screen.frameBuffer + pixels);
    motionBlurPass(blurred.data(), w, h);
    const PendingFrameWork work = prepareFrameAndDepth(true, 0x13880000);
    EXPECT_FALSE(work.blurs() || work.clear || work.fill);
    EXPECT_TRUE(std::equal(blurred.begin(), blurred.end(), screen.frameBuffer));
    EXPECT_EQ(std::count(screen.zBuffer, screen.zBuffer + pixels, int32_t(0x13880000)), ptrdiff_t(pixels));
    setRenderThreadCount(0);
    releaseScreen();
}

// ---- Presentation

TEST(Strips, PresentationCopyClipsToTheClientArea)
{
    constexpr int cw = 12, ch = 9, bw = 5, bh = 4;
    std::vector<uint32_t> picture(bw * bh);
    for (int i = 0; i < bw * bh; ++i)
        picture[size_t(i)] = uint32_t(i + 1);
    const struct {
        int x, y;
    } cases[] = {{0, 0}, {3, 2}, {-2, 1}, {9, -1}, {10, 7}, {-5, 0}, {12, 3}, {2, -4}, {4, 9}};
    for (const auto& c : cases) {
        platform::createClientSurface(cw, ch);
        const std::vector<uint32_t> before(platform::clientPixels(), platform::clientPixels() + cw * ch);
        platform::presentPixels(picture.data(), bw, bh, bw, c.x, c.y);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const int px = x - c.x, py = y - c.y;
                const bool covered = px >= 0 && px < bw && py >= 0 && py < bh;
                const uint32_t expected = covered ? uint32_t(py * bw + px + 1) : before[size_t(y * cw + x)];
                ASSERT_EQ(platform::clientPixels()[y * cw + x], expected)
                    << "picture at (" << c.x << ", " << c.y << "), client pixel (" << x << ", " << y << ")";
            }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Against the slow references of support/, bit for bit.

namespace {

using namespace support;

// The pass run in bands over the pool must give the pixels of the in-place group walk:
// frames where the bands' guesses come right early (flat areas) and late
// (noise), bands of one row and of many.
TEST(Strips, BlurBandsOnThePoolGiveTheGroupWalk)
{
    const struct {
        int w, h;
    } sizes[] = {{64, 48}, {8, 8}, {16, 9 * 2}, {400, 300}, {36, 200}};
    for (int threads : {2, 4, 7}) {
        setRenderThreadCount(threads);
        for (const auto& sz : sizes) {
            for (int pattern = 0; pattern < 4; ++pattern) {
                Rng rng(uint64_t(threads * 1000 + sz.w + sz.h * 7 + pattern));
                std::vector<uint32_t> mine(size_t(sz.w * sz.h));
                for (size_t i = 0; i < mine.size(); ++i) {
                    const int x = int(i % size_t(sz.w)), y = int(i / size_t(sz.w));
                    switch (pattern) {
                    case 0: mine[i] = rng.next(); break;
                    case 1: mine[i] = 0x80808080u; break;
                    case 2: mine[i] = (x / 9 + y / 5) % 2 ? 0xFFFFFFFFu : 0; break;
                    default: mine[i] = rng.range(0, 30) == 0 ? rng.next() : 0x00102030u; break;
                    }
                }
                std::vector<uint32_t> theirs = mine;
                motionBlurReference(mine, sz.w, sz.h);
                motionBlurPassParallel(theirs.data(), sz.w, sz.h);
                EXPECT_SAME_BUFFER(mine, theirs, sz.w, sz.h,
                                   sz.w << " x " << sz.h << " pattern " << pattern << ", " << threads << " threads");
                if (HasFailure()) {
                    setRenderThreadCount(0);
                    return;
                }
            }
        }
    }
    setRenderThreadCount(0);
}

}  // namespace
