// Owns the profile (control points, axis handles, current segment, segment
// angles, samples), the ProfileImage and the editor's drag and turn state, and
// writes the three swept surfaces into the mesh store. Everything runs on the
// window thread between frames. The buttons are read here only to route the
// pointer; the dispatch and the window procedure decide when to call.
#include "sources/profile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "maps/light_sources.h"
#include "mesh/mesh_store.h"
#include "mesh/model.h"
#include "mesh/normals.h"
#include "mesh/tex_coords.h"
#include "core/convert.h"
#include "core/view.h"
#include "raster/shapes.h"
#include "core/screen.h"
#include "platform/platform.h"
#include "raster/lines.h"

ProfileState profile;
alignas(64) uint32_t profileImage[400 * 430];

namespace {

constexpr int imageSize = 400;         // drawn width and height of the ProfileImage
constexpr int imageMax = imageSize - 1;
constexpr int stepDegrees = 15;        // 360 / 24
constexpr int ringRows = sweepCopies;  // rings per tube

constexpr uint32_t controlPointColour = 0x00FF0000u;
constexpr uint32_t axisHandleColour = 0x0000FFFFu;

// Generated parts before they are copied into the store: a part per segment.
struct SweptWork {
    Vec3 vertices[2 * segmentVertexCount];
    Face faces[sweptStoreFaceCount];
};
SweptWork work;

bool sweptState(int state) { return state >= objectRevolution && state <= objectRevolutionPipe; }

// 5 x 5 pixels from x - 5 to x - 1 and y - 2 to y + 2, the position first
// clamped to 5 .. 395, so the square always lies inside the image.
void drawProfileMarker(ProfilePoint p, uint32_t id, uint32_t colour)
{
    const int x = std::clamp(int(p.x), 5, 395), y = std::clamp(int(p.y), 5, 395);
    const uint32_t pixel = (id << 24) | colour;
    for (int row = y - 2; row <= y + 2; ++row)
        for (int column = x - 5; column <= x - 1; ++column)
            profileImage[row * imageSize + column] = pixel;
}

void drawProfileLine(ProfilePoint a, ProfilePoint b)
{
    DrawLine(a.x, a.y, b.x, b.y);
}

// The 24 samples t = 1/24 .. 24/24 of one cubic segment, four parameter values
// at a time: each control point's four Bernstein weights form one four-lane row.
void sampleSegment(const ProfilePoint* p, Vec3* out)
{
    for (int group = 0; group < profileSampleCount / 4; ++group) {
        float w[4][4];  // [control point][lane]
        for (int lane = 0; lane < 4; ++lane) {
            const float t = float(4 * group + lane + 1) / float(profileSampleCount);
            const float s = 1.0f - t;
            w[0][lane] = (s * s) * s;
            w[1][lane] = ((3.0f * t) * s) * s;
            w[2][lane] = ((3.0f * t) * t) * s;
            w[3][lane] = (t * t) * t;
        }
        for (int lane = 0; lane < 4; ++lane) {
            const auto sum = [&](float a, float b, float c, float d) {
                return ((w[0][lane] * a + w[1][lane] * b) + w[2][lane] * c) + w[3][lane] * d;
            };
            out[4 * group + lane] = Vec3{sum(float(p[0].x), float(p[1].x), float(p[2].x), float(p[3].x)),
                                         sum(float(p[0].y), float(p[1].y), float(p[2].y), float(p[3].y)), 0.0f};
        }
    }
}

// Unit vector of (dx, dy, 0); the fallback when the vector has no length, so no
// non-finite value ever reaches the vertices.
Vec3 unitInPlane(float dx, float dy, const Vec3& fallback)
{
    const float lengthSquared = dx * dx + dy * dy;
    if (!(lengthSquared > 0.0f))
        return fallback;
    const float r = reciprocalSqrt(lengthSquared);
    const Vec3 u{dx * r, dy * r, 0.0f};
    return std::isfinite(u.x) && std::isfinite(u.y) ? u : fallback;
}

// Coinciding handles give no direction; the surface then turns about the
// image's vertical.
constexpr Vec3 fallbackAxis{0.0f, 1.0f, 0.0f};

Vec3 axisDirection()
{
    const ProfilePoint* h = profile.axisHandles;
    return unitInPlane(float(h[1].x) - float(h[0].x), float(h[1].y) - float(h[0].y), fallbackAxis);
}

float tubeRadius()
{
    const ProfilePoint* h = profile.axisHandles;
    const float dx = float(h[1].x) - float(h[0].x), dy = float(h[1].y) - float(h[0].y);
    return std::sqrt(dx * dx + dy * dy);
}

// The segment turn: about the part's bounding-box centre by the frame rotation
// built from a1 (as angleY), a2 (as angleX) and a0 (as angleZ).
void turnPart(Vec3* v, size_t count, const uint32_t angles[3])
{
    if (count == 0)
        return;
    Vec3 lo = v[0], hi = v[0];
    for (size_t i = 1; i < count; ++i) {
        lo = Vec3{std::min(lo.x, v[i].x), std::min(lo.y, v[i].y), std::min(lo.z, v[i].z)};
        hi = Vec3{std::max(hi.x, v[i].x), std::max(hi.y, v[i].y), std::max(hi.z, v[i].z)};
    }
    const Vec3 centre{(hi.x + lo.x) / 2.0f, (hi.y + lo.y) / 2.0f, (hi.z + lo.z) / 2.0f};
    for (size_t i = 0; i < count; ++i)
        v[i] = vec3Sub(v[i], centre);
    const Mat3 turn = rotationFromAngles(int(angles[1] & 255), int(angles[2] & 255), int(angles[0] & 255));
    mat3TransformArray(turn, v, v, count);
    for (size_t i = 0; i < count; ++i)
        v[i] = Vec3{v[i].x + centre.x, v[i].y + centre.y, v[i].z + centre.z};
}

// Revolution of one segment's samples about u through the image origin: copy k
// is the samples times R(u, 15 k degrees). Vertex 24 k + c of the part.
void revolveSegment(const Vec3* samples, const Vec3& u, Vec3* out)
{
    for (int k = 0; k < sweepCopies; ++k)
        mat3TransformArray(axisRotation(u, stepDegrees * k), samples, out + k * profileSampleCount,
                           profileSampleCount);
}

Face* revolutionFaces(uint16_t base, Face* f)
{
    const auto v = [base](int k, int c) { return uint16_t(base + profileSampleCount * k + c); };
    for (int k = 0; k < sweepCopies - 1; ++k)
        for (int c = 0; c < profileSampleCount - 1; ++c) {
            *f++ = Face{v(k, c), v(k + 1, c), v(k, c + 1)};
            *f++ = Face{v(k, c + 1), v(k + 1, c), v(k + 1, c + 1)};
        }
    // Closing the revolution; the sample direction stays open.
    const int last = sweepCopies - 1;
    for (int c = 0; c < profileSampleCount - 1; ++c) {
        *f++ = Face{v(0, c), v(0, c + 1), v(last, c)};
        *f++ = Face{v(last, c), v(0, c + 1), v(last, c + 1)};
    }
    return f;
}

// Rings 0 .. rings - 1 of a tube of radius L along samples S: ring r is a circle
// about the direction S[r + 1] - S[r], centred half-way between the two.
// Vertex 24 r + j of the part. Reads S[0 .. rings].
void tubeSegment(const Vec3* S, int rings, float L, Vec3* out)
{
    Vec3 d{1.0f, 0.0f, 0.0f};  // a repeated sample keeps the last direction
    for (int r = 0; r < rings; ++r) {
        const float dx = S[r + 1].x - S[r].x, dy = S[r + 1].y - S[r].y;
        d = unitInPlane(dx, dy, d);
        const Vec3 q{dx / 2.0f, dy / 2.0f, L};
        for (int j = 0; j < sweepCopies; ++j) {
            Vec3 p;
            mat3TransformArray(axisRotation(d, stepDegrees * (j + 1)), &q, &p, 1);
            out[r * sweepCopies + j] = Vec3{p.x + S[r].x, p.y + S[r].y, p.z};
        }
    }
}

Face* tubeFaces(uint16_t base, int rows, Face* f)
{
    const auto v = [base](int r, int j) { return uint16_t(base + sweepCopies * r + j); };
    const int last = sweepCopies - 1;
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < last; ++j) {
            *f++ = Face{v(r, j), v(r + 1, j), v(r, j + 1)};
            *f++ = Face{v(r + 1, j), v(r + 1, j + 1), v(r, j + 1)};
        }
        // Closing the ring.
        *f++ = Face{v(r, 0), v(r, last), v(r + 1, 0)};
        *f++ = Face{v(r + 1, 0), v(r, last), v(r + 1, last)};
    }
    return f;
}

// Part s of a revolution at base: generated, turned by segment s's angles, faced.
Face* revolutionPart(int segment, uint16_t base, Face* f)
{
    Vec3* part = work.vertices + base;
    revolveSegment(profile.profileSamples + segment * profileSampleCount, axisDirection(), part);
    turnPart(part, segmentVertexCount, profile.segmentAngles[segment]);
    return revolutionFaces(base, f);
}

// Copies the generated surface into the store (re-created when it is too small)
// and runs the tail every swept surface shares.
void storeSurface(const char* name, uint16_t vertexCount, const Face* facesEnd)
{
    const uint16_t faceCount = uint16_t(facesEnd - work.faces);
    ensureStoreCapacity(vertexCount, faceCount);
    std::memcpy(mesh.vertices, work.vertices, size_t(vertexCount) * sizeof(Vec3));
    std::memcpy(mesh.faces, work.faces, size_t(faceCount) * sizeof(Face));
    mesh.vertexCount = vertexCount;
    mesh.faceCount = faceCount;
    // A surface swept anew is a new object, kept in the frame it is drawn in.
    beginModel(name, "");
    normalizeObject(mesh.vertices, vertexCount);
    computeFaceNormals();
    computeVertexNormals();
    projectTexCoords();
}

// The edge list last made for a swept surface, as the store held it.
struct SweptEdges {
    const Edge* edges = nullptr;
    uint32_t count = 0;
    int surface = 0;  // the "cur object" state of the surface
};
SweptEdges sweptEdges;

void recordEdges(int surface)
{
    sweptEdges = SweptEdges{mesh.edges, mesh.edgeCount, surface};
}

// A rebuild keeps the edge list of the same surface (it has the same faces).
// Where another object's list is in the store instead (the object changed
// during a drag) or a re-created store emptied it, the list is built again, so
// no edge names a vertex beyond the count or belongs to another mesh.
void keepEdgesOf(int surface)
{
    bool valid = mesh.edgeCount > 0 && mesh.edges == sweptEdges.edges && mesh.edgeCount == sweptEdges.count &&
                 surface == sweptEdges.surface;
    for (uint32_t i = 0; valid && i < mesh.edgeCount; ++i)
        valid = mesh.edges[i].a < mesh.vertexCount && mesh.edges[i].b < mesh.vertexCount;
    if (!valid) {
        mesh.edgeCount = buildEdgeList();
        recordEdges(surface);
    }
}

}  // namespace

Mat3 axisRotation(const Vec3& u, int degrees)
{
    // Sine and cosine in extended precision, stored as single precision.
    const long double theta = (long double)degrees * 3.14159265358979323846264338327950288L / 180.0L;
    const float C = float(std::sin(theta)), S = float(std::cos(theta));
    const float x = u.x, y = u.y, z = u.z;
    const float c1 = 1.0f - C;
    return Mat3{{x * x + (1.0f - x * x) * C, x * y * c1 + z * S, x * z * c1 - y * S,
                 x * y * c1 - z * S, y * y + (1.0f - y * y) * C, y * z * c1 + x * S,
                 x * z * c1 + y * S, y * z * c1 - x * S, z * z + (1.0f - z * z) * C}};
}

void initProfile()
{
    ProfileState fresh;
    std::memcpy(fresh.segmentAngles, profile.segmentAngles, sizeof fresh.segmentAngles);
    profile = fresh;
    reseedRandom();
    for (ProfilePoint& p : profile.profilePoints) {
        p.x = uint16_t(randomInRange(0, 399));
        p.y = uint16_t(randomInRange(0, 399));
    }
}

void clearSegmentAngles()
{
    std::memset(profile.segmentAngles, 0, sizeof profile.segmentAngles);
}

void drawProfile()
{
    fill32(profileImage, profileBackground, size_t(imageSize) * imageSize);
    setLineTarget(profileImage, imageSize, imageSize);

    const ProfilePoint* h = profile.axisHandles;
    drawProfileMarker(h[0], axisHandle0Id, axisHandleColour);
    drawProfileMarker(h[1], axisHandle1Id, axisHandleColour);
    drawProfileLine(h[0], h[1]);

    const ProfilePoint* p = profile.profilePoints;
    for (int i = 0; i < profilePointCount; i += 2)
        drawProfileLine(p[i], p[i + 1]);
    for (int i = 0; i < profilePointCount; ++i)
        drawProfileMarker(p[i], uint32_t(i), controlPointColour);

    for (int segment = 0; segment < 2; ++segment) {
        Vec3* samples = profile.profileSamples + segment * profileSampleCount;
        sampleSegment(p + 4 * segment, samples);
        for (int i = 0; i < profileSampleCount; ++i) {
            const int x = roundToInt(samples[i].x), y = roundToInt(samples[i].y);
            if (x >= 0 && x < imageSize && y >= 0 && y < imageSize)
                profileImage[y * imageSize + x] = profileSampleColour;
        }
    }
}

void buildRevolution()
{
    Face* f = revolutionPart(0, 0, work.faces);
    f = revolutionPart(1, segmentVertexCount, f);
    storeSurface("revolution", revolutionVertexCount, f);
}

void buildPipe()
{
    const float L = tubeRadius();
    const Vec3* S = profile.profileSamples;
    // Segment 0: 24 rings, the last reaching over to segment 1's first sample.
    tubeSegment(S, ringRows, L, work.vertices);
    turnPart(work.vertices, segmentVertexCount, profile.segmentAngles[0]);
    Face* f = tubeFaces(0, ringRows - 2, work.faces);
    // Segment 1 has no sample after its last: 23 rings turned, 22 kept.
    Vec3* second = work.vertices + segmentVertexCount;
    tubeSegment(S + profileSampleCount, ringRows - 1, L, second);
    turnPart(second, size_t(ringRows - 1) * sweepCopies, profile.segmentAngles[1]);
    f = tubeFaces(segmentVertexCount, ringRows - 3, f);
    storeSurface("pipe", pipeVertexCount, f);
}

void buildRevolutionPipe()
{
    tubeSegment(profile.profileSamples, ringRows, tubeRadius(), work.vertices);
    turnPart(work.vertices, segmentVertexCount, profile.segmentAngles[0]);
    Face* f = tubeFaces(0, ringRows - 2, work.faces);
    f = revolutionPart(1, segmentVertexCount, f);
    storeSurface("revolution-pipe", revolutionPipeVertexCount, f);
}

void buildSweptSurfaceForState(int state)
{
    switch (state) {
    case objectRevolution:
        mesh.faceCount = sweptStoreFaceCount;
        mesh.vertexCount = sweptStoreVertexCount;
        allocateStore();
        drawProfile();
        buildRevolution();
        break;
    case objectPipe:
        drawProfile();
        buildPipe();
        break;
    case objectRevolutionPipe:
        drawProfile();
        buildRevolutionPipe();
        break;
    default: return;
    }
    refreshDerived();
    recordEdges(state);
}

void rebuildSweptSurface(int state)
{
    drawProfile();
    const int surface = state == objectPipe || state == objectRevolutionPipe ? state : objectRevolution;
    if (surface == objectPipe)
        buildPipe();
    else if (surface == objectRevolutionPipe)
        buildRevolutionPipe();
    else
        buildRevolution();
    keepEdgesOf(surface);
}

void nextProfileSegment(int state)
{
    if (!sweptState(state))
        return;
    profile.currentSegment = profile.currentSegment + 1 == 2 ? 0 : profile.currentSegment + 1;
    rebuildSweptSurface(state);
}

void profileLeftPress(int object, int x, int y)
{
    if (!sweptState(object))
        return;
    const int px = interfaceOffset(x, screen.panelX), py = interfaceOffset(y, screen.profileY);
    if (px < 0 || px > imageSize || py < 0 || py > imageSize) {
        profile.turning = true;
        return;
    }
    // Column and row 400 still count as inside; they read the edge pixel, not
    // the undrawn rows below the image.
    const uint32_t id = profileImage[std::min(py, imageMax) * imageSize + std::min(px, imageMax)] >> 24;
    if (id < uint32_t(profilePointCount) || id == axisHandle0Id || id == axisHandle1Id)
        profile.dragId = int(id);
}

void profilePointerMove(int state, int x, int y)
{
    if (profile.turning && sweptState(state)) {
        uint32_t* a = profile.segmentAngles[profile.currentSegment];
        a[0] = uint32_t(x) % 256;
        a[1] = uint32_t(y - 100) % 256;
        rebuildSweptSurface(state);
    }
    if (profile.dragId >= 0 && state < 6) {
        const int px = interfaceOffset(x, screen.panelX), py = interfaceOffset(y, screen.profileY);
        if (px < 0 || py < 0)
            return;
        // The pointer may be anywhere right of or below the image; the point stays on it.
        const ProfilePoint p{uint16_t(std::min(px, imageMax)), uint16_t(std::min(py, imageMax))};
        if (profile.dragId < profilePointCount)
            profile.profilePoints[profile.dragId] = p;
        else
            profile.axisHandles[profile.dragId == axisHandle0Id ? 0 : 1] = p;
        rebuildSweptSurface(state);
    }
}

void profileLeftRelease()
{
    profile.dragId = -1;
    profile.turning = false;
}

bool profileDragging(int object)
{
    return (profile.turning && sweptState(object)) || (profile.dragId >= 0 && object < 6);
}

void presentProfileEditor(int object)
{
    // The place of an editor no longer shown gets the background again, once.
    static uint64_t shownOn = 0;  // screen generation it was last shown on, 0: none
    const int size = imageSize * screen.scale;
    if (!sweptState(object)) {
        if (shownOn == screenGeneration())
            platform::fillClientRect(screen.panelX, screen.profileY, size, size, layoutBackground);
        shownOn = 0;
        return;
    }
    drawProfile();
    platform::presentScaledPixels(profileImage, imageSize, imageSize, imageSize, screen.panelX, screen.profileY,
                                  screen.scale);
    shownOn = screenGeneration();
}

VertexRun segmentRun(int state, int segment)
{
    const uint32_t s = segment == 1 ? 1 : 0;
    switch (state) {
    case objectRevolution: return {segmentVertexCount * s, segmentVertexCount};
    case objectPipe: return {uint32_t(pipeVertexCount / 2) * s, pipeVertexCount / 2};
    case objectRevolutionPipe: return {segmentVertexCount * s, segmentVertexCount};
    default: return {};
    }
}

void drawSegmentOutline(const Vec3* points, size_t count)
{
    if (count == 0)
        return;
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (size_t i = 1; i < count; ++i) {
        minX = std::fmin(minX, points[i].x);
        maxX = std::fmax(maxX, points[i].x);
        minY = std::fmin(minY, points[i].y);
        maxY = std::fmax(maxY, points[i].y);
    }
    // Both ends are clamped on both sides: a segment wholly off one edge would
    // otherwise hand the unclipped line primitive a corner outside the frame.
    const auto clampTo = [](float v, float hi) { return std::fmin(std::fmax(v, 1.0f), hi); };
    const int x1 = roundToInt(clampTo(minX, screen.outlineMaxX)), x2 = roundToInt(clampTo(maxX, screen.outlineMaxX));
    const int y1 = roundToInt(clampTo(minY, screen.outlineMaxY)), y2 = roundToInt(clampTo(maxY, screen.outlineMaxY));
    setLineTarget(screen.frameBuffer, screen.renderWidth, screen.renderHeight);
    drawRectangle(x1, y1, x2, y2);
}

void drawCurrentSegmentOutline(int object)
{
    VertexRun run = segmentRun(object, profile.currentSegment);
    // Another object may fill the store while the button shows a swept surface
    // (the tea set): the run never reaches past the vertices there are.
    if (run.first >= mesh.vertexCount)
        return;
    run.count = std::min(run.count, mesh.vertexCount - run.first);
    drawSegmentOutline(mesh.viewVertices + run.first, run.count);
}
