// Offers the mesh, source and editing tests bit-exact comparisons of vertex and
// face lists, a seeded generator of points and faces, byte writers for building
// files, MeshAreaTest (the screen fixture with a fresh work area), and slow
// references in namespace reference: the unit vector, normalisation, face and
// vertex normals (every vertex against every face), the edge list (a linear
// search), texture projections in extended precision, the texture scroll
// (element by element), the inverse as adjugate over determinant, and
// subdivision with a linearly searched midpoint table.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "panel/buttons.h"
#include "mesh/edit.h"
#include "mesh/subdivide.h"
#include "panel/commands.h"
#include "pipeline/frame.h"
#include "frame_reference.h"
#include "mesh.h"
#include "screen.h"

namespace support {

inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }
inline bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

inline std::string show(const Vec3& v)
{
    char s[96];
    std::snprintf(s, sizeof s, "(%.9g, %.9g, %.9g)", double(v.x), double(v.y), double(v.z));
    return s;
}

inline std::string show(const Face& f)
{
    return "(" + std::to_string(f.a) + "," + std::to_string(f.b) + "," + std::to_string(f.c) + ")";
}



inline void expectSameVertices(const std::vector<Vec3>& want, const Vec3* got, size_t n, const char* what)
{
    ASSERT_EQ(want.size(), n) << what;
    for (size_t i = 0; i < n; ++i)
        ASSERT_TRUE(sameBits(want[i], got[i])) << what << " " << i << ": want " << show(want[i]) << " got "
                                               << show(got[i]);
}

inline void expectSameFaces(const std::vector<Face>& want, const Face* got, size_t n, const char* what)
{
    ASSERT_EQ(want.size(), n) << what;
    for (size_t i = 0; i < n; ++i)
        ASSERT_TRUE(want[i].a == got[i].a && want[i].b == got[i].b && want[i].c == got[i].c)
            << what << " " << i << ": want " << show(want[i]) << " got " << show(got[i]);
}

struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    Vec3 point(float r) { return Vec3{uniform(-r, r), uniform(-r, r), uniform(-r, r)}; }
};

// Random faces over n vertices, some with repeated corners.
inline std::vector<Face> randomFaces(Random& rnd, int n, int count)
{
    std::vector<Face> faces;
    for (int f = 0; f < count; ++f) {
        Face face{uint16_t(rnd.integer(0, n - 1)), uint16_t(rnd.integer(0, n - 1)), uint16_t(rnd.integer(0, n - 1))};
        faces.push_back(face);
    }
    return faces;
}

inline void put16(std::vector<uint8_t>& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
inline void putFloat(std::vector<uint8_t>& b, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(b, u);
}

// The screen fixture with the work area and the command settings as at start-up
// and no mesh element selected.
class MeshAreaTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        initWorkArea();
        clearMeshSelection();
        commandSettings = CommandSettings{};
    }
    void TearDown() override
    {
        clearMeshSelection();
        ScreenTest::TearDown();
        workArea = WorkArea{};
        commandSettings = CommandSettings{};
    }
    static void setState(int button, int state) { buttonTable[button].state = uint8_t(state); }
};


}  // namespace support

namespace reference {

inline float reciprocalSquareRoot(float v) { return 1.0f / std::sqrt(v); }

// A length of zero or an overflow leaves no direction: the zero vector.
inline Vec3 unit(Vec3 n)
{
    const float r = reciprocalSquareRoot((n.x * n.x + n.y * n.y) + n.z * n.z);
    const Vec3 u{n.x * r, n.y * r, n.z * r};
    if (!std::isfinite(u.x) || !std::isfinite(u.y) || !std::isfinite(u.z))
        return Vec3{0, 0, 0};
    return u;
}

// Per axis: the box's middle subtracted, the running maximum of the shifted
// values kept over all axes; then every coordinate times 1 / m.
inline void normalizeObject(std::vector<Vec3>& p)
{
    float m = 0;
    for (int axis = 0; axis < 3; ++axis) {
        float minimum = (&p[0].x)[axis], maximum = minimum;
        for (const Vec3& q : p) {
            const float c = (&q.x)[axis];
            if (c < minimum)
                minimum = c;
            if (c > maximum)
                maximum = c;
        }
        const float centre = (maximum + minimum) / 2;
        for (Vec3& q : p) {
            float& c = (&q.x)[axis];
            c = c - centre;
            if (c > m)
                m = c;
        }
    }
    const float r = 1.0f / m;
    for (Vec3& q : p)
        q = Vec3{q.x * r, q.y * r, q.z * r};
}

inline Vec3 faceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    const Vec3 d1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Vec3 d2{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    return unit(Vec3{d1.y * d2.z - d1.z * d2.y, d1.z * d2.x - d1.x * d2.z, d1.x * d2.y - d1.y * d2.x});
}

inline std::vector<Vec3> faceNormals(const std::vector<Vec3>& v, const std::vector<Face>& faces)
{
    std::vector<Vec3> out;
    for (const Face& f : faces)
        out.push_back(faceNormal(v[f.a], v[f.b], v[f.c]));
    return out;
}

// Every vertex scans every face; the first corner equal to it adds the face once.
inline std::vector<Vec3> vertexNormals(size_t vertexCount, const std::vector<Face>& faces, const std::vector<Vec3>& fn)
{
    std::vector<Vec3> out;
    for (size_t v = 0; v < vertexCount; ++v) {
        Vec3 sum{0, 0, 0};
        int k = 0;
        for (size_t f = 0; f < faces.size(); ++f) {
            const uint32_t corners[3] = {faces[f].a, faces[f].b, faces[f].c};
            for (uint16_t c : corners) {
                if (c == v) {
                    sum = Vec3{sum.x + fn[f].x, sum.y + fn[f].y, sum.z + fn[f].z};
                    ++k;
                    break;
                }
            }
        }
        out.push_back(k == 0 ? Vec3{0, 0, 0} : unit(Vec3{sum.x / float(k), sum.y / float(k), sum.z / float(k)}));
    }
    return out;
}

// Linear search of the list built so far, in either orientation.
inline std::vector<Edge> edgeList(const std::vector<Face>& faces)
{
    std::vector<Edge> list;
    for (const Face& f : faces) {
        const Edge three[3] = {{f.a, f.b}, {f.b, f.c}, {f.c, f.a}};
        for (const Edge& e : three) {
            bool found = false;
            for (const Edge& l : list)
                if ((l.a == e.a && l.b == e.b) || (l.a == e.b && l.b == e.a))
                    found = true;
            if (!found)
                list.push_back(e);
        }
    }
    return list;
}

inline TexCoord texCoord(const Vec3& p, int mode)
{
    using X = long double;
    const X pi = 3.141592653589793238462643383279502884L;
    const auto planar = [](float c) { return int16_t(std::rintl(X(256) * X(c) + X(256))); };
    switch (mode) {
    case 0: return {planar(p.x), planar(p.y)};
    case 1: return {planar(p.y), planar(p.z)};
    case 2: return {planar(p.z), planar(p.y)};
    default: {
        const X x = p.x, y = p.y, z = p.z;
        const X u = X(256) + X(256) * std::atan2(x, z) / (X(2) * pi);
        const X v = X(256) + X(256) * std::atan2(y, std::sqrt(x * x + y * y + z * z)) / pi;
        return {int16_t(std::rintl(u)), int16_t(std::rintl(v))};
    }
    }
}

// Rows first, then columns, element by element, each copy in the order that
// never reads an element already overwritten.
inline void scroll(std::vector<uint32_t>& t, int dx, int dy)
{
    auto at = [&](int r, int c) -> uint32_t& { return t[size_t(r) * 512 + c]; };
    if (dy > 0) {
        for (int r = 0; r <= 511 - dy; ++r)
            for (int c = 0; c < 512; ++c)
                at(r, c) = at(r + dy, c);
    } else if (dy < 0) {
        const int n = -dy;
        for (int r = 511; r >= n; --r)
            for (int c = 0; c < 512; ++c)
                at(r, c) = at(r - n, c);
    }
    if (dx > 0) {
        for (int r = 0; r < 512; ++r)
            for (int c = 0; c <= 511 - dx; ++c)
                at(r, c) = at(r, c + dx);
    } else if (dx < 0) {
        const int n = -dx;
        for (int r = 0; r < 512; ++r)
            for (int c = 511; c >= n; --c)
                at(r, c) = at(r, c - n);
    }
}

// The adjugate divided by the determinant, expanded along the first row.
inline Mat3 inverse(const Mat3& m)
{
    const float* a = m.m;
    const float c00 = a[4] * a[8] - a[5] * a[7], c01 = a[5] * a[6] - a[3] * a[8], c02 = a[3] * a[7] - a[4] * a[6];
    const float c10 = a[2] * a[7] - a[1] * a[8], c11 = a[0] * a[8] - a[2] * a[6], c12 = a[1] * a[6] - a[0] * a[7];
    const float c20 = a[1] * a[5] - a[2] * a[4], c21 = a[2] * a[3] - a[0] * a[5], c22 = a[0] * a[4] - a[1] * a[3];
    const float det = (a[0] * c00 + a[1] * c01) + a[2] * c02;
    return Mat3{{c00 / det, c10 / det, c20 / det, c01 / det, c11 / det, c21 / det, c02 / det, c12 / det, c22 / det}};
}

struct Subdivided {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

// Working copy of the drawn positions, a midpoint table searched linearly in
// either orientation, four faces per split face, then the inverse rotation.
inline Subdivided subdivide(const std::vector<Vec3>& drawn, const std::vector<Vec3>& rotatedNormals,
                     const std::vector<Face>& faces, float x1, float y1, float x2, float y2, bool facingOnly,
                     const Mat3& rotation)
{
    std::vector<Vec3> work = drawn;
    struct Entry {
        uint16_t a, b, m;
    };
    std::vector<Entry> table;
    std::vector<Face> out;
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
    const auto counts = [&](uint16_t i) {
        if (facingOnly && !std::signbit(rotatedNormals[i].z))
            return false;
        const Vec3& p = work[i];
        return minX <= p.x && p.x < maxX && minY <= p.y && p.y < maxY;
    };
    const auto midpoint = [&](uint16_t a, uint16_t b) {
        for (const Entry& e : table)
            if ((e.a == a && e.b == b) || (e.a == b && e.b == a))
                return e.m;
        const Vec3 pa = work[a], pb = work[b];
        const uint16_t m = uint16_t(work.size());
        work.push_back(Vec3{pa.x + (pb.x - pa.x) / 2, pa.y + (pb.y - pa.y) / 2, pa.z + (pb.z - pa.z) / 2});
        table.push_back({a, b, m});
        return m;
    };
    for (const Face& f : faces) {
        if (!(counts(f.a) || counts(f.b) || counts(f.c))) {
            out.push_back(f);
            continue;
        }
        const uint16_t m01 = midpoint(f.a, f.b), m12 = midpoint(f.b, f.c), m20 = midpoint(f.a, f.c);
        out.push_back({m20, f.a, m01});
        out.push_back({m12, m01, f.b});
        out.push_back({m20, m01, m12});
        out.push_back({m12, f.c, m20});
    }
    const Mat3 back = inverse(rotation);
    for (Vec3& p : work)
        p = support::rowTimes(p, back);
    return {work, out};
}

}  // namespace reference

