// Independent check of the mesh operations, the object sources and their files,
// and the pointer paths of the window procedure. Each rule is written out again
// here in its plain, slow form (every vertex against every face, every edge
// against the list so far, element-by-element copies) and the program's routines
// must give the same bits on tables of hand-made cases and on random inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "maps/texture.h"
#include "mesh/displace.h"
#include "mesh/edit.h"
#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "mesh/subdivide.h"
#include "mesh/tex_coords.h"
#include "mesh/weld.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/commands.h"
#include "platform/common/font.h"
#include "panel/panel_draw.h"
#include "pipeline/frame.h"
#include "pipeline/rotation.h"
#include "core/screen.h"
#include "shell/window_proc.h"
#include "sources/profile.h"
#include "sources/reader_3ds.h"
#include "sources/reader_asc.h"
#include "sources/teaset.h"
#include "sources/teaset_data.h"
#include "sources/writers.h"
#include "support/mesh.h"
#include "support/screen.h"

namespace {

// ---------------------------------------------------------------- helpers

bool sameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }
// Equality by memory is stricter than == in one way and looser in another: 0.0 and -0.0 differ,
// while two NaNs with the same bits match. The tests rely on both, as they check signs of zero and
// meshes that hold NaN coordinates.
bool sameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

// Nine significant digits are enough to tell any two finite floats apart, so two values that fail
// a bit comparison print differently unless they are NaNs.
std::string show(const Vec3& v)
{
    char s[96];
    std::snprintf(s, sizeof s, "(%.9g, %.9g, %.9g)", double(v.x), double(v.y), double(v.z));
    return s;
}

std::string show(const Face& f)
{
    return "(" + std::to_string(f.a) + "," + std::to_string(f.b) + "," + std::to_string(f.c) + ")";
}

using support::loadMesh;


// An ASSERT inside a void helper leaves the helper but not the test that called it, so a caller
// goes on after a mismatch. What names the array in the message, because one test calls this for
// several arrays in a row.
void expectSameVertices(const std::vector<Vec3>& want, const Vec3* got, size_t n, const char* what)
{
    // The count is compared first, because the loop runs to n and indexes want with it; a shorter
    // want would be read past its end.
    ASSERT_EQ(want.size(), n) << what;
    for (size_t i = 0; i < n; ++i)
        ASSERT_TRUE(sameBits(want[i], got[i])) << what << " " << i << ": want " << show(want[i]) << " got "
                                               << show(got[i]);
}

void expectSameFaces(const std::vector<Face>& want, const Face* got, size_t n, const char* what)
{
    ASSERT_EQ(want.size(), n) << what;
    for (size_t i = 0; i < n; ++i)
        ASSERT_TRUE(want[i].a == got[i].a && want[i].b == got[i].b && want[i].c == got[i].c)
            << what << " " << i << ": want " << show(want[i]) << " got " << show(got[i]);
}

// Source of all random test input. Each test seeds its own engine with a fixed number, so a
// failing trial comes back on the next run. The standard does not fix the algorithms of the
// distributions, so another standard library may draw different values from the same seed.
struct Random {
    std::mt19937 engine;
    explicit Random(uint32_t seed) : engine(seed) {}
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    // Both ends are included, so an index into n elements is drawn with integer(0, n - 1). The
    // float draw above excludes its upper end.
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine); }
    // Braced initialisers are evaluated from left to right, so x, y and z take three successive
    // draws in that order. Function arguments would carry no such promise, and the sequence could
    // then differ between compilers.
    Vec3 point(float r) { return Vec3{uniform(-r, r), uniform(-r, r), uniform(-r, r)}; }
};

// Random faces over n vertices, some with repeated corners.
std::vector<Face> randomFaces(Random& rnd, int n, int count)
{
    // The indices are 16-bit, so n must lie between 1 and 65536. The three corners are drawn
    // independently, which is where repeated corners come from; with n = 3 they are frequent.
    std::vector<Face> faces;
    for (int f = 0; f < count; ++f) {
        Face face{uint16_t(rnd.integer(0, n - 1)), uint16_t(rnd.integer(0, n - 1)), uint16_t(rnd.integer(0, n - 1))};
        faces.push_back(face);
    }
    return faces;
}

// ---------------------------------------------------------------- plain rules

namespace plain {

// Two roundings take place, one in the float square root and one in the division. The order
// matters for the last bit, so this cannot be replaced by another formula for the same value. Zero
// gives infinity, which unit relies on.
float reciprocalSquareRoot(float v) { return 1.0f / std::sqrt(v); }

// A length of zero or an overflow leaves no direction: the zero vector.
Vec3 unit(Vec3 n)
{
    // For (3, 4, 0) the sum is 25, r is 0.2 and the result is (0.6, 0.8, 0). A zero vector gives r
    // = infinity and 0 times infinity is NaN, which the finite test below turns into the zero
    // vector. Squares that overflow give r = 0, so finite components become zero directly.
    const float r = reciprocalSquareRoot((n.x * n.x + n.y * n.y) + n.z * n.z);
    const Vec3 u{n.x * r, n.y * r, n.z * r};
    if (!std::isfinite(u.x) || !std::isfinite(u.y) || !std::isfinite(u.z))
        return Vec3{0, 0, 0};
    return u;
}

// Per axis: the box's middle subtracted, the running maximum of the shifted
// values kept over all axes; then every coordinate times 1 / m.
void normalizeObject(std::vector<Vec3>& p)
{
    // Needs at least one point, since p[0] is read, and some extent along an axis, since m ends up
    // as a divisor. Only the positive side is compared with m: once the middle is subtracted, the
    // largest and smallest values of an axis lie equally far from zero, apart from rounding.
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
        // For x from -10 to -6, y from -3 to -1 and z from -8 to 0 the middles are -8, -2 and -4,
        // and the half extents 2, 1 and 4. So m becomes 4, and the corner (-10, -3, -8) ends as
        // (-2, -1, -4) / 4 = (-0.5, -0.25, -1).
        const float centre = (maximum + minimum) / 2;
        for (Vec3& q : p) {
            float& c = (&q.x)[axis];
            c = c - centre;
            if (c > m)
                m = c;
        }
    }
    // One reciprocal is rounded and then multiplied in. Dividing each coordinate by m would round
    // once instead of twice and could differ in the last bit.
    const float r = 1.0f / m;
    for (Vec3& q : p)
        q = Vec3{q.x * r, q.y * r, q.z * r};
}

// Cross product of the side p0 to p1 with the side p1 to p2. For (0,0,0), (1,0,0), (0,1,0) the
// sides are (1,0,0) and (-1,1,0), and the normal is (0,0,1); the opposite winding gives (0,0,-1).
// If two successive corners coincide, a side is zero and unit returns the zero vector.
Vec3 faceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    const Vec3 d1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const Vec3 d2{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    return unit(Vec3{d1.y * d2.z - d1.z * d2.y, d1.z * d2.x - d1.x * d2.z, d1.x * d2.y - d1.y * d2.x});
}

std::vector<Vec3> faceNormals(const std::vector<Vec3>& v, const std::vector<Face>& faces)
{
    std::vector<Vec3> out;
    for (const Face& f : faces)
        out.push_back(faceNormal(v[f.a], v[f.b], v[f.c]));
    return out;
}

// Every vertex scans every face; the first corner equal to it adds the face once.
std::vector<Vec3> vertexNormals(size_t vertexCount, const std::vector<Face>& faces, const std::vector<Vec3>& fn)
{
    // The result has one entry per vertex, in vertex order. fn must run parallel to faces, as the
    // face number indexes both. The sums are taken in face order, which fixes how the float
    // additions round.
    std::vector<Vec3> out;
    for (size_t v = 0; v < vertexCount; ++v) {
        Vec3 sum{0, 0, 0};
        int k = 0;
        for (size_t f = 0; f < faces.size(); ++f) {
            const uint16_t corners[3] = {faces[f].a, faces[f].b, faces[f].c};
            for (uint16_t c : corners) {
                if (c == v) {
                    sum = Vec3{sum.x + fn[f].x, sum.y + fn[f].y, sum.z + fn[f].z};
                    ++k;
                    // Leaving at the first matching corner makes a face such as (5, 5, 2) count
                    // once for vertex 5. Without it the normal would be added twice and k would be
                    // 2 for one face.
                    break;
                }
            }
        }
        // The mean is formed before the normalisation although unit removes any scale, because the
        // division changes the rounding. A vertex that belongs to no face gets the zero vector.
        out.push_back(k == 0 ? Vec3{0, 0, 0} : unit(Vec3{sum.x / float(k), sum.y / float(k), sum.z / float(k)}));
    }
    return out;
}

// Linear search of the list built so far, in either orientation.
std::vector<Edge> edgeList(const std::vector<Face>& faces)
{
    // An edge keeps the orientation in which it was first met. Faces (0,1,2) and (0,2,3) give
    // (0,1), (1,2), (2,0), (2,3), (3,0): the side (0,2) of the second face is found as (2,0). A
    // repeated corner yields an edge from a vertex to itself, which is listed like the others.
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

// Modes 0 to 2 take two coordinates of the point as they are, and any other mode uses two angles
// around the origin. The arithmetic runs in long double and is rounded to an integer once at the
// end, so that ties are decided on nearly exact values.
TexCoord texCoord(const Vec3& p, int mode)
{
    using X = long double;
    const X pi = 3.141592653589793238462643383279502884L;
    // Maps -1 to 0, 0 to 256 and 1 to 512. rintl follows the current rounding mode, by default to
    // the nearest integer with ties to the even one, so 256.5 becomes 256 and 257.5 becomes 258.
    const auto planar = [](float c) { return int16_t(std::rintl(X(256) * X(c) + X(256))); };
    switch (mode) {
    case 0: return {planar(p.x), planar(p.y)};
    case 1: return {planar(p.y), planar(p.z)};
    case 2: return {planar(p.z), planar(p.y)};
    default: {
        const X x = p.x, y = p.y, z = p.z;
        // atan2(x, z) covers a whole turn, -pi to pi, so u lies between 128 and 384. For (1, 0, 0)
        // the angle is pi / 2, a quarter of a turn, and u = 256 + 64 = 320.
        const X u = X(256) + X(256) * std::atan2(x, z) / (X(2) * pi);
        // The second argument is the distance from the origin and not the distance from the y
        // axis. As |y| cannot exceed it, the angle stays within pi / 4 either way and v between
        // 192 and 320. At the origin both angles are 0, giving (256, 256).
        const X v = X(256) + X(256) * std::atan2(y, std::sqrt(x * x + y * y + z * z)) / pi;
        return {int16_t(std::rintl(u)), int16_t(std::rintl(v))};
    }
    }
}

// Rows first, then columns, element by element in the stated copy orders.
void scroll(std::vector<uint32_t>& t, int dx, int dy)
{
    auto at = [&](int r, int c) -> uint32_t& { return t[size_t(r) * 512 + c]; };
    // Row r takes row r + dy. Going upward through the rows reads each source row before it is
    // overwritten. With dy = 3, rows 0 to 508 take rows 3 to 511, and rows 509 to 511 keep what
    // they held: nothing wraps round.
    if (dy > 0) {
        for (int r = 0; r <= 511 - dy; ++r)
            for (int c = 0; c < 512; ++c)
                at(r, c) = at(r + dy, c);
    } else if (dy < 0) {
        // The shift goes the other way here, so the rows run from 511 downward; an ascending loop
        // would copy rows that it had just replaced.
        const int n = -dy;
        for (int r = 511; r >= n; --r)
            for (int c = 0; c < 512; ++c)
                at(r, c) = at(r - n, c);
    }
    // The column pass works on the result of the row pass. With dx > 0 the last dx columns keep
    // their content, and with dx < 0 the first ones do: for -3, column 511 takes 508, down to
    // column 3 taking 0, while columns 0 to 2 stay. A step of 512 or more leaves these loops with
    // nothing to copy.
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

// The interval is open below and closed above: q at p + t is near, q at p - t is not. So near(p,
// q) and near(q, p) can differ, and callers must keep the order. The limits p - t and p + t are
// rounded to float before the comparison, and a NaN anywhere makes the answer false.
bool near(const Vec3& p, const Vec3& q, float t)
{
    return (p.x - t < q.x && q.x <= p.x + t) && (p.y - t < q.y && q.y <= p.y + t) &&
           (p.z - t < q.z && q.z <= p.z + t);
}

// Working records with merged flags; every face index rewritten per merge; then
// the renumbering walk with done flags; survivors moved to the front.
void weld(std::vector<Vec3>& v, std::vector<Face>& faces, float t)
{
    const size_t n = v.size();
    std::vector<bool> merged(n, false);
    std::vector<uint16_t> index;
    for (const Face& f : faces)
        index.insert(index.end(), {f.a, f.b, f.c});
    // Vertex i absorbs the earlier vertices near it. Merging goes from j to the later i, so when i
    // has its turn it is itself still unmerged, though a later vertex may absorb it. The position
    // kept is that of the last vertex of a chain, not an average.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j)
            if (!merged[j] && near(v[i], v[j], t)) {
                // Moving the indices at once lets chains work: if 0 goes into 1 and then 1 into 2,
                // corners that named 0 already read 1 and follow to 2. The flag keeps j from being
                // absorbed a second time.
                merged[j] = true;
                for (uint16_t& k : index)
                    if (k == j)
                        k = uint16_t(i);
            }
    std::vector<bool> done(index.size(), false);
    std::vector<Vec3> kept;
    for (size_t old = 0; old < n; ++old) {
        if (merged[old])
            continue;
        // Survivors get numbers in ascending order, so a new number is at most as large as the old
        // one. If vertex 0 was merged into 1, then old 1 becomes 0 and old 2 becomes 1.
        const uint16_t fresh = uint16_t(kept.size());
        for (size_t k = 0; k < index.size(); ++k)
            if (index[k] == old && !done[k]) {
                index[k] = fresh;
                done[k] = true;
            }
        kept.push_back(v[old]);
    }
    // The number of faces does not change. A face whose corners were all merged stays in the list,
    // for example as (0, 0, 0).
    for (size_t f = 0; f < faces.size(); ++f)
        faces[f] = Face{index[3 * f], index[3 * f + 1], index[3 * f + 2]};
    v = kept;
}

// Each kept position is paired with its old index, and its place in the list becomes the new
// index. The order of the remaining vertices is therefore unchanged.
void removeUnused(std::vector<Vec3>& v, std::vector<Face>& faces)
{
    std::vector<std::pair<Vec3, uint16_t>> kept;
    for (size_t i = 0; i < v.size(); ++i) {
        bool used = false;
        for (const Face& f : faces)
            used = used || f.a == i || f.b == i || f.c == i;
        if (used)
            kept.push_back({v[i], uint16_t(i)});
    }
    // Corners are replaced in place, in ascending order of the old index. A new number k is at
    // most its old index and so below the old indices still to come, which means a renumbered
    // corner is not matched again. If vertices 2 and 5 are used, 2 becomes 0 and 5 becomes 1.
    for (size_t k = 0; k < kept.size(); ++k)
        for (Face& f : faces)
            for (uint16_t* c : {&f.a, &f.b, &f.c})
                if (*c == kept[k].second)
                    *c = uint16_t(k);
    v.clear();
    for (const auto& k : kept)
        v.push_back(k.first);
}

// The adjugate divided by the determinant, expanded along the first row.
Mat3 inverse(const Mat3& m)
{
    // The elements are stored row by row. The nine c values are the cofactors, named by row and
    // column, with their signs already worked into the order of the two products.
    const float* a = m.m;
    const float c00 = a[4] * a[8] - a[5] * a[7], c01 = a[5] * a[6] - a[3] * a[8], c02 = a[3] * a[7] - a[4] * a[6];
    const float c10 = a[2] * a[7] - a[1] * a[8], c11 = a[0] * a[8] - a[2] * a[6], c12 = a[1] * a[6] - a[0] * a[7];
    const float c20 = a[1] * a[5] - a[2] * a[4], c21 = a[2] * a[3] - a[0] * a[5], c22 = a[0] * a[4] - a[1] * a[3];
    const float det = (a[0] * c00 + a[1] * c01) + a[2] * c02;
    // The cofactors go in transposed, c00, c10, c20 in the first row, which makes this the
    // adjugate. Each is divided by det by itself; multiplying by a rounded 1 / det would give
    // other last bits. There is no test for a zero determinant, so the caller must pass an
    // invertible matrix.
    return Mat3{{c00 / det, c10 / det, c20 / det, c01 / det, c11 / det, c21 / det, c02 / det, c12 / det, c22 / det}};
}

// Row vector times matrix: x row 0 + y row 1 + z row 2.
Vec3 times(const Vec3& v, const Mat3& m)
{
    // The vector stands on the left, so x multiplies elements 0 to 2, y elements 3 to 5 and z
    // elements 6 to 8. The x and y products are added first; float addition is not associative, so
    // the grouping is part of the rule.
    const float* r = m.m;
    return Vec3{(v.x * r[0] + v.y * r[3]) + v.z * r[6], (v.x * r[1] + v.y * r[4]) + v.z * r[7],
                (v.x * r[2] + v.y * r[5]) + v.z * r[8]};
}

struct Subdivided {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
};

// Working copy of the drawn positions, a midpoint table searched linearly in
// either orientation, four faces per split face, then the inverse rotation.
Subdivided subdivide(const std::vector<Vec3>& drawn, const std::vector<Vec3>& rotatedNormals,
                     const std::vector<Face>& faces, float x1, float y1, float x2, float y2, bool facingOnly,
                     const Mat3& rotation)
{
    // The new midpoints are appended behind the original vertices, so the original indices stay
    // valid and faces that are not split can be copied unchanged.
    std::vector<Vec3> work = drawn;
    struct Entry {
        uint16_t a, b, m;
    };
    std::vector<Entry> table;
    std::vector<Face> out;
    // The two corners of the area may come in any order. If they share an x or a y, the half-open
    // test below has an empty range and no face is split.
    const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
    const auto counts = [&](uint16_t i) {
        // The test is on the sign bit and not on z < 0: a normal with z = -0.0 counts as facing,
        // one with +0.0 does not.
        if (facingOnly && !std::signbit(rotatedNormals[i].z))
            return false;
        const Vec3& p = work[i];
        return minX <= p.x && p.x < maxX && minY <= p.y && p.y < maxY;
    };
    // The midpoint belongs to the edge and not to the face, so a second face with the same edge
    // gets the same vertex, whichever way round it names the ends. The first request decides the
    // direction in which pa + (pb - pa) / 2 is computed, and with it the rounding.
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
        // The three requests run from left to right, which fixes the numbers of new vertices. The
        // third asks for (a, c) and not (c, a), which matters for the rounding when this face is
        // the first to use that edge.
        const uint16_t m01 = midpoint(f.a, f.b), m12 = midpoint(f.b, f.c), m20 = midpoint(f.a, f.c);
        // With a mesh of three vertices and the face (0, 1, 2), the midpoints are 3, 4 and 5, and
        // the four faces are (5,0,3), (4,3,1), (5,3,4) and (4,2,5). All of them keep the winding
        // of the original face, so their normals point the same way.
        out.push_back({m20, f.a, m01});
        out.push_back({m12, m01, f.b});
        out.push_back({m20, m01, m12});
        out.push_back({m12, f.c, m20});
    }
    // Every point goes back through the inverse, also those of faces that were not split. An
    // untouched vertex therefore comes out with the rounding of this trip and not with its former
    // bits.
    const Mat3 back = inverse(rotation);
    for (Vec3& p : work)
        p = times(p, back);
    return {work, out};
}

// The frame rotation from three angles in steps of pi / 128: sines and cosines
// in extended precision stored as floats, each element formed in extended
// precision and stored as a float.
Mat3 frameRotation(int angleY, int angleX, int angleZ)
{
    using X = long double;
    // The step is a float literal for pi / 128, so 256 steps make one turn, and the small error of
    // the float is part of the rule. It is multiplied by the angle number in extended precision.
    const float step = 0.024543691f;
    const X a = X(angleY) * X(step), b = X(angleX) * X(step), c = X(angleZ) * X(step);
    // Each sine and cosine is cut to float and then held as long double again, so the products
    // below are formed in extended precision from float factors. Dropping either conversion would
    // change the last bits of the matrix.
    const X sa = float(std::sin(a)), ca = float(std::cos(a)), sb = float(std::sin(b)), cb = float(std::cos(b)),
            sc = float(std::sin(c)), cc = float(std::cos(c));
    return Mat3{{float(ca * cc), float(ca * sc), float(-sa), float(sb * sa * cc - cb * sc),
                 float(sb * sa * sc + cb * cc), float(ca * sb), float(cb * sa * cc + sb * sc),
                 float(cb * sa * sc - sb * cc), float(ca * cb)}};
}

// R(u, theta): C the sine and S the cosine of theta (a turn by 90 degrees minus
// theta), sines in extended precision stored as floats.
Mat3 axisRotation(const Vec3& u, int degrees)
{
    using X = long double;
    // At 90 degrees C is 1 and S practically 0, which leaves the identity apart from tiny terms;
    // at 0 degrees C is 0 and S is 1, a quarter turn. u must have unit length, since the diagonal
    // uses 1 - x * x and the like.
    const X theta = X(degrees) * 3.141592653589793238462643383279502884L / X(180);
    const float C = float(std::sin(theta)), S = float(std::cos(theta));
    const float x = u.x, y = u.y, z = u.z;
    return Mat3{{x * x + (1 - x * x) * C, x * y * (1 - C) + z * S, x * z * (1 - C) - y * S,
                 x * y * (1 - C) - z * S, y * y + (1 - y * y) * C, y * z * (1 - C) + x * S,
                 x * z * (1 - C) + y * S, y * z * (1 - C) - x * S, z * z + (1 - z * z) * C}};
}

}  // namespace plain

// ---------------------------------------------------------------- normals

class AuditMesh : public support::ScreenTest {
protected:
    // The base set-up is wrapped because a fatal failure inside it would otherwise only end that
    // function, and this one would go on with no usable screen. The rest resets globals that an
    // earlier test may have changed.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
        initWorkArea();
        clearMeshSelection();
        commandSettings = CommandSettings{};
    }
    // The mesh selection is cleared while the screen still exists; the work area and the command
    // settings are put back to their defaults after the base class has finished.
    void TearDown() override
    {
        clearMeshSelection();
        ScreenTest::TearDown();
        workArea = WorkArea{};
        commandSettings = CommandSettings{};
    }
    // Writes the state directly, without going through advanceButton, so no command is posted. A
    // test that needs the effect of a command has to set pendingCommand and dispatch it.
    static void setState(int button, int state) { buttonTable[button].state = uint8_t(state); }
};

TEST_F(AuditMesh, RefreshMatchesThePlainRulesOnRandomMeshes)
{
    Random rnd(7001);
    // The remainder trial % 4 selects the texture projection, so the 40 trials give each of the
    // four modes ten meshes.
    for (int trial = 0; trial < 40; ++trial) {
        const int n = rnd.integer(3, 120);
        std::vector<Vec3> v;
        // Shifted, stretched boxes; some vertices shared, some unused.
        const Vec3 shift = rnd.point(50), stretch{rnd.uniform(0.01f, 9), rnd.uniform(0.01f, 9), rnd.uniform(0.01f, 9)};
        // Shift and stretch differ per axis, so the middle of the box is away from the origin and
        // the largest extent can fall on any axis.
        for (int i = 0; i < n; ++i) {
            const Vec3 p = rnd.point(1);
            v.push_back(Vec3{shift.x + stretch.x * p.x, shift.y + stretch.y * p.y, shift.z + stretch.z * p.z});
        }
        std::vector<Face> faces = randomFaces(rnd, n, rnd.integer(1, 3 * n));
        // Opposite windings of one triangle: the mean is the zero vector.
        faces.push_back({0, 1, 2});
        // This and the face before it need vertices 0 to 2, which is why n starts at 3. Their
        // normals cancel at a vertex that has no other face, leaving a sum of zero to normalise.
        faces.push_back({2, 1, 0});
        mesh.texProjection = uint8_t(trial % 4);
        loadMesh(v, faces);
        refreshDerived();

        // The expected values form one chain: the normals, the edges and the texture coordinates
        // are derived from the plainly normalised points, in the order in which refreshDerived
        // needs its own results.
        std::vector<Vec3> want = v;
        plain::normalizeObject(want);
        expectSameVertices(want, mesh.vertices, mesh.vertexCount, "normalised vertex");
        const std::vector<Vec3> fn = plain::faceNormals(want, faces);
        expectSameVertices(fn, mesh.faceNormals, mesh.faceCount, "face normal");
        expectSameVertices(plain::vertexNormals(v.size(), faces, fn), mesh.vertexNormals, mesh.vertexCount,
                           "vertex normal");
        const std::vector<Edge> edges = plain::edgeList(faces);
        ASSERT_EQ(edges.size(), mesh.edgeCount);
        for (size_t e = 0; e < edges.size(); ++e)
            ASSERT_TRUE(edges[e].a == mesh.edges[e].a && edges[e].b == mesh.edges[e].b) << "edge " << e;
        for (size_t i = 0; i < want.size(); ++i) {
            const TexCoord t = plain::texCoord(want[i], trial % 4);
            ASSERT_TRUE(t.u == mesh.texCoords[i].u && t.v == mesh.texCoords[i].v)
                << "mode " << trial % 4 << " vertex " << i << " want " << t.u << "," << t.v << " got "
                << mesh.texCoords[i].u << "," << mesh.texCoords[i].v;
        }
    }
}

TEST_F(AuditMesh, NormalisationWorkedExamples)
{
    // A box 0..4 by 0..2 by 0..1; and one whose largest extent is along z and
    // whose centre is negative.
    struct Case {
        std::vector<Vec3> in, out;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {4, 2, 1}, {1, 1, 0.5f}}, {{-1, -0.5f, -0.25f}, {1, 0.5f, 0.25f}, {-0.5f, 0, 0}}},
        {{{-10, -3, -8}, {-6, -1, 0}}, {{-0.5f, -0.25f, -1}, {0.5f, 0.25f, 1}}},
    };
    // In the first case the half extents are 2, 1 and 0.5, so the factor is 1 / 2 and (1, 1, 0.5)
    // becomes (-1, 0, 0) / 2. All middles and factors are exact in binary, so the results can be
    // compared bit for bit.
    for (const Case& c : cases) {
        std::vector<Vec3> p = c.in;
        normalizeObject(p.data(), p.size());
        expectSameVertices(c.out, p.data(), p.size(), "normalised");
    }
}

TEST_F(AuditMesh, CubeHasEighteenEdgesInFirstSeenOrder)
{
    const std::vector<Vec3> cube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Mixed windings; the first face (0,1,2) gives (0,1), (1,2), (2,0).
    const std::vector<Face> faces = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {6, 7, 4}, {0, 1, 5}, {5, 4, 0},
                                     {1, 2, 6}, {6, 5, 1}, {2, 3, 7}, {3, 7, 2}, {3, 0, 4}, {4, 7, 3}};
    loadMesh(cube, faces);
    refreshDerived();
    // Twelve triangles have 36 sides and each edge belongs to two of them, which leaves 18: the
    // cube's 12 edges and one diagonal on each of its 6 sides.
    ASSERT_EQ(mesh.edgeCount, 18u);
    // The fourth entry comes from the second face, (0, 2, 3). Its first side is already listed as
    // (2, 0), so (2, 3) is the next new edge.
    const Edge first[4] = {{0, 1}, {1, 2}, {2, 0}, {2, 3}};
    for (int e = 0; e < 4; ++e)
        EXPECT_TRUE(mesh.edges[e].a == first[e].a && mesh.edges[e].b == first[e].b) << e;
}

// ---------------------------------------------------------------- texture coordinates

TEST_F(AuditMesh, ProjectionTable)
{
    struct Case {
        Vec3 p;
        int mode;
        int16_t u, v;
    };
    const Case cases[] = {
        {{1, -1, 0}, 0, 512, 0},
        {{1, -1, 0}, 1, 0, 256},
        {{1, -1, 0}, 2, 256, 0},
        // Ties go to even: 256.5 -> 256, 257.5 -> 258, 255.5 -> 256.
        {{1.0f / 512, 3.0f / 512, 0}, 0, 256, 258},
        {{0, -1.0f / 512, 5.0f / 512}, 1, 256, 258},
        {{0, 0, 1}, 3, 256, 256},
        {{-1, 0, 0}, 3, 192, 256},
        {{1, 0, 0}, 3, 320, 256},
        // atan2(0, -1) is pi: u = 384.
        {{0, 0, -1}, 3, 384, 256},
        // Straight up: atan2(1, 1) = pi / 4, v = 256 + 64.
        {{0, 1, 0}, 3, 256, 320},
        {{0, -1, 0}, 3, 256, 192},
    };
    for (const Case& c : cases) {
        // One vertex is enough, because projectTexCoords is called on its own and the position is
        // not normalised first; the face only repeats that vertex.
        loadMesh({c.p}, {{0, 0, 0}});
        mesh.texProjection = uint8_t(c.mode);
        projectTexCoords();
        EXPECT_EQ(mesh.texCoords[0].u, c.u) << show(c.p) << " mode " << c.mode;
        EXPECT_EQ(mesh.texCoords[0].v, c.v) << show(c.p) << " mode " << c.mode;
    }
}

TEST(AuditScroll, MatchesElementByElementCopies)
{
    Random rnd(7003);
    std::vector<uint32_t> want(mapCells);
    // The multiplier is odd, so the products are distinct modulo 2^32 and every cell holds a value
    // of its own. A cell copied from a wrong place therefore shows in the comparison.
    for (uint32_t i = 0; i < uint32_t(mapCells); ++i)
        want[i] = i * 2654435761u;
    std::memcpy(textureImage, want.data(), sizeof(uint32_t) * mapCells);
    // Both images keep the result of one step as the input of the next, so the steps build on each
    // other. The list has no movement, single axes in both directions, both at once, and 511,
    // where just one row or column is copied.
    const int steps[][2] = {{0, 0}, {3, 0}, {-3, 0}, {0, 5}, {0, -5}, {7, -2}, {-511, 1}, {1, 511}, {-1, -1}};
    for (const auto& s : steps) {
        plain::scroll(want, s[0], s[1]);
        scrollTexture(s[0], s[1]);
        ASSERT_EQ(0, std::memcmp(want.data(), textureImage, sizeof(uint32_t) * mapCells)) << s[0] << "," << s[1];
    }
    for (int k = 0; k < 20; ++k) {
        const int dx = rnd.integer(-40, 40), dy = rnd.integer(-40, 40);
        plain::scroll(want, dx, dy);
        scrollTexture(dx, dy);
        ASSERT_EQ(0, std::memcmp(want.data(), textureImage, sizeof(uint32_t) * mapCells)) << dx << "," << dy;
    }
    // The texture image is a global that other tests use, so the test pattern is replaced before
    // leaving.
    makeStripeTexture();
}

// ---------------------------------------------------------------- weld

// Points placed exactly at p - t and p + t as floats and one step either side,
// chains at 0.6 t, and a far sheet where the rounding of p +- t is coarse.
std::vector<Vec3> weldCloud(Random& rnd, float t, int n, float scale)
{
    // Generates pairs that sit on the edges of the near test, where a wrong comparison or a
    // differently rounded limit shows. Case 5 adds an exact duplicate and case 4 a chain of three
    // whose ends are 1.2 t apart.
    std::vector<Vec3> v;
    while (int(v.size()) < n) {
        const Vec3 p = rnd.point(scale);
        v.push_back(p);
        switch (rnd.integer(0, 6)) {
        case 0: v.push_back(Vec3{p.x + t, p.y, p.z}); break;
        case 1: v.push_back(Vec3{p.x - t, p.y, p.z}); break;
        // The next float after p + t, which should fall just outside the closed upper limit.
        // nextafter moves toward 1e30, so this is a step upward for coordinates below that value.
        case 2: v.push_back(Vec3{std::nextafter(p.x + t, 1e30f), p.y, p.z}); break;
        case 3: v.push_back(Vec3{p.x, std::nextafter(p.y - t, 1e30f), p.z - t}); break;
        case 4:
            v.push_back(Vec3{p.x + 0.6f * t, p.y, p.z});
            v.push_back(Vec3{p.x + 1.2f * t, p.y, p.z});
            break;
        case 5: v.push_back(p); break;
        default: v.push_back(Vec3{p.x + rnd.uniform(-2 * t, 2 * t), p.y + rnd.uniform(-t, t), p.z}); break;
        }
    }
    // A round adds two or three points, so the list can overshoot n and is cut back.
    v.resize(size_t(n));
    // near is not symmetric and the later vertex absorbs the earlier, so both orders of a pair
    // have to occur. Without the shuffle each partner would come after the point it was made from.
    std::shuffle(v.begin(), v.end(), rnd.engine);
    return v;
}

TEST_F(AuditMesh, WeldMatchesTheEveryPairRule)
{
    Random rnd(7004);
    struct Setting {
        float tolerance, scale;
    };
    // The tea set's tolerances in the unit cube, a coarse sheet far out where
    // p +- t rounds by more than t, tiny and huge tolerances.
    const Setting settings[] = {{0.009f, 1},    {0.0009f, 1},  {0.00009f, 1}, {0.05f, 1e6f},
                                {0.009f, 1e6f}, {1e-30f, 1e-28f}, {3e37f, 1e38f}, {0.5f, 2}};
    // With tolerance 0.009 and scale 1e6, floats between 524288 and 1048576 are 0.0625 apart, so p
    // - t and p + t both round back to p. The interval p < q <= p is empty there, and even exact
    // duplicates stay separate.
    for (const Setting& s : settings) {
        for (int trial = 0; trial < 6; ++trial) {
            const int n = rnd.integer(2, 400);
            std::vector<Vec3> v = weldCloud(rnd, s.tolerance, n, s.scale);
            std::vector<Face> faces = randomFaces(rnd, n, rnd.integer(1, 2 * n));
            // The mesh has to be loaded before plain::weld runs, as that call rewrites v and faces
            // in place and leaves the expected result in them.
            loadMesh(v, faces);
            weldVertices(s.tolerance);
            plain::weld(v, faces, s.tolerance);
            expectSameVertices(v, mesh.vertices, mesh.vertexCount, "welded vertex");
            expectSameFaces(faces, mesh.faces, mesh.faceCount, "welded face");
        }
    }
}

TEST_F(AuditMesh, WeldWorkedExamples)
{
    const float t = 0.0009f;
    struct Case {
        const char* name;
        std::vector<Vec3> in;
        std::vector<Face> faces;
        std::vector<Vec3> out;
        std::vector<Face> outFaces;
    };
    // These are the same float expressions that near forms from p = 0.5 and t, so they equal its
    // limits to the bit and the two cases test <= against <.
    const float up = 0.5f + t, down = 0.5f - t;
    const Case cases[] = {
        // Earlier vertex exactly t above the later one: welded into it.
        {"q = p + t", {{up, 0, 0}, {0.5f, 0, 0}}, {{0, 1, 0}}, {{0.5f, 0, 0}}, {{0, 0, 0}}},
        // Exactly t below: not near.
        {"q = p - t", {{down, 0, 0}, {0.5f, 0, 0}}, {{0, 1, 1}}, {{down, 0, 0}, {0.5f, 0, 0}}, {{0, 1, 1}}},
        // Chain at 0.6 t: 0 into 1, 1 into 2; 2 survives 1.2 t from 0.
        {"chain",
         {{0, 0, 0}, {0.6f * t, 0, 0}, {1.2f * t, 0, 0}, {1, 1, 1}},
         {{0, 1, 3}, {3, 2, 0}},
         {{1.2f * t, 0, 0}, {1, 1, 1}},
         {{0, 0, 1}, {1, 0, 0}}},
        // A merged vertex is not merged again and cannot absorb: vertex 0 goes
        // to 1; vertex 2 is near 0 only, which is already merged.
        {"merged stays merged",
         {{0, 0, 0}, {0.0005f, 0, 0}, {-0.0008f, 0, 0}},
         {{0, 1, 2}},
         {{0.0005f, 0, 0}, {-0.0008f, 0, 0}},
         {{0, 0, 1}}},
    };
    // In the last case vertex 2 accepts x above -0.0017 and up to 0.0001. Vertex 0 lies inside but
    // is already merged, and vertex 1 at 0.0005 lies outside. So face (0, 1, 2) first becomes (1,
    // 1, 2) and, after renumbering, (0, 0, 1).
    for (const Case& c : cases) {
        loadMesh(c.in, c.faces);
        weldVertices(t);
        expectSameVertices(c.out, mesh.vertices, mesh.vertexCount, c.name);
        expectSameFaces(c.outFaces, mesh.faces, mesh.faceCount, c.name);
    }
    // Non-finite coordinates and tolerances, against the every-pair rule.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // With a finite tolerance two equal infinities are not near each other, because infinity - t <
    // infinity is false. NaN fails each comparison, so such vertices survive as well. Tolerances
    // of zero and below leave an empty interval.
    const std::vector<Vec3> odd = {{inf, 0, 0}, {inf, 0, 0}, {nan, 0, 0}, {nan, 0, 0}, {0, 0, 0},
                                   {-inf, 1, 1}, {-inf, 1, 1}, {3e38f, 0, 0}, {0, 0, 1e-3f}, {1, 2, 3}};
    const std::vector<Face> oddFaces = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 0, 4}};
    // With 3e38 in the mesh the every-pair path runs; without it the grid does.
    for (float tolerance : {0.0009f, 0.0f, -1.0f, 1.0f, 1e38f, inf, nan}) {
        for (float far : {3e38f, 3.0f}) {
            std::vector<Vec3> v = odd;
            // Vertex 7 is the one with the huge coordinate. The second round puts 3 there, so that
            // the same mesh is welded without it.
            v[7].x = far;
            std::vector<Face> f = oddFaces;
            loadMesh(v, f);
            weldVertices(tolerance);
            plain::weld(v, f, tolerance);
            expectSameVertices(v, mesh.vertices, mesh.vertexCount, "non-finite case");
            expectSameFaces(f, mesh.faces, mesh.faceCount, "non-finite case");
        }
    }
}

TEST_F(AuditMesh, RemoveUnusedMatchesThePlainRule)
{
    Random rnd(7005);
    for (int trial = 0; trial < 30; ++trial) {
        const int n = rnd.integer(1, 200);
        std::vector<Vec3> v;
        for (int i = 0; i < n; ++i)
            v.push_back(rnd.point(3));
        // Faces over a random subset only.
        std::vector<Face> faces;
        // Upper bound on the number of distinct values for the first two corners; the third corner
        // is drawn from all vertices and can add others.
        const int used = rnd.integer(1, n);
        // The first two corners are multiples of n / used. With n = 200 and used = 60 the step is
        // 3 and they fall on 0, 3, up to 177, which leaves gaps between the used vertices. The
        // largest value, (used - 1) * (n / used), stays below n.
        for (int f = 0, count = rnd.integer(1, n); f < count; ++f)
            faces.push_back({uint16_t(rnd.integer(0, n - 1) % used * (n / used)),
                             uint16_t(rnd.integer(0, n - 1) % used * (n / used)), uint16_t(rnd.integer(0, n - 1))});
        loadMesh(v, faces);
        // The routine returns the new vertex count, and the test stores it in the mesh before the
        // arrays are compared.
        mesh.vertexCount = removeUnusedVertices();
        plain::removeUnused(v, faces);
        expectSameVertices(v, mesh.vertices, mesh.vertexCount, "kept vertex");
        expectSameFaces(faces, mesh.faces, mesh.faceCount, "renumbered face");
    }
}

// ---------------------------------------------------------------- subdivision

TEST_F(AuditMesh, SubdivisionMatchesTheLinearMidpointRule)
{
    // Positions and normals are written straight into the view arrays, so the test does not depend
    // on a frame having been drawn.
    Random rnd(7006);
    size_t split = 0, kept = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const int n = rnd.integer(3, 150);
        std::vector<Vec3> drawn, normals;
        for (int i = 0; i < n; ++i) {
            // Some whole pixels, so that corners land on the area's edges too.
            if (rnd.integer(0, 3) == 0)
                drawn.push_back(Vec3{float(rnd.integer(0, 240)), float(rnd.integer(0, 380)), rnd.uniform(-99, 99)});
            else
                drawn.push_back(Vec3{rnd.uniform(0, 240), rnd.uniform(0, 380), rnd.uniform(-99, 99)});
            // The four choices are -0.0, +0.0, -0.5 and 0.5. The two zeros tell a test of the sign
            // bit from a comparison with zero.
            const int sign = rnd.integer(0, 3);
            normals.push_back(Vec3{0, 0, sign == 0 ? -0.0f : (sign == 1 ? 0.0f : (sign == 2 ? -0.5f : 0.5f))});
        }
        const std::vector<Face> faces = randomFaces(rnd, n, rnd.integer(1, 2 * n));
        // The object's own vertices are all zero, while the drawn positions are random. A
        // subdivision that started from the stored vertices instead of the drawn ones would give
        // points at the origin.
        loadMesh(std::vector<Vec3>(size_t(n), Vec3{0, 0, 0}), faces);
        std::memcpy(mesh.viewVertices, drawn.data(), drawn.size() * sizeof(Vec3));
        std::memcpy(mesh.rotatedNormals, normals.data(), normals.size() * sizeof(Vec3));
        workArea.x1 = float(rnd.integer(0, 240));
        workArea.y1 = float(rnd.integer(0, 380));
        workArea.x2 = float(rnd.integer(0, 240));
        workArea.y2 = float(rnd.integer(0, 380));
        const bool facing = rnd.integer(0, 1) == 1;
        // With state 1, facingVerticesOnly must give the same answer as the flag passed to the
        // plain rule; the call below reads it from the button.
        setState(btnAreaWholePos, facing ? 1 : 0);
        view.viewRotation = plain::frameRotation(rnd.integer(0, 255), rnd.integer(0, 255), rnd.integer(0, 255));

        const plain::Subdivided want = plain::subdivide(drawn, normals, faces, workArea.x1, workArea.y1, workArea.x2,
                                                        workArea.y2, facing, view.viewRotation);
        // A split replaces one face by four and so adds three. With 10 faces of which 2 are split
        // there are 16 afterwards: (16 - 10) / 3 = 2 split and 10 - 2 = 8 kept.
        split += (want.faces.size() - faces.size()) / 3;
        kept += faces.size() - (want.faces.size() - faces.size()) / 3;
        subdivideInArea(facingVerticesOnly());
        expectSameFaces(want.faces, mesh.faces, mesh.faceCount, "face");
        expectSameVertices(want.vertices, mesh.vertices, mesh.vertexCount, "vertex");
    }
    // Both kinds of face occur often enough to matter.
    EXPECT_GT(split, 500u);
    EXPECT_GT(kept, 500u);
}

TEST_F(AuditMesh, InverseIsAdjugateOverDeterminant)
{
    Random rnd(7007);
    for (int k = 0; k < 200; ++k) {
        Mat3 m;
        // Independent random elements make a singular matrix practically impossible, so the call
        // is required to succeed. These matrices are not rotations, which a shortcut by
        // transposing would not get right.
        for (float& e : m.m)
            e = rnd.uniform(-300, 300);
        Mat3 got;
        ASSERT_TRUE(invertMatrix(m, got));
        const Mat3 want = plain::inverse(m);
        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE(sameBits(want.m[i], got.m[i])) << k << " element " << i;
    }
}

// ---------------------------------------------------------------- displacement

TEST_F(AuditMesh, DisplacementMatchesThePlainRule)
{
    Random rnd(7008);
    // White and black texels carry a non-zero top byte, so a comparison that includes that byte
    // fails to see them as transparent. A cell divisible by both 7 and 11, such as 77, is white,
    // as the first condition wins.
    for (uint32_t i = 0; i < uint32_t(mapCells); ++i)
        textureImage[i] = (i % 7 == 0) ? 0xAAFFFFFFu : (i % 11 == 0 ? 0x55000000u : i * 2246822519u);
    struct Setting {
        int factorState;  // -1: the start-up factor
        int colourState, facing;
    };
    // The first row leaves the factor as the defaults set it; the others select one of four. Both
    // transparent colours and both values of the facing switch occur.
    const Setting settings[] = {{-1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {2, 1, 1}, {3, 0, 0}};
    for (const Setting& s : settings) {
        commandSettings = CommandSettings{};
        if (s.factorState >= 0) {
            // Setting the state alone is not what this test relies on: command 20 is dispatched
            // after it, so that the factor is taken from the button. Command 19 does the same for
            // the transparent colour below.
            setState(btnDisplaceFactor, s.factorState);
            pendingCommand = 20;
            dispatchCommand();
        }
        setState(btnSetTransparentColour, s.colourState);
        pendingCommand = 19;
        dispatchCommand();
        setState(btnAreaWholePos, s.facing);
        // One factor per button state, used as a divisor, so a higher state moves the vertices
        // less. The value 5800 applies when no factor command has run.
        const int32_t factors[] = {6800, 13000, 30000, 60000};
        const float factor = float(s.factorState < 0 ? 5800 : factors[s.factorState]);
        const uint32_t transparent = s.colourState == 0 ? 0xFFFFFFu : 0;

        const int n = 300;
        std::vector<Vec3> v, normals, rotated;
        std::vector<TexCoord> tc;
        for (int i = 0; i < n; ++i) {
            v.push_back(rnd.point(1));
            normals.push_back(plain::unit(rnd.point(1)));
            rotated.push_back(Vec3{0, 0, rnd.integer(0, 1) ? -0.0f : rnd.uniform(-1, 1)});
            // Both coordinates stay between 0 and 511, so v * 512 + u is a cell of the image.
            tc.push_back(TexCoord{int16_t(rnd.integer(0, 511)), int16_t(rnd.integer(0, 511))});
        }
        loadMesh(v, {{0, 1, 2}});
        std::memcpy(mesh.vertexNormals, normals.data(), n * sizeof(Vec3));
        std::memcpy(mesh.rotatedNormals, rotated.data(), n * sizeof(Vec3));
        std::memcpy(mesh.texCoords, tc.data(), n * sizeof(TexCoord));
        displaceVertices(displaceSettings());
        for (int i = 0; i < n; ++i) {
            const uint32_t texel = textureImage[uint32_t(uint16_t(tc[i].v)) * 512 + uint16_t(tc[i].u)];
            // The colour is compared without its top byte. With the facing switch on, a vertex
            // also needs the sign bit in its rotated normal; -0.0 qualifies. A skipped vertex must
            // keep its bits.
            if ((texel & 0xFFFFFF) == transparent || (s.facing == 1 && !std::signbit(rotated[i].z)))
                continue;
            // The sum of three bytes is at most 765 and exact in a float. With factor state 1 and
            // black transparent, a white texel moves its vertex by 765 / 13000, about 0.0588,
            // along the vertex normal.
            const float sum = float((texel & 255) + ((texel >> 8) & 255) + ((texel >> 16) & 255));
            const float amount = sum / factor;
            v[i] = Vec3{v[i].x + amount * normals[i].x, v[i].y + amount * normals[i].y, v[i].z + amount * normals[i].z};
        }
        expectSameVertices(v, mesh.vertices, mesh.vertexCount, "displaced");
    }
    makeStripeTexture();
}

// ---------------------------------------------------------------- editing

TEST_F(AuditMesh, MarkersOfEachModeMatchThePlainDrawing)
{
    Random rnd(7009);
    const int w = screen.renderWidth, h = screen.renderHeight;
    const int n = 60;
    std::vector<Vec3> drawn;
    // The coordinates run from -4 to 4 past the far border in steps of a half. They cover markers
    // that are left out near the border and ties in the rounding to a pixel.
    for (int i = 0; i < n; ++i)  // some within 4 pixels of the border, some half pixels
        drawn.push_back(Vec3{float(rnd.integer(-8, 2 * w + 8)) / 2, float(rnd.integer(-8, 2 * h + 8)) / 2, 0});
    const std::vector<Face> faces = randomFaces(rnd, n, 40);
    for (int mode = 1; mode <= 3; ++mode) {
        loadMesh(std::vector<Vec3>(n, Vec3{0, 0, 0}), faces);
        std::memcpy(mesh.viewVertices, drawn.data(), n * sizeof(Vec3));
        std::fill(screen.frameBuffer, screen.frameBuffer + size_t(w) * h, 0x01020304u);
        // The pick buffer starts with a non-zero pattern, so the expected image below shows that
        // all six bytes per pixel are cleared, also in the modes whose ids take two or four.
        std::memset(screen.pickBuffer, 0xAB, size_t(w) * h * 6);
        std::vector<uint32_t> frame(size_t(w) * h, 0x01020304u);
        std::vector<uint8_t> pick(size_t(w) * h * 6, 0xAB);
        std::fill(pick.begin(), pick.begin() + size_t(w) * h * 6, 0);
        // Draws one marker into the expected frame and pick images. Later markers overwrite
        // earlier ones in both, so the order of the calls is part of the expected result.
        const auto square = [&](float fx, float fy, const void* id, size_t width) {
            const int x = int(std::nearbyint(fx)), y = int(std::nearbyint(fy));
            // A tie goes to the even pixel, so 50.5 gives 50. The centre must lie more than 4
            // pixels inside: at x = 5 the square covers columns 2 to 7, and a marker that is too
            // near the border is left out whole instead of being clipped.
            if (!(4 < x && x < w - 4 && 4 < y && y < h - 4))
                return;
            for (int r = y - 3; r <= y + 2; ++r)
                for (int c = x - 3; c <= x + 2; ++c) {
                    frame[size_t(r) * w + c] = 0x00FFFF00u;
                    // The buffer is addressed as an array of ids, so the same pixel sits at a
                    // different byte offset in each mode: its number times 2, 6 or 4.
                    std::memcpy(&pick[(size_t(r) * w + c) * width], id, width);
                }
        };
        if (mode == 1) {
            for (int k = 0; k < n; ++k) {
                // Stored as the index plus one, because the cleared buffer holds 0 and vertex 0
                // must be told from an empty pixel.
                const uint16_t id = uint16_t(k + 1);
                square(drawn[k].x, drawn[k].y, &id, 2);
            }
        } else {
            for (const Face& f : faces) {
                const Vec3 &a = drawn[f.a], &b = drawn[f.b], &c = drawn[f.c];
                if (mode == 2) {
                    const uint16_t id[3] = {f.a, f.b, f.c};
                    // The marker sits at the mean of the three corners, and the id is the three
                    // corner indices, six bytes in all.
                    square(((a.x + b.x) + c.x) / 3, ((a.y + b.y) + c.y) / 3, id, 6);
                } else {
                    // Repeating the first corner closes the triangle, so the loop gives the edges
                    // a-b, b-c and c-a.
                    const uint16_t ends[4] = {f.a, f.b, f.c, f.a};
                    for (int e = 0; e < 3; ++e) {
                        const Vec3 &p = drawn[ends[e]], &q = drawn[ends[e + 1]];
                        // The start goes into the low half and the end into the high half: the
                        // edge from 3 to 7 is 3 + 7 * 65536 = 458755. An edge shared by two faces
                        // is drawn twice at the same midpoint, and the later id stays.
                        const uint32_t id = uint32_t(ends[e]) + 65536u * ends[e + 1];
                        square((p.x + q.x) / 2, (p.y + q.y) / 2, &id, 4);
                    }
                }
            }
        }
        setState(btnEditMesh, mode);
        drawEditMarkers(editMode());
        ASSERT_EQ(0, std::memcmp(frame.data(), screen.frameBuffer, frame.size() * 4)) << "mode " << mode;
        ASSERT_EQ(0, std::memcmp(pick.data(), screen.pickBuffer, pick.size())) << "mode " << mode;
    }
}

TEST_F(AuditMesh, CommitMapsTheDrawnPositionsBackThroughTheInverseViewMatrix)
{
    Random rnd(7010);
    for (int trial = 0; trial < 12; ++trial) {
        const int mode = 1 + trial % 3;
        view.zoom = rnd.uniform(20, 400);
        view.viewRotation = plain::frameRotation(rnd.integer(0, 255), rnd.integer(0, 255), rnd.integer(0, 255));
        // The view matrix is the rotation with each element multiplied by the zoom, so its inverse
        // has to undo both.
        view.viewMatrix = view.viewRotation;
        for (float& e : view.viewMatrix.m)
            e = e * view.zoom;
        std::vector<Vec3> drawn = {{60, 70, 5.5f}, {100, 90, -3}, {80, 140, 12.25f}, {30, 30, 0}};
        // All stored vertices start at (9, 9, 9), so a vertex that the commit should leave alone
        // can be recognised by that value.
        loadMesh(std::vector<Vec3>(4, Vec3{9, 9, 9}), {{0, 1, 2}});
        std::memcpy(mesh.viewVertices, drawn.data(), 4 * sizeof(Vec3));
        setState(btnEditMesh, mode);
        drawEditMarkers(editMode());
        // The press picks at the element's marker; the drawn positions then carry
        // a drag, and the release lands on a marker again.
        const int px = mode == 1 ? 60 : (mode == 2 ? 80 : 80), py = mode == 1 ? 70 : (mode == 2 ? 100 : 80);
        pickMeshElement(editMode(), px, py);
        ASSERT_TRUE(meshElementSelected(editMode())) << "mode " << mode;
        const float dx = float(rnd.integer(-5, 5)), dy = float(rnd.integer(-5, 5));
        // Vertex mode moves vertex 0, edge mode 0 and 1, face mode 0 to 2; the moved vertices are
        // the first ones, so the count alone describes them.
        const int corners = mode == 1 ? 1 : (mode == 3 ? 2 : 3);
        for (int k = 0; k < corners; ++k) {
            mesh.viewVertices[k].x += dx;
            mesh.viewVertices[k].y += dy;
        }
        // The markers are not drawn again after the shift, so the pick buffer still has the
        // element's marker at the place of the press, and the release there counts as a hit.
        commitMeshEdit(editMode(), px, py);
        const Mat3 back = plain::inverse(view.viewMatrix);
        for (int k = 0; k < 4; ++k) {
            const Vec3 d = mesh.viewVertices[k];
            // The screen centre is taken off x and y before the inverse is applied; z has no
            // offset. Vertex 3 belongs to no face and must keep its old value in every mode.
            const Vec3 want = k < corners ? plain::times(Vec3{d.x - float(screen.centreX), d.y - float(screen.centreY), d.z}, back)
                                          : Vec3{9, 9, 9};
            ASSERT_TRUE(sameBits(want, mesh.vertices[k])) << "mode " << mode << " vertex " << k << " want "
                                                          << show(want) << " got " << show(mesh.vertices[k]);
        }
        clearMeshSelection();
    }
}

// ---------------------------------------------------------------- 3DS

void put16(std::vector<uint8_t>& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
// The low half goes first, as do the low bytes in put16, so numbers come out little-endian
// whatever the byte order of the machine.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}
// The bits are copied and not converted, so -0.0 and other special values reach the file
// unchanged.
void putFloat(std::vector<uint8_t>& b, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(b, u);
}

TEST(Audit3ds, WrittenLayoutByteForByte)
{
    const std::vector<Vec3> v = {{-12.5f, 3, 0.25f}, {1e-3f, -0.0f, 7}};
    const std::vector<Face> f = {{0, 1, 1}, {1, 0, 65535}};
    std::vector<uint8_t> want;
    // With V = F = 2 the file has 41 + 24 + 16 = 81 bytes. A chunk size includes its own 6-byte
    // header and all it contains, so the sizes fall by 6 per level, 81, 75, 69, and by 7 at the
    // object, whose empty name takes one zero byte, to 62.
    const uint32_t V = 2, F = 2;
    put16(want, 0x4D4D), put32(want, 41 + 12 * V + 8 * F);
    put16(want, 0x3D3D), put32(want, 35 + 12 * V + 8 * F);
    put16(want, 0x4000), put32(want, 29 + 12 * V + 8 * F);
    want.push_back(0);
    put16(want, 0x4100), put32(want, 22 + 12 * V + 8 * F);
    put16(want, 0x4110), put32(want, 8 + 12 * V);
    put16(want, uint16_t(V));
    for (const Vec3& p : v)
        putFloat(want, p.x), putFloat(want, p.y), putFloat(want, p.z);
    put16(want, 0x4120), put32(want, 8 + 8 * F);
    put16(want, uint16_t(F));
    // A fourth 16-bit word of zero follows the three corners, making 8 bytes per face. The index
    // 65535 lies far outside the two vertices and is still written as it stands.
    for (const Face& q : f)
        put16(want, q.a), put16(want, q.b), put16(want, q.c), put16(want, 0);
    ASSERT_EQ(want.size(), 41u + 12 * V + 8 * F);
    EXPECT_EQ(want, image3ds(v.data(), f.data(), 2, 2));
}

// A file as 3D Studio writes it: a version chunk, materials inside the editor,
// two mesh objects each with a material group after its faces, a keyframer.
std::vector<uint8_t> twoObjectFile()
{
    // Builds one chunk from its body. The stored length counts the 6 bytes of id and length too,
    // so nested chunks have to be built from the inside out.
    auto chunk = [](uint16_t id, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> c;
        put16(c, id);
        put32(c, uint32_t(6 + body.size()));
        c.insert(c.end(), body.begin(), body.end());
        return c;
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Each object has n vertices and n - 2 faces, numbered from 0 within the object. The name is
    // stored with its closing zero, 6 bytes for one object and 5 for the other, so the mesh chunk
    // does not start at a fixed distance.
    auto object = [&](const char* name, int n, float base) {
        std::vector<uint8_t> vl, fl;
        put16(vl, uint16_t(n));
        for (int i = 0; i < n; ++i)
            putFloat(vl, base + float(i)), putFloat(vl, -float(i)), putFloat(vl, 0.5f * float(i));
        put16(fl, uint16_t(n - 2));
        for (int i = 0; i + 2 < n; ++i)
            put16(fl, uint16_t(i)), put16(fl, uint16_t(i + 2)), put16(fl, uint16_t(i + 1)), put16(fl, 7);
        // This chunk lies inside the face chunk, behind the face records. A reader that took the
        // end of the faces from the chunk length would read it as further faces.
        const std::vector<uint8_t> group = chunk(0x4130, {'M', 0, 1, 0, 0, 0});
        fl.insert(fl.end(), group.begin(), group.end());
        std::vector<uint8_t> named(name, name + std::strlen(name) + 1);
        // A chunk with 48 bytes stands between the vertices and the faces, and the reader has to
        // step over it by its length.
        const auto meshChunk = chunk(0x4100, join({chunk(0x4110, vl), chunk(0x4160, std::vector<uint8_t>(48, 0)),
                                                   chunk(0x4120, fl)}));
        named.insert(named.end(), meshChunk.begin(), meshChunk.end());
        return chunk(0x4000, named);
    };
    const auto editor = chunk(0x3D3D, join({chunk(0x3D3E, {3, 0, 0, 0}), chunk(0xAFFF, std::vector<uint8_t>(10, 1)),
                                            object("Box01", 5, 10), object("Cone", 4, -3)}));
    return chunk(0x4D4D, join({chunk(0x0002, {3, 0, 0, 0}), editor, chunk(0xB000, std::vector<uint8_t>(20, 0))}));
}

class Audit3dsRead : public ::testing::Test {
protected:
    // The store is released before the reset, because assigning a new Mesh overwrites every field
    // that described it.
    void TearDown() override
    {
        releaseStore();
        mesh = Mesh{};
    }
};

TEST_F(Audit3dsRead, TwoObjectsMergeWithOffsetIndices)
{
    const std::vector<uint8_t> file = twoObjectFile();
    std::string why;
    // The order of the three calls matters: the count pass sets the vertex and face counts in
    // mesh, allocateStore takes no arguments and works from them, and the fill pass then copies
    // the data.
    ASSERT_TRUE(count3ds(file, why)) << why;
    EXPECT_EQ(mesh.vertexCount, 9);
    EXPECT_EQ(mesh.faceCount, 5);
    allocateStore();
    ASSERT_TRUE(fill3ds(file));
    // The second object's corners move up by the 5 vertices of the first, so its face (0, 2, 1)
    // reads (5, 7, 6). The y of vertex 0 is -0.0 both in the file and here, so the sign of zero
    // must survive as well.
    std::vector<Vec3> v;
    for (int i = 0; i < 5; ++i)
        v.push_back({10 + float(i), -float(i), 0.5f * float(i)});
    for (int i = 0; i < 4; ++i)
        v.push_back({-3 + float(i), -float(i), 0.5f * float(i)});
    const std::vector<Face> f = {{0, 2, 1}, {1, 3, 2}, {2, 4, 3}, {5, 7, 6}, {6, 8, 7}};
    expectSameVertices(v, mesh.vertices, mesh.vertexCount, "vertex");
    expectSameFaces(f, mesh.faces, mesh.faceCount, "face");
}

TEST_F(Audit3dsRead, OurOwnImageReadsBackBitForBit)
{
    Random rnd(7011);
    std::vector<Vec3> v;
    for (int i = 0; i < 50; ++i)
        v.push_back(rnd.point(500));
    const std::vector<Face> f = randomFaces(rnd, 50, 70);
    // The writer stores the raw float bits, so the round trip loses nothing and the input itself
    // is the expected result.
    const std::vector<uint8_t> file = image3ds(v.data(), f.data(), 50, 70);
    std::string why;
    ASSERT_TRUE(count3ds(file, why)) << why;
    allocateStore();
    ASSERT_TRUE(fill3ds(file));
    expectSameVertices(v, mesh.vertices, mesh.vertexCount, "vertex");
    expectSameFaces(f, mesh.faces, mesh.faceCount, "face");
}

// ---------------------------------------------------------------- ASC

TEST(AuditAsc, NumberText)
{
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, " 0.5"},        {1, " 1.0"},           {-0.25f, "-0.25"},     {12.34f, " 12.340000"},
        {-12.5f, "-12.5"},     {3, " 3.0"},           {-0.0f, "-0.0"},       {0, " 0.0"},
        // Truncated, never rounded: 0.1f is 0.100000001..., 2/3 is 0.666666686...
        {0.1f, " 0.100000"},   {2.0f / 3, " 0.666666"}, {1e-7f, " 0.000000"}, {-0.999999999f, "-1.0"},
        {123456.789f, " 123456.789062"}, {0.0625f, " 0.0625"}, {16777216.0f, " 16777216.0"},
        {0.9999999f, " 0.999999"},
    };
    // Every number starts with a sign character, a space or a minus. In these cases a fraction
    // that ends within six digits is written short with at least one digit, 0.0625 or 3.0, while
    // the others show six digits with their zeros kept, as in 12.340000.
    for (const Case& c : cases) {
        std::string s;
        appendAscNumber(s, c.value);
        EXPECT_EQ(s, c.text) << double(c.value);
    }
}

TEST(AuditAsc, TextOfATwoVertexMesh)
{
    // The face index 12 lies beyond the two vertices and shows that a corner of two digits is
    // printed without shortening the spaces before it. The y of -0.0 keeps its minus sign in the
    // text.
    const std::vector<Vec3> v = {{-12.5f, 3, 0.25f}, {100, -0.0f, 1}};
    const std::vector<Face> f = {{0, 1, 1}, {1, 0, 12}};
    const std::string want =
        "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
        "Named Object: \"Object01\"\r\n"
        "Tri-mesh, Vertices:  2 Faces:  2 \r\n"
        "Vertex list: \r\n"
        "Vertex  0:  X: -12.5 Y:  3.0 Z:  0.25\r\n"
        "Vertex  1:  X:  100.0 Y: -0.0 Z:  1.0\r\n"
        "Face list: \r\n"
        "Face 0:    A: 0  B:  1 C: 1  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n"
        "Face 1:    A: 1  B:  0 C: 12  AB:1 BC:1 CA:1  \r\n"
        "Material:\"r0g0b255a255\"\r\n";
    EXPECT_EQ(want, ascText(v.data(), f.data(), 2, 2));
}

// The number rule: optional leading minus, integer digits, optional period and
// at most 7 fraction digits, each adding digit / 10^k in extended precision.
float plainAscNumber(const std::string& s)
{
    // Follows the text from left to right and stops at the first character that does not fit, so
    // "1.5e-3" reads as 1.5. A missing integer or fraction part counts as zero, and a lone minus
    // gives -0.0.
    size_t i = 0;
    const bool minus = !s.empty() && s[0] == '-';
    if (minus)
        ++i;
    long double value = 0;
    while (i < s.size() && std::isdigit(uint8_t(s[i])))
        value = value * 10 + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
        ++i;
        // Each digit is divided by its own power of ten and added on, so 12.25 is 12 + 2 / 10 + 5
        // / 100. Collecting the fraction as one integer and dividing once would round differently.
        long double power = 1;
        for (int k = 1; k <= 7 && i < s.size() && std::isdigit(uint8_t(s[i])); ++k, ++i) {
            power *= 10;
            value = value + (s[i] - '0') / power;
        }
    }
    return float(minus ? -value : value);
}

TEST(AuditAsc, CoordinateNumbers)
{
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"1.5e-3", 1.5f}, {"-.5", -0.5f}, {"5.", 5}, {"-2", -2}, {"12.25 ", 12.25f}, {"-0", -0.0f},
        {"0.00000005", 0}, {"7.0000000999", 7}, {"3.1234567", plainAscNumber("3.1234567")},
    };
    // The length is handed over with the text, so the reader can be bounded by it. In
    // "7.0000000999" the first seven fraction digits are zeros and the rest is not read, which
    // gives exactly 7.
    for (const Case& c : cases) {
        const float got = float(readAscNumber(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)));
        EXPECT_TRUE(sameBits(c.value, got)) << c.text << " got " << got;
    }
    Random rnd(7012);
    for (int k = 0; k < 3000; ++k) {
        // The strings can be empty, a lone minus or a lone period, and can have up to 12 fraction
        // digits, past the seven that count.
        std::string s = rnd.integer(0, 1) ? "-" : "";
        for (int d = rnd.integer(0, 8); d > 0; --d)
            s += char('0' + rnd.integer(0, 9));
        if (rnd.integer(0, 3)) {
            s += '.';
            for (int d = rnd.integer(0, 12); d > 0; --d)
                s += char('0' + rnd.integer(0, 9));
        }
        const float got = float(readAscNumber(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        ASSERT_TRUE(sameBits(plainAscNumber(s), got)) << s;
    }
}

class AuditAscRead : public ::testing::Test {
protected:
    void TearDown() override
    {
        releaseStore();
        mesh = Mesh{};
    }
    // Runs the count pass, the allocation and the fill pass in the order they need. A failed count
    // returns before anything is allocated.
    static bool read(const std::string& text)
    {
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        std::string why;
        if (!countAsc(bytes, why))
            return false;
        allocateStore();
        return fillAsc(bytes);
    }
};

TEST_F(AuditAscRead, ScanOffsetsOfTheFaceLines)
{
    // The byte after the face number and the two bytes after each index are
    // passed over unexamined: "7:5" gives 5 first, and "1 2 B:3" skips the 2.
    const std::string text =
        "Tri-mesh, Vertices: 9 Faces: 2\n"
        "Vertex list:\n"
        "Vertex 0: X:1 Y:2 Z:3\nVertex 1: X:4 Y:5 Z:6\nVertex 2: X:-7.5 Y:.25 Z:8.\n"
        "Vertex 3: X:0 Y:0 Z:0\nVertex 4: X:0 Y:0 Z:0\nVertex 5: X:0 Y:0 Z:0\n"
        "Vertex 6: X:0 Y:0 Z:0\nVertex 7: X:0 Y:0 Z:0\nVertex 8:Y:X:9 Y:-1.5e3 Z: 2\n"
        "Face list:\n"
        "Face 7:5 A:1 2 B:3 C:4\n"
        "Face 1: A:0 B:1 C:2 AB:1\n";
    ASSERT_TRUE(read(text));
    // In "7:5 A:1 2 B:3" the colon after 7 is passed over and 5 is the first corner. The two bytes
    // " A" are skipped and 1 follows, then " 2" is skipped and 3 follows. The C of that line is
    // not reached, as three corners are already found.
    const std::vector<Face> f = {{5, 1, 3}, {0, 1, 2}};
    expectSameFaces(f, mesh.faces, mesh.faceCount, "face");
    // Vertex 8 has a stray "Y:" in front of its X, which does not count, and its "-1.5e3" ends at
    // the letter e, giving -1.5.
    const std::vector<Vec3> v = {{1, 2, 3}, {4, 5, 6}, {-7.5f, 0.25f, 8}, {0, 0, 0}, {0, 0, 0},
                                 {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {9, -1.5f, 2}};
    expectSameVertices(v, mesh.vertices, mesh.vertexCount, "vertex");
}

TEST_F(AuditAscRead, OurTextReadsBackToTheWrittenDigits)
{
    Random rnd(7013);
    std::vector<Vec3> v;
    for (int i = 0; i < 40; ++i)
        v.push_back(rnd.point(900));
    const std::vector<Face> f = randomFaces(rnd, 40, 30);
    const std::string text = ascText(v.data(), f.data(), 40, 30);
    ASSERT_TRUE(read(text));
    expectSameFaces(f, mesh.faces, mesh.faceCount, "face");
    // The text holds at most six fraction digits and cuts the rest, so the coordinates do not
    // return to their original bits. The expected value is read from the same text that the writer
    // makes for that coordinate.
    for (int i = 0; i < 40; ++i) {
        const float* c = &v[i].x;
        for (int axis = 0; axis < 3; ++axis) {
            std::string s;
            appendAscNumber(s, c[axis]);
            // The sign character is a space for positive numbers.
            const float want = plainAscNumber(s[0] == ' ' ? s.substr(1) : s);
            ASSERT_TRUE(sameBits(want, (&mesh.vertices[i].x)[axis])) << i << " " << s;
        }
    }
}

// ---------------------------------------------------------------- tea set

TEST(AuditTeaSet, PatchGridOrientationAndFaceOrder)
{
    // An asymmetric net: P(r, c) = (c, r, r c); u (the outer index i) weights
    // the columns, v (the inner index j) the rows.
    Vec3 net[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            net[4 * r + c] = Vec3{float(c), float(r), float(r * c)};
    // Eight steps each way give 9 * 9 = 81 vertices and 8 * 8 * 2 = 128 faces.
    std::vector<Vec3> vertices(81);
    std::vector<Face> faces(128);
    Vec3* vo = vertices.data();
    Face* fo = faces.data();
    const PatchCounts counts = tessellatePatch(net, 8, 8, vo, fo);
    EXPECT_EQ(counts.vertices, 81);
    EXPECT_EQ(counts.faces, 128);
    // With a linear net the Bezier surface is (3u, 3v, 9uv) exactly at u, v = k / 8.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            // Evenly spaced control values 0, 1, 2, 3 make a cubic Bezier curve linear, so x is 3u
            // and y is 3v, and the product r * c becomes 9uv. As x and y depend on different
            // parameters, swapped directions show at once. The small tolerance covers float
            // rounding.
            const double u = i / 8.0, vv = j / 8.0;
            const Vec3& p = vertices[9 * i + j];
            EXPECT_NEAR(p.x, 3 * u, 1e-6) << i << "," << j;
            EXPECT_NEAR(p.y, 3 * vv, 1e-6) << i << "," << j;
            EXPECT_NEAR(p.z, 9 * u * vv, 1e-5) << i << "," << j;
        }
    // At the ends one weight is 1 and the others are 0, so the corner points of the net have to
    // come out to the bit.
    EXPECT_TRUE(sameBits(vertices[0], net[0]));
    EXPECT_TRUE(sameBits(vertices[80], net[15]));
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            // Vertex numbers run along j first, so k + 1 is the neighbour in j and k + 9 the one
            // in i. For i = 1, j = 2, k is 11, and faces 20 and 21 are (11, 20, 12) and (20, 21,
            // 12).
            const uint16_t k = uint16_t(9 * i + j);
            const Face* f = &faces[size_t(2 * (8 * i + j))];
            EXPECT_TRUE(f[0].a == k && f[0].b == k + 9 && f[0].c == k + 1) << show(f[0]);
            EXPECT_TRUE(f[1].a == k + 9 && f[1].b == k + 10 && f[1].c == k + 1) << show(f[1]);
        }
}

TEST(AuditTeaSet, BuildIsGatherTessellateOffsetThenWeld)
{
    resetButtons();
    // Building normalises the tables in place; later tests read them as published.
    const std::vector<Vec3> pot(teapotPoints, teapotPoints + teapotPointCount),
        cup(teacupPoints, teacupPoints + teacupPointCount), spoon(teaspoonPoints, teaspoonPoints + teaspoonPointCount);
    const TeaSetSelection selection = teaSet.selection;
    const float tolerances[] = {0.009f, 0.0009f, 0.00009f};
    const uint32_t bits[] = {0x3C1374BC, 0x3A6BEDFA, 0x38BCBE62};
    for (int state = 0; state < 3; ++state) {
        uint32_t b;
        const float t = teaSetWeldTolerance(state);
        std::memcpy(&b, &t, 4);
        EXPECT_EQ(b, bits[state]);
        EXPECT_TRUE(sameBits(t, tolerances[state]));
    }
    for (TeaSetPiece piece : {TeaSetPiece::pot, TeaSetPiece::cup, TeaSetPiece::spoon}) {
        buildTeaSet(piece, 0.0009f);
        // Read after the build, because the selection describes the piece just built and its
        // points have been normalised by then.
        const TeaSetSelection& s = teaSet.selection;
        // The control points are normalised now; rebuild from them the plain way.
        std::vector<Vec3> v(size_t(s.patchCount) * 81);
        std::vector<Face> f(size_t(s.patchCount) * 128);
        for (int p = 0; p < s.patchCount; ++p) {
            Vec3 net[16];
            for (int k = 0; k < 16; ++k)
                net[k] = s.points[s.patches[p][k]];
            Vec3* vo = &v[size_t(81) * p];
            Face* fo = &f[size_t(128) * p];
            tessellatePatch(net, 8, 8, vo, fo);
            for (int k = 0; k < 128; ++k) {
                Face& q = f[size_t(128) * p + k];
                // Each patch numbers its vertices from 0, so patch p is moved up by 81 p: corner 9
                // of patch 2 becomes 171.
                q = Face{uint16_t(q.a + 81 * p), uint16_t(q.b + 81 * p), uint16_t(q.c + 81 * p)};
            }
        }
        // The weld runs over the whole piece after the offsets, so vertices that neighbouring
        // patches share along their seams are joined too.
        plain::weld(v, f, 0.0009f);
        expectSameVertices(v, mesh.vertices, mesh.vertexCount, "tea-set vertex");
        expectSameFaces(f, mesh.faces, mesh.faceCount, "tea-set face");
        EXPECT_EQ(plain::edgeList(f).size(), mesh.edgeCount);
    }
    // The point tables, the selection and the mesh are globals, so they are put back for the tests
    // that follow.
    std::copy(pot.begin(), pot.end(), teapotPoints);
    std::copy(cup.begin(), cup.end(), teacupPoints);
    std::copy(spoon.begin(), spoon.end(), teaspoonPoints);
    teaSet.selection = selection;
    releaseStore();
    mesh = Mesh{};
}

// ---------------------------------------------------------------- swept surfaces

class AuditProfile : public AuditMesh {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the tear-down runs the other way round. The profile is
        // a global, so its former state is kept in saved and restored afterwards.
        AuditMesh::SetUp();
        saved = profile;
        profile = ProfileState{};
        const ProfilePoint points[8] = {{40, 300}, {90, 120}, {200, 380}, {260, 60},
                                        {300, 90}, {330, 200}, {280, 350}, {390, 390}};
        std::copy(points, points + 8, profile.profilePoints);
        profile.axisHandles[0] = {15, 15};
        profile.axisHandles[1] = {30, 52};
        // The three numbers are used as the z, y and x angles in that order, in steps of 1 / 256
        // of a turn; turn does the reordering.
        profile.segmentAngles[0][0] = 44, profile.segmentAngles[0][1] = 200, profile.segmentAngles[0][2] = 0;
        profile.segmentAngles[1][0] = 3, profile.segmentAngles[1][1] = 17, profile.segmentAngles[1][2] = 0;
    }
    void TearDown() override
    {
        profile = saved;
        AuditMesh::TearDown();
    }
    ProfileState saved;

    static std::vector<Vec3> samples()
    {
        // Two segments of four control points give 24 samples each. k starts at 1, so t = 0 is
        // left out and t = 1 is included: sample 23 is the end point (260, 60) of the first
        // segment. The second segment has a start point of its own and does not share the first
        // one's end.
        std::vector<Vec3> out;
        for (int s = 0; s < 2; ++s) {
            const ProfilePoint* p = profile.profilePoints + 4 * s;
            for (int k = 1; k <= 24; ++k) {
                const float t = float(k) / 24, u = 1 - t;
                const float w0 = u * u * u, w1 = 3 * t * u * u, w2 = 3 * t * t * u, w3 = t * t * t;
                out.push_back(Vec3{((w0 * float(p[0].x) + w1 * float(p[1].x)) + w2 * float(p[2].x)) + w3 * float(p[3].x),
                                   ((w0 * float(p[0].y) + w1 * float(p[1].y)) + w2 * float(p[2].y)) + w3 * float(p[3].y),
                                   0});
            }
        }
        return out;
    }
    static Vec3 handleDifference()
    {
        // For the handles of this fixture the difference is (15, 37, 0). The surfaces of
        // revolution use its direction as the axis, the tubes use its length, about 39.9, as the
        // radius.
        return Vec3{float(profile.axisHandles[1].x) - float(profile.axisHandles[0].x),
                    float(profile.axisHandles[1].y) - float(profile.axisHandles[0].y), 0};
    }
    // Centre of the part's bounding box out, the frame rotation with a1, a2, a0 as
    // the y, x and z angles, the centre back.
    static void turn(Vec3* v, size_t n, const uint32_t a[3])
    {
        // lo and hi start from the first vertex, so n must be at least 1. The turn is about the
        // middle of the bounding box and not about the mean of the vertices, so the spacing of the
        // samples does not shift it.
        Vec3 lo = v[0], hi = v[0];
        for (size_t i = 0; i < n; ++i) {
            lo = Vec3{v[i].x < lo.x ? v[i].x : lo.x, v[i].y < lo.y ? v[i].y : lo.y, v[i].z < lo.z ? v[i].z : lo.z};
            hi = Vec3{v[i].x > hi.x ? v[i].x : hi.x, v[i].y > hi.y ? v[i].y : hi.y, v[i].z > hi.z ? v[i].z : hi.z};
        }
        const Vec3 c{(hi.x + lo.x) / 2, (hi.y + lo.y) / 2, (hi.z + lo.z) / 2};
        const Mat3 m = plain::frameRotation(int(a[1]), int(a[2]), int(a[0]));
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = plain::times(Vec3{v[i].x - c.x, v[i].y - c.y, v[i].z - c.z}, m);
            v[i] = Vec3{p.x + c.x, p.y + c.y, p.z + c.z};
        }
    }
    static void revolution(const Vec3* s, Vec3* out, const uint32_t a[3])
    {
        // Copy k of the 24 samples is turned in steps of 15 degrees about an axis through the
        // origin. As axisRotation is the identity at 90 degrees, copy 6 is the profile itself, up
        // to rounding.
        const Vec3 u = plain::unit(handleDifference());
        for (int k = 0; k < 24; ++k)
            for (int c = 0; c < 24; ++c)
                out[24 * k + c] = plain::times(s[c], plain::axisRotation(u, 15 * k));
        turn(out, 576, a);
    }
    static void revolutionFaces(int base, std::vector<Face>& f)
    {
        auto v = [base](int k, int c) { return uint16_t(base + 24 * k + c); };
        for (int k = 0; k <= 22; ++k)
            for (int c = 0; c <= 22; ++c) {
                f.push_back({v(k, c), v(k + 1, c), v(k, c + 1)});
                f.push_back({v(k, c + 1), v(k + 1, c), v(k + 1, c + 1)});
            }
        // The loops above join copies 0 to 22 with the next one; this one joins copy 23 with copy
        // 0 and closes the surface. One part has 23 * 23 * 2 + 23 * 2 = 1104 faces.
        for (int c = 0; c <= 22; ++c) {
            f.push_back({v(0, c), v(0, c + 1), v(23, c)});
            f.push_back({v(23, c), v(0, c + 1), v(23, c + 1)});
        }
    }
    static void tube(const Vec3* S, int rings, Vec3* out, const uint32_t a[3])
    {
        // Ring r lies around the middle of the step from sample r to r + 1, so S must hold rings +
        // 1 samples. The vector q has half the step along the path and the radius in z; turning it
        // about the path direction leaves the first part in place and swings the second round the
        // circle.
        const Vec3 h = handleDifference();
        const float L = std::sqrt(h.x * h.x + h.y * h.y);
        for (int r = 0; r < rings; ++r) {
            const Vec3 step{S[r + 1].x - S[r].x, S[r + 1].y - S[r].y, 0};
            const Vec3 d = plain::unit(step);
            const Vec3 q{step.x / 2, step.y / 2, L};
            for (int j = 0; j < 24; ++j) {
                // The angles run from 15 to 360 degrees, 24 points with none repeated. Adding S[r]
                // brings the ring to its place, and z needs no offset because the samples lie in
                // the plane z = 0.
                const Vec3 p = plain::times(q, plain::axisRotation(d, 15 * (j + 1)));
                out[24 * r + j] = Vec3{p.x + S[r].x, p.y + S[r].y, p.z};
            }
        }
        turn(out, size_t(24) * rings, a);
    }
    static void tubeFaces(int base, int rows, std::vector<Face>& f)
    {
        auto v = [base](int r, int j) { return uint16_t(base + 24 * r + j); };
        // Row r joins ring r with ring r + 1, so rows = 22 uses rings 0 to 22. The two faces after
        // the inner loop join column 23 with column 0 and close the tube, which makes 48 faces per
        // row.
        for (int r = 0; r < rows; ++r) {
            for (int j = 0; j <= 22; ++j) {
                f.push_back({v(r, j), v(r + 1, j), v(r, j + 1)});
                f.push_back({v(r + 1, j), v(r + 1, j + 1), v(r, j + 1)});
            }
            f.push_back({v(r, 0), v(r, 23), v(r + 1, 0)});
            f.push_back({v(r + 1, 0), v(r, 23), v(r + 1, 23)});
        }
    }
};

TEST_F(AuditProfile, AxisRotationIsTheStatedMatrix)
{
    const Vec3 axes[] = {{1, 0, 0}, {0.6f, 0.8f, 0}, plain::unit({1, 1, 0}), plain::unit({-3, 7, 0})};
    for (const Vec3& u : axes)
        for (int deg = 0; deg <= 360; deg += 15) {
            const Mat3 want = plain::axisRotation(u, deg), got = axisRotation(u, deg);
            for (int i = 0; i < 9; ++i)
                ASSERT_TRUE(sameBits(want.m[i], got.m[i])) << show(u) << " " << deg << " element " << i;
        }
    // The turn's frame rotation is the frame's own.
    for (int k = 0; k < 256; k += 7) {
        // Multiplying by 5 and 11 and masking with 255 spreads the three angles over the circle;
        // for k = 56 the second is 280 & 255 = 24.
        const Mat3 want = plain::frameRotation(k, (k * 5) & 255, (k * 11) & 255);
        const Mat3 got = rotationFromAngles(k, (k * 5) & 255, (k * 11) & 255);
        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE(sameBits(want.m[i], got.m[i])) << k << " element " << i;
    }
}

TEST_F(AuditProfile, SamplesAreTheStatedBezierPoints)
{
    // The samples are produced as a by-product of drawing the profile, so the drawing has to come
    // before they are read.
    drawProfile();
    expectSameVertices(samples(), profile.profileSamples, 48, "sample");
}

TEST_F(AuditProfile, SurfacesMatchThePlainConstruction)
{
    const std::vector<Vec3> S = samples();
    for (int which = 0; which < 3; ++which) {
        std::vector<Vec3> v(1152);
        std::vector<Face> f;
        // Number of vertices that remain after the construction; the default is two parts of 24 *
        // 24 = 576.
        uint16_t keep = 1152;
        if (which == 0) {
            revolution(&S[0], &v[0], profile.segmentAngles[0]);
            revolution(&S[24], &v[576], profile.segmentAngles[1]);
            revolutionFaces(0, f);
            revolutionFaces(576, f);
        } else if (which == 1) {
            // With 24 rings the first tube reaches sample 24, the first of the second segment. The
            // second tube gets 23 rings, since there is no sample behind the last one.
            tube(&S[0], 24, &v[0], profile.segmentAngles[0]);
            tube(&S[24], 23, &v[576], profile.segmentAngles[1]);
            tubeFaces(0, 22, f);
            tubeFaces(576, 21, f);
            // 1104 is 576 + 22 * 24. The second tube's last ring is built and takes part in the
            // bounding box of its turn, but it belongs to no face and is cut off before the
            // normalisation.
            keep = 1104;
        } else {
            tube(&S[0], 24, &v[0], profile.segmentAngles[0]);
            tubeFaces(0, 22, f);
            revolution(&S[24], &v[576], profile.segmentAngles[1]);
            revolutionFaces(576, f);
        }
        v.resize(keep);
        // Both parts are normalised together, so their sizes and positions relative to each other
        // are kept.
        plain::normalizeObject(v);
        // These counts only size the store, with room for more than the surfaces need. The
        // builders set their own counts, and the comparison below checks them.
        mesh.vertexCount = 1440;
        mesh.faceCount = 2304;
        allocateStore();
        // Drawing fills the samples that the three builders work from, so it has to precede them.
        drawProfile();
        if (which == 0)
            buildRevolution();
        else if (which == 1)
            buildPipe();
        else
            buildRevolutionPipe();
        const char* names[] = {"r.s.", "pipe", "r.sp"};
        expectSameFaces(f, mesh.faces, mesh.faceCount, names[which]);
        expectSameVertices(v, mesh.vertices, mesh.vertexCount, names[which]);
    }
}

// ---------------------------------------------------------------- button table

TEST(AuditButtons, TableAsListed)
{
    struct Row {
        uint16_t id;
        const char* label;
        uint16_t x1, y1, x2, y2;
        uint8_t states;
        const char* stateLabels;  // the labels run together, 4 characters each; null for none
        uint8_t initial;
        uint16_t key, key2;
    };
    const Row rows[buttonCount] = {
        {1, "rotary    ", 2, 2, 85, 20, 4, "y   x   z   cust", 0, 0x7B, 0},
        {2, "mot. blur ", 2, 22, 85, 40, 2, "on  off ", 1, 0x70, 0},
        {3, "zoom in   ", 2, 42, 85, 60, 2, nullptr, 0, 0x72, 0x6B},
        {4, "zoom out  ", 2, 62, 85, 80, 2, nullptr, 0, 0x73, 0x6D},
        {5, "tex. mapp.", 2, 82, 85, 100, 4, "p.xyp.xzp.yzsph.", 0, 0x74, 0},
        {6, "ran. light", 2, 102, 85, 120, 2, nullptr, 0, 0x09, 0},
        {7, "dr. model ", 2, 122, 85, 140, 18, nullptr, 17, 0x20, 0},
        {8, "bumps     ", 2, 142, 85, 160, 2, "randtex ", 0, 0x75, 0},
        {9, "texture   ", 2, 162, 85, 180, 3, "str.xor none", 0, 0x76, 0},
        {10, "save obj. ", 2, 182, 85, 200, 2, nullptr, 0, 0x77, 0},
        {11, "run / stop", 2, 202, 85, 220, 2, "stoprun ", 1, 0x7A, 0},
        {12, "cur.segm. ", 2, 222, 85, 240, 2, nullptr, 0, 0x78, 0},
        {13, "do displ. ", 130, 2, 212, 20, 2, nullptr, 0, 0x44, 0},
        {14, "do triang.", 130, 22, 212, 40, 2, nullptr, 0, 0x54, 0},
        {15, "cur object", 130, 42, 212, 60, 6, "filehrt tetrr.s.piper.sp", 0, 0x71, 0},
        {16, "rand. shd.", 130, 62, 212, 80, 255, nullptr, 0, 0x55, 0},
        {17, "edit mesh.", 130, 82, 212, 100, 4, "off vertfaceedge", 0, 0x56, 0},
        {18, "set t.area", 130, 102, 212, 120, 2, "on  off ", 1, 0x57, 0},
        {19, "set t. col", 130, 122, 212, 140, 2, "whitblck", 0, 0x43, 0},
        {20, "dsp factor", 130, 142, 212, 160, 4, "1   2   3   4   ", 0, 0x46, 0},
        {21, "bezier sr.", 130, 162, 212, 180, 4, "mainpot cup spoo", 0, 0x42, 0},
        {22, "set ap tol", 130, 182, 212, 200, 3, "1   2   3   ", 1, 0x41, 0},
        {23, "b. derives", 130, 202, 212, 220, 2, "on  off ", 1, 0x45, 0},
        {24, "t&d wh|pos", 130, 222, 212, 240, 2, "wholposi", 0, 0x46, 0},
        {25, "speed     ", 258, 2, 340, 20, 2, "idlefull", 0, 0x47, 0},
        {26, "rm unu ver", 258, 22, 340, 40, 2, nullptr, 0, 0x48, 0},
    };
    resetButtons();
    for (int i = 0; i < buttonCount; ++i) {
        const Row& r = rows[i];
        const Button& b = buttonTable[i];
        SCOPED_TRACE(r.label);
        EXPECT_EQ(b.pressed, 0);
        EXPECT_EQ(b.id, r.id);
        EXPECT_STREQ(b.label, r.label);
        EXPECT_EQ(b.x1, r.x1);
        EXPECT_EQ(b.y1, r.y1);
        EXPECT_EQ(b.x2, r.x2);
        EXPECT_EQ(b.y2, r.y2);
        EXPECT_EQ(b.stateCount, r.states);
        EXPECT_EQ(b.state, r.initial);
        EXPECT_EQ(b.key, r.key);
        EXPECT_EQ(b.key2, r.key2);
        // Comes before the loop and is fatal, because the loop reads the button's labels whenever
        // the row has some.
        ASSERT_EQ(b.stateLabels == nullptr, r.stateLabels == nullptr);
        // Label k starts at character 4 * k of the row's string: for "y   x   z   cust" state 2
        // begins at character 8 and is "z   ".
        for (int k = 0; r.stateLabels && k < r.states; ++k)
            EXPECT_EQ(std::string(b.stateLabels[k]), std::string(r.stateLabels + 4 * k, 4)) << k;
    }
    // One more entry follows the last button and is marked by this value in pressed, so the table
    // holds buttonCount + 1 entries.
    EXPECT_EQ(buttonTable[buttonCount].pressed, 0xFFFF);
    // First match wins: F advances "dsp factor", never "t&d wh|pos"; every
    // advance posts the id, the last state wraps to 0.
    advanceHotKey(0x46);
    EXPECT_EQ(pendingCommand, 20);
    EXPECT_EQ(stateOf(btnDisplaceFactor), 1);
    EXPECT_EQ(stateOf(btnAreaWholePos), 0);
    // The button has 255 states, so 254 is the last and the next press must give 0, not 255.
    buttonTable[btnRandomShadow].state = 254;
    advanceButton(buttonTable[btnRandomShadow]);
    EXPECT_EQ(stateOf(btnRandomShadow), 0);
    EXPECT_EQ(pendingCommand, 16);
    // The right and bottom edges belong to a button: (85, 20) is a hit and x = 86 is not. Row 21
    // lies in the gap between one button that ends at 20 and the next that starts at 22.
    EXPECT_EQ(buttonAt(85, 20), &buttonTable[btnRotary]);
    EXPECT_EQ(buttonAt(86, 20), nullptr);
    EXPECT_EQ(buttonAt(340, 40), &buttonTable[btnRemoveUnused]);
    EXPECT_EQ(buttonAt(2, 21), nullptr);
    resetButtons();
}

TEST_F(AuditMesh, PanelShowsEveryLabelAtItsPlace)
{
    // States other than the initial ones, so the state text must follow the current state. The
    // second button has no state labels and must show nothing in spite of its state 9.
    setState(btnCurrentObject, 4);
    setState(btnRandomShadow, 9);
    drawPanel();
    const uint32_t* panel = screen.panelBitmap;
    // Ink of each glyph white; the glyph's background never white.
    const auto expectText = [&](int x, int y, const char* text, int n) {
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < 16; ++r)
                for (int i = 0; i < 8; ++i) {
                    // A clear bit in the glyph row is ink and a set bit is background. Bit 0 is
                    // the leftmost pixel, and the panel has 400 pixels per row.
                    const bool ink = !(glyphRow(uint8_t(text[c]), r) & (1u << i));
                    const uint32_t pixel = panel[(y + r) * 400 + x + 8 * c + i];
                    ASSERT_EQ(pixel == 0x00FFFFFFu, ink) << text << " char " << c << " row " << r << " bit " << i;
                }
    };
    int labelled = 0;
    for (int b = 0; b < buttonCount; ++b) {
        const Button& button = buttonTable[b];
        // Ten characters of 8 pixels start 3 pixels inside the button and fill it almost to the
        // right edge. The state text lies outside, 93 pixels from the left edge: for a button at x
        // = 2 it takes columns 95 to 126, before the next column of buttons at 130.
        expectText(button.x1 + 3, button.y1, button.label, 10);
        if (button.stateLabels) {
            expectText(button.x1 + 93, button.y1, button.stateLabels[button.state], 4);
            ++labelled;
        } else {
            // Buttons without state labels show no state: nothing white there.
            for (int r = 0; r < 16; ++r)
                for (int i = 0; i < 32; ++i)
                    ASSERT_NE(panel[(button.y1 + r) * 400 + button.x1 + 93 + i], 0x00FFFFFFu) << button.label;
        }
        // Outline corners in green.
        EXPECT_EQ(panel[button.y1 * 400 + button.x1], 0x0000FF00u) << button.label;
        EXPECT_EQ(panel[button.y2 * 400 + button.x2], 0x0000FF00u) << button.label;
    }
    // Counting the labelled buttons shows that both branches above ran as often as the table says.
    EXPECT_EQ(labelled, 16);
}

// ---------------------------------------------------------------- pointer input and rotation

platform::Message message(platform::MessageType type, int x, int y)
{
    // The coordinates are narrowed to 16 bits, as the window procedure receives them; the fields
    // not set here keep their defaults.
    platform::Message m;
    m.type = type;
    m.x = int16_t(x);
    m.y = int16_t(y);
    return m;
}

TEST_F(AuditMesh, RightDragStepsAreSixteenBitDifferences)
{
    using platform::MessageType;
    // Each cell holds its own number, so any wrong shift is visible.
    for (uint32_t i = 0; i < uint32_t(mapCells); ++i)
        textureImage[i] = i;
    std::vector<uint32_t> want(textureImage, textureImage + mapCells);
    pointer = PointerState{};
    // Each move scrolls by the previous position minus the current one.
    const int path[][2] = {{100, 200}, {97, 204}, {-3, 204}, {-3, -1}, {32767, -1}, {-32768, 3}, {-32768, 3}};
    windowProcedure(message(MessageType::RightDown, path[0][0], path[0][1]));
    for (int k = 1; k < 7; ++k) {
        windowProcedure(message(MessageType::MouseMove, path[k][0], path[k][1]));
        // Going from 32767 to -32768 gives 65535, which is -1 as a 16-bit number, so the texture
        // moves by one column. Going from -3 to 32767 gives -32770, which wraps to 32766; that is
        // beyond the 512 columns and nothing moves.
        const int dx = int16_t(int16_t(path[k - 1][0]) - int16_t(path[k][0]));
        const int dy = int16_t(int16_t(path[k - 1][1]) - int16_t(path[k][1]));
        if (dx > -512 && dx < 512 && dy > -512 && dy < 512)
            plain::scroll(want, dx, dy);
        ASSERT_EQ(0, std::memcmp(want.data(), textureImage, sizeof(uint32_t) * mapCells)) << "move " << k;
    }
    // After the button is released a move must leave the texture alone; the last comparison checks
    // this.
    windowProcedure(message(MessageType::RightUp, 0, 0));
    windowProcedure(message(MessageType::MouseMove, 10, 10));
    ASSERT_EQ(0, std::memcmp(want.data(), textureImage, sizeof(uint32_t) * mapCells)) << "after release";
    makeStripeTexture();
}

TEST_F(AuditMesh, PressPicksAtXMinusOneDragFollowsAtXAndIsClamped)
{
    using platform::MessageType;
    const int w = screen.renderWidth, h = screen.renderHeight;
    loadMesh({{50, 60, 0}, {0, 0, 0}}, {{0, 1, 1}});
    mesh.viewVertices[0] = Vec3{50, 60, 0};
    setState(btnEditMesh, 1);
    drawEditMarkers(editMode());
    // Marker columns 47..52 and rows 57..62 in view pixels; the press converts
    // with (x - 1, y - 30): client x 48 is view 47, client x 47 is view 46.
    windowProcedure(message(MessageType::LeftDown, 47, 57 + 30));
    EXPECT_FALSE(meshElementSelected(editMode()));
    windowProcedure(message(MessageType::LeftDown, 48, 57 + 30));
    ASSERT_TRUE(meshElementSelected(editMode()));
    EXPECT_EQ(meshEditDrag.startX, 47);
    EXPECT_EQ(meshEditDrag.startY, 57);
    struct Move {
        int x, y, wantX, wantY;
    };
    // A move converts with (x, y - 30), without the minus one of the press, and is then held
    // between 6 and the size minus 6. So (2, 20) becomes (2, -10) and ends at (6, 6).
    const Move moves[] = {{48, 87, 48, 57}, {2, 20, 6, 6}, {w + 50, h + 80, w - 6, h - 6}, {-5, 5000, 6, h - 6},
                          {w - 6, 30 + h - 6, w - 6, h - 6}, {7, 37, 7, 7}};
    for (const Move& m : moves) {
        windowProcedure(message(MessageType::MouseMove, m.x, m.y));
        EXPECT_EQ(meshEditDrag.currentX, m.wantX) << m.x << "," << m.y;
        EXPECT_EQ(meshEditDrag.currentY, m.wantY) << m.x << "," << m.y;
    }
    // The release converts with (x, y - 30): client x 53 is view 53, past the
    // marker, so nothing is committed; client x 52 lands on it.
    view.viewMatrix = Mat3{{2, 0, 0, 0, 0, 4, 0, -8, 0}};
    const Vec3 before = mesh.vertices[0];
    windowProcedure(message(MessageType::LeftUp, 53, 60 + 30));
    // A release that misses the marker still ends the selection, which is why the next step has to
    // press again.
    EXPECT_FALSE(meshElementSelected(editMode()));
    EXPECT_TRUE(sameBits(mesh.vertices[0], before));
    windowProcedure(message(MessageType::LeftDown, 50, 60 + 30));
    ASSERT_TRUE(meshElementSelected(editMode()));
    windowProcedure(message(MessageType::LeftUp, 52, 62 + 30));
    EXPECT_FALSE(meshElementSelected(editMode()));
    // The inverse of this matrix is {0.5, 0, 0, 0, 0, -0.125, 0, 0.25, 0}, so the vertex becomes
    // half the x offset from the centre, 0, and minus an eighth of the y offset. It uses the drawn
    // position (50, 60) and not the pointer's (52, 62).
    const Vec3 want =
        plain::times(Vec3{50 - float(screen.centreX), 60 - float(screen.centreY), 0}, plain::inverse(view.viewMatrix));
    EXPECT_TRUE(sameBits(mesh.vertices[0], want)) << show(mesh.vertices[0]) << " want " << show(want);
}

TEST_F(AuditMesh, AreaCornerGrabbedAtXMinusOneAndMovedClamped)
{
    using platform::MessageType;
    setState(btnSetTextureArea, 0);
    workArea.x1 = 20, workArea.y1 = 30, workArea.x2 = 200, workArea.y2 = 300;
    // The pick buffer is cleared first, so that the two handles drawn next are its only content.
    std::memset(screen.pickBuffer, 0, pickBufferBytes());
    drawWorkArea();
    // Second corner's handle: view columns 197..202, rows 297..302.
    windowProcedure(message(MessageType::LeftDown, 203, 300 + 30));
    EXPECT_EQ(workArea.grabbed, AreaCorner::Second);
    windowProcedure(message(MessageType::MouseMove, 1000, 2));
    EXPECT_EQ(workArea.x2, float(screen.renderWidth - 6));
    EXPECT_EQ(workArea.y2, 6.0f);
    // Here the move takes off one from x as the press does, so (101, 130) gives (100, 100); the
    // drag of a mesh element keeps x as it is.
    windowProcedure(message(MessageType::MouseMove, 101, 130));
    EXPECT_EQ(workArea.x2, 100.0f);
    EXPECT_EQ(workArea.y2, 100.0f);
    windowProcedure(message(MessageType::LeftUp, 101, 130));
    EXPECT_EQ(workArea.grabbed, AreaCorner::None);
    // After the release the corner must not follow the pointer any more, and the other corner has
    // kept its place through the whole drag.
    windowProcedure(message(MessageType::MouseMove, 150, 150));
    EXPECT_EQ(workArea.x2, 100.0f);
    EXPECT_EQ(workArea.x1, 20.0f);
}

TEST_F(AuditMesh, RotationStepsAndCustomDrags)
{
    struct Case {
        int rotary, run, edit;
        int frames;
        int32_t y, x, z;
    };
    // One frame adds one step to the angle that the rotary state selects. After 257 frames the
    // third case reads 1, as the angle wraps at 256. With run off or with mesh editing on, as in
    // the last two cases, nothing moves.
    const Case cases[] = {
        {0, 1, 0, 3, 3, 0, 0}, {1, 1, 0, 2, 0, 2, 0}, {2, 1, 0, 257, 0, 0, 1}, {0, 0, 0, 5, 0, 0, 0},
        {2, 1, 2, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        rotation = RotationState{};
        setState(btnRotary, c.rotary);
        setState(btnRunStop, c.run);
        setState(btnEditMesh, c.edit);
        for (int f = 0; f < c.frames; ++f)
            advanceRotation(rotationSettings());
        EXPECT_EQ(rotation.angleY, c.y);
        EXPECT_EQ(rotation.angleX, c.x);
        EXPECT_EQ(rotation.angleZ, c.z);
    }
    // Custom: a quarter of the unsigned 16-bit travel, taken mod 256.
    struct Drag {
        int x0, y0, x1, y1;
        int32_t angleX, angleY;
    };
    // The travel of 40 gives 40 / 4 = 10. A travel of -4 is 65532 as an unsigned 16-bit number, a
    // quarter of it is 16383, and modulo 256 that is 255, one step back. Horizontal travel drives
    // angleX and vertical travel angleY. A drag that starts at x = 0 turns nothing.
    const Drag drags[] = {{100, 100, 140, 100, 10, 0}, {100, 100, 96, 100, 255, 0}, {100, 100, 99, 107, 255, 1},
                          {0, 100, 200, 300, 0, 0}};
    setState(btnRotary, 3);
    // Mesh editing is on here, which stops the fixed axes but must not stop the custom mode.
    setState(btnEditMesh, 1);
    for (const Drag& d : drags) {
        rotation = RotationState{};
        beginCustomDrag(rotationSettings(), d.x0, d.y0);
        moveCustomDrag(rotationSettings(), d.x1, d.y1);
        // The drag calls record the travel, and the angles are read after one advance, so all
        // three calls are needed in this order.
        advanceRotation(rotationSettings());
        EXPECT_EQ(rotation.angleX, d.angleX) << d.x0 << "->" << d.x1;
        EXPECT_EQ(rotation.angleY, d.angleY) << d.y0 << "->" << d.y1;
        endCustomDrag();
    }
}

}  // namespace
