// Offers the dispatch, frame and floor tests a fixture with the program's
// buffers for a 64 x 48 render area, random maps, and a mesh of its own arrays;
// and refDispatch, which draws the current model's primitives (line models,
// nodes, the per-pixel models over quadrants) through the slow references.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "maps/light_maps.h"
#include "maps/light_sources.h"
#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "panel/buttons.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "pipeline/workers.h"
#include "core/screen.h"
#include "shell/startup.h"
#include "compare.h"
#include "line_reference.h"
#include "pixel_walk.h"
#include "shadow_reference.h"

namespace support {

// Screen buffers of a 64 x 48 render area and a mesh of our own arrays.
class RenderAreaTest : public ::testing::Test {
protected:
    // Used as the row stride throughout the fixture, so they must match the area that initScreen
    // derives; SetUp asserts that they do.
    static constexpr int w = 64, h = 48;
    void SetUp() override
    {
        resetProgramState();
        normalizeLightDirections();
        normalizePixelLights();
        // The display is 400 wider and 100 higher than its render area, so 464 x 148 leaves 64 x
        // 48.
        ASSERT_TRUE(initScreen(464, 148));
        ASSERT_EQ(screen.renderWidth, w);
        ASSERT_EQ(screen.renderHeight, h);
        // The maps are shared by the whole process, so their contents are copied before the random
        // ones replace them. If an assertion above fails, these copies stay empty and TearDown,
        // which still runs, writes nothing back.
        savedLightMap.assign(lightMap, lightMap + mapCells);
        savedEnvironment.assign(environmentMap, environmentMap + mapCells);
        savedTexture.assign(textureImage, textureImage + mapCells);
        // The fixed seed gives every test the same maps. One sequence feeds all three in turn, so
        // changing the order of the draws changes all of them.
        Rng rng(77);
        for (int i = 0; i < mapCells; ++i) {
            lightMap[i] = rng.next();
            environmentMap[i] = rng.next();
            textureImage[i] = rng.next();
        }
    }
    void TearDown() override
    {
        std::copy(savedLightMap.begin(), savedLightMap.end(), lightMap);
        std::copy(savedEnvironment.begin(), savedEnvironment.end(), environmentMap);
        std::copy(savedTexture.begin(), savedTexture.end(), textureImage);
        // The mesh points into this fixture's vectors, which die with it, so the pointers are
        // dropped here.
        mesh = Mesh{};
        releaseScreen();
        resetProgramState();
        setRenderThreadCount(0);
    }

    // n vertices around the area (view positions already in pixels), unit normals,
    // texture coordinates, random faces and edges.
    void randomMesh(Rng& rng, int n, int faces, int edges)
    {
        // One zero element follows the n vertices; vertexCount leaves it out and no face or edge
        // refers to it.
        views.assign(size_t(n + 1), Vec3{0, 0, 0});
        normals.assign(size_t(n + 1), Vec3{0, 0, 0});
        tex.assign(size_t(n + 1), TexCoord{0, 0});
        for (int i = 0; i < n; ++i) {
            Vec3& v = views[size_t(i)];
            v = Vec3{rng.real(-12, w + 12), rng.real(-12, h + 12), rng.real(-200, 200)};
            // Rounding takes ties to the even number: 2.5 becomes 2 and 3.5 becomes 4.
            if (i % 11 == 3)
                v.x = float(rng.range(-5, w + 5)) + 0.5f;  // ties
            if (i % 13 == 4)
                v.z = rng.real(-90000, 90000);  // depth wrapping or saturating
            // Saturating to 16 bits turns 40000 into 32767. This comes last, so it overrides a tie
            // set above, as at i = 124.
            if (i % 17 == 5)
                v.x = 40000.0f;  // saturated x
            Vec3 m = randomNormal(rng);
            // refDispatch turns normals into map cells, which stay inside the map only for
            // components from -1 to 1.
            vec3Normalize(m);
            normals[size_t(i)] = m;
            tex[size_t(i)] = TexCoord{int16_t(rng.range(0, 600)), int16_t(rng.range(0, 600))};
        }
        // Corners are drawn independently, so a face may repeat a vertex and an edge may start and
        // end on the same one. n must be at least 1 when there are faces or edges.
        faceList.clear();
        for (int f = 0; f < faces; ++f)
            faceList.push_back(Face{uint16_t(rng.range(0, n - 1)), uint16_t(rng.range(0, n - 1)), uint16_t(rng.range(0, n - 1))});
        edgeList.clear();
        for (int e = 0; e < edges; ++e)
            edgeList.push_back(Edge{uint16_t(rng.range(0, n - 1)), uint16_t(rng.range(0, n - 1))});
        mesh = Mesh{};
        mesh.vertexCount = uint32_t(n);
        mesh.faceCount = uint32_t(faces);
        mesh.edgeCount = uint32_t(edges);
        // The mesh borrows these arrays: they must not be resized while it is in use, and another
        // call replaces them.
        mesh.viewVertices = views.data();
        mesh.rotatedNormals = normals.data();
        mesh.texCoords = tex.data();
        mesh.faces = faceList.data();
        mesh.edges = edgeList.data();
    }

    // The model's primitives drawn through the slow references into frame and depth.
    void refDispatch(int model, std::vector<uint32_t>& frame, std::vector<int32_t>& depth)
    {
        const Vec3* view = mesh.viewVertices;
        const Vec3* nrm = mesh.rotatedNormals;
        if (model >= 15) {
            // The canvas starts from the caller's pixels and depths, so drawing goes on top of
            // them, and the result is copied back at the end.
            PixelCanvas cv(w, h);
            cv.frame = frame;
            cv.depth = depth;
            const auto corner = [&](uint16_t i) {
                TriangleVertex c;
                c.x = saturate16(view[i].x);
                c.y = saturate16(view[i].y);
                // Triangles keep the unrounded depth, while the line models below saturate it to
                // 16 bits.
                c.floatDepth = view[i].z;
                c.normal = nrm[i];
                c.tex = mesh.texCoords[i];
                return c;
            };
            for (uint32_t f = 0; f < mesh.faceCount; ++f) {
                const Face& fc = mesh.faces[f];
                const TriangleVertex a = corner(fc.a), b = corner(fc.b), c = corner(fc.c);
                // A face is drawn in every region before the next face starts, which keeps the
                // mesh's drawing order within each region.
                for (const Region& r : quadrants(w, h)) {
                    if (model == 15)
                        refPhongTriangle(a, b, c, pixelLights, r, cv);
                    else if (model == 16)
                        refBilinearTriangle(a, b, c, lights[0].direction, textureImage, r, cv);
                    else
                        refGlassTriangle(a, b, c, pixelLights, r, cv);
                }
            }
            frame = cv.frame;
            depth = cv.depth;
            return;
        }
        if (model == 14) {
            for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
                const double x = std::nearbyint(double(view[i].x)), y = std::nearbyint(double(view[i].y));
                // The range is tested before the conversion to int. After rounding, -0.5 lands in
                // column 0 and 63.5 becomes 64, which is outside. Points neither read nor write
                // depth.
                if (x >= 0 && x < w && y >= 0 && y < h)
                    frame[size_t(int(y) * w + int(x))] = 0x00FFFFFF;
            }
            return;
        }
        for (uint32_t e = 0; e < mesh.edgeCount; ++e) {
            LineVertex end[2];
            const uint32_t idx[2] = {mesh.edges[e].a, mesh.edges[e].b};
            for (int k = 0; k < 2; ++k) {
                const Vec3& v = view[idx[k]];
                const Vec3& n = nrm[idx[k]];
                end[k].x = saturate16(v.x);
                end[k].y = saturate16(v.y);
                end[k].depth = saturate16(v.z);
                // A component from -1 to 1 maps to 0 to 510, within a row of 512 cells. A normal
                // facing straight along z gives column 255 and row 255, cell 130815.
                const int32_t column = int32_t(std::nearbyint(255.0f + 255.0f * n.x));
                const int32_t row = int32_t(std::nearbyint(255.0f + 255.0f * n.y));
                if (model == 9) {
                    const uint32_t cell = lightMap[row * 512 + column];
                    // Channel 0 is the lowest byte: a cell of 0x00112233 gives 0x33, 0x22, 0x11.
                    for (int c = 0; c < 3; ++c)
                        end[k].colour[c] = uint16_t((cell >> (8 * c)) & 0xFF);
                } else if (model == 11) {
                    end[k].u = int16_t(column);
                    end[k].v = int16_t(row);
                } else if (model == 12) {
                    end[k].u = mesh.texCoords[idx[k]].u;
                    end[k].v = mesh.texCoords[idx[k]].v;
                }
            }
            // The edge's second vertex is passed first. A model below 14 without a branch here
            // draws nothing.
            if (model == 9)
                refShadedLine(end[1], end[0], w, h, frame, depth);
            else if (model == 11)
                refTexturedLine(end[1], end[0], environmentMap, w, h, frame, depth);
            else if (model == 12)
                refTexturedLine(end[1], end[0], textureImage, w, h, frame, depth);
            else if (model == 13) {
                // A plain line is dropped whole when either end lies outside, not clipped, and it
                // ignores depth.
                const auto in = [](const LineVertex& p) { return p.x >= 0 && p.x < w && p.y >= 0 && p.y < h; };
                if (in(end[0]) && in(end[1]))
                    refDrawLine(frame, w, end[0].x, end[0].y, end[1].x, end[1].y, 0x0000FF00);
            }
        }
    }

    // Copies of the program's buffers, laid out like refDispatch's vectors so the two can be
    // compared. They must be taken before TearDown releases the screen.
    std::vector<uint32_t> screenFrame() const { return std::vector<uint32_t>(screen.frameBuffer, screen.frameBuffer + w * h); }
    std::vector<int32_t> screenDepth() const { return std::vector<int32_t>(screen.zBuffer, screen.zBuffer + w * h); }

    std::vector<Vec3> views, normals;
    std::vector<TexCoord> tex;
    std::vector<Face> faceList;
    std::vector<Edge> edgeList;
    std::vector<uint32_t> savedLightMap, savedEnvironment, savedTexture;
};

}  // namespace support
