// Model 15: the per-pixel traversal's shared pieces (window, region rejection,
// span clip, broadcast lights) and the Phong pixel: the interpolated normal made
// unit length, three pixel lights, each term clamped to 255 and the channels
// raised to the largest term. Four pixels go through the lighting at once, one
// per lane; the scalar loop beside it is the reference the tests compare with.
#include "raster/internal/phong.h"

#include <algorithm>
#include "core/bit_cast.h"
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/vector.h"

namespace per_pixel {

bool regionRejects(const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c, const RasterTarget& t)
{
    const auto inRows = [&t](int y) { return t.ymin < y && y <= t.ymax; };
    const auto inColumns = [&t](int x) { return t.xmin < x && x <= t.xmax; };
    return !(inRows(a.y) || inRows(b.y) || inRows(c.y) || inColumns(a.x) || inColumns(b.x) || inColumns(c.x));
}

}  // namespace per_pixel

PixelLightSet broadcastLights(const PixelLight* lights)
{
    PixelLightSet set;
    for (int k = 0; k < 3; ++k) {
        const PixelLight& l = lights[k];
        per_pixel::LightLanes& d = set.light[k];
        d.direction[0] = per_pixel::splat(l.direction.x);
        d.direction[1] = per_pixel::splat(l.direction.y);
        d.direction[2] = per_pixel::splat(l.direction.z);
        const Vec4* fields[3] = {&l.diffuse, &l.specular, &l.ambient};
        per_pixel::Lanes* lanes[3] = {d.diffuse, d.specular, d.ambient};
        for (int f = 0; f < 3; ++f) {
            lanes[f][0] = per_pixel::splat(fields[f]->x);
            lanes[f][1] = per_pixel::splat(fields[f]->y);
            lanes[f][2] = per_pixel::splat(fields[f]->z);
        }
    }
    return set;
}


namespace {

using namespace per_pixel;

// Writes colour and depth where nearer is set, for the first `lanes` pixels of
// the quad (the pixels after a span's end may be another region's).
inline void storeNearer(uint32_t* frame, int32_t* depth, const Quad& q, Mask nearer, Lanes stored, Words colour,
                        int lanes)
{
    const Lanes depths = nearer ? q.depth : stored;
    if (lanes == 4) {
        Words pixels;
        std::memcpy(&pixels, frame, sizeof pixels);
        pixels = nearer ? colour : pixels;
        std::memcpy(frame, &pixels, sizeof pixels);
        std::memcpy(depth, &depths, sizeof depths);
        return;
    }
    for (int k = 0; k < lanes; ++k)
        if (nearer[k]) {
            frame[k] = colour[k];
            depth[k] = bit_cast<int32_t>(float(depths[k]));
        }
}

// The first `lanes` (0 to 4) stored depths from depth on, minus infinity in the
// lanes past them; built in registers, as a vector load of lanes written one by
// one would wait for them.
inline Lanes storedDepths(const int32_t* depth, int lanes)
{
    const float none = -std::numeric_limits<float>::infinity();
    const auto at = [&](int j) { return j < lanes ? bit_cast<float>(depth[j]) : none; };
    return Lanes{at(0), at(1), at(2), at(3)};
}

// count pixels from frame/depth on, values v at the first and step per pixel.
void phongRun(uint32_t* frame, int32_t* depth, int count, Lanes v, Lanes step, const LightSet& set)
{
    int i = 0;
    // Eight pixels at a time: two quads share the lighting's long latency.
    for (; i + 8 <= count; i += 8) {
        Quad q[2];
        q[0] = walkQuad(v, step);
        q[1] = walkQuad(v, step);
        Lanes stored[2];
        std::memcpy(stored, depth + i, sizeof stored);
        // Strictly nearer; a stored NaN is never replaced.
        const Mask nearer[2] = {q[0].depth < stored[0], q[1].depth < stored[1]};
        if (!anyLane(nearer[0] | nearer[1]))
            continue;
        Words colour[2];
        lightQuads<false, 2>(q, set, colour);
        storeNearer(frame + i, depth + i, q[0], nearer[0], stored[0], colour[0], 4);
        storeNearer(frame + i + 4, depth + i + 4, q[1], nearer[1], stored[1], colour[1], 4);
    }
    // The last one to seven pixels: lanes past the span compare with minus
    // infinity, so they never pass and are never stored.
    const int rest = count - i;
    if (rest <= 0)
        return;
    const int lanes[2] = {rest < 4 ? rest : 4, rest < 4 ? 0 : rest - 4};
    Quad q[2];
    Lanes stored[2];
    Mask nearer[2];
    for (int k = 0; k < 2; ++k) {
        q[k] = walkQuad(v, step);
        stored[k] = storedDepths(depth + i + 4 * k, lanes[k]);
        nearer[k] = q[k].depth < stored[k];
    }
    if (!anyLane(nearer[0] | nearer[1]))
        return;
    Words colour[2];
    if (lanes[1] > 0)
        lightQuads<false, 2>(q, set, colour);
    else
        lightQuads<false, 1>(q, set, colour);
    for (int k = 0; k < 2; ++k)
        storeNearer(frame + i + 4 * k, depth + i + 4 * k, q[k], nearer[k], stored[k], colour[k], lanes[k]);
}

// The reference: one pixel at a time, each lane stepped by its own add.
void phongRunScalar(uint32_t* frame, int32_t* depth, int count, Lanes v, Lanes step, const PixelLight* lights)
{
    float m[4] = {v[0], v[1], v[2], v[3]};
    const float d[4] = {step[0], step[1], step[2], step[3]};
    for (int i = 0; i < count; ++i) {
        float stored;
        std::memcpy(&stored, depth + i, sizeof stored);
        if (m[3] < stored) {
            std::memcpy(depth + i, &m[3], sizeof m[3]);
            frame[i] = phongPixelColour(m[0], m[1], m[2], lights);
        }
        for (int k = 0; k < 4; ++k)
            m[k] += d[k];
    }
}

// set: the broadcast lights (Vector), or lights (the reference).
template <bool Vector>
void drawPhong(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2, const PixelLight* lights,
               const LightSet& set, const RasterTarget& target)
{
    const Window w = windowOf(target);
    if (!w.frame || !w.depth || regionRejects(v0, v1, v2, target))
        return;
    per_pixel::scanTriangle(v0, v1, v2, w, [&](int y, int x1, int x2, Lanes l1, Lanes l2) {
        Span s;
        if (!clipSpan(w, y, x1, x2, l1, l2, s))
            return;
        const ptrdiff_t at = ptrdiff_t(y) * w.width + s.xl;
        if constexpr (Vector)
            phongRun(w.frame + at, w.depth + at, s.count, s.value, s.step, set);
        else
            phongRunScalar(w.frame + at, w.depth + at, s.count, s.value, s.step, lights);
    });
}

}  // namespace

uint32_t phongPixelColour(float mx, float my, float mz, const PixelLight* lights)
{
    return litPixelColour<false>(mx, my, mz, lights);
}

void DrawPhongTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                       const PixelLight* lights, const RasterTarget& target)
{
    if (lights)
        drawPhong<true>(v0, v1, v2, lights, broadcastLights(lights), target);
}

void DrawPhongTriangle(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                       const LightSet& lights, const RasterTarget& target)
{
    drawPhong<true>(v0, v1, v2, nullptr, lights, target);
}

void DrawPhongTriangleScalar(const TriangleVertex& v0, const TriangleVertex& v1, const TriangleVertex& v2,
                             const PixelLight* lights, const RasterTarget& target)
{
    if (lights)
        drawPhong<false>(v0, v1, v2, lights, LightSet{}, target);
}

void DrawPhongSpan(int y, int x1, int x2, const Vec4& normal1, const Vec4& normal2, float depth1, float depth2,
                   const PixelLight* lights, const RasterTarget& target)
{
    const Window w = windowOf(target);
    Span s;
    if (!w.frame || !w.depth || !lights ||
        !clipSpan(w, y, x1, x2, Lanes{normal1.x, normal1.y, normal1.z, depth1},
                  Lanes{normal2.x, normal2.y, normal2.z, depth2}, s))
        return;
    const ptrdiff_t at = ptrdiff_t(y) * w.width + s.xl;
    phongRun(w.frame + at, w.depth + at, s.count, s.value, s.step, broadcastLights(lights));
}
