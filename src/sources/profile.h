// The profile editor and the swept surfaces built from it: two cubic Bezier
// segments and an axis drawn in a 400 x 400 image with an id channel for
// picking, and the "r.s." (two revolutions), "pipe" (two tubes) and "r.sp" (a
// tube and a revolution) surfaces written into the mesh store. Owns the profile,
// its image and the editor's drag and turn state; leaves the buttons to the
// command dispatch and the window procedure, which call in here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector.h"

struct ProfilePoint {
    uint16_t x, y;  // ProfileImage pixels
};

constexpr int profilePointCount = 8;       // 4 control points per segment
constexpr int profileSampleCount = 24;     // samples per segment
constexpr int sweepCopies = 24;            // copies per revolution, points per tube ring
constexpr int segmentVertexCount = profileSampleCount * sweepCopies;  // 576

// "cur object" states of the swept surfaces.
constexpr int objectRevolution = 3;       // "r.s."
constexpr int objectPipe = 4;             // "pipe"
constexpr int objectRevolutionPipe = 5;   // "r.sp"

// Counts of each surface, whatever the profile.
constexpr uint16_t revolutionVertexCount = 1152, revolutionFaceCount = 2208;
constexpr uint16_t pipeVertexCount = 1104, pipeFaceCount = 2064;
constexpr uint16_t revolutionPipeVertexCount = 1152, revolutionPipeFaceCount = 2160;
// The store "r.s." creates; it holds every swept surface.
constexpr uint16_t sweptStoreVertexCount = 1440, sweptStoreFaceCount = 2304;

// Top-byte ids of the ProfileImage: 0..7 control points (0 also the curves and
// lines), the two axis handles, and the background.
constexpr uint8_t axisHandle0Id = 0xFD, axisHandle1Id = 0xFE, backgroundId = 0xFF;
constexpr uint32_t profileBackground = 0xFF1F1F1Fu;
constexpr uint32_t profileSampleColour = 0x00FFFFFFu;

struct ProfileState {
    ProfilePoint profilePoints[profilePointCount]{};
    ProfilePoint axisHandles[2]{{15, 15}, {30, 30}};
    int currentSegment = 0;
    uint32_t segmentAngles[2][3]{};  // a0, a1, a2 per segment, units of angleStep
    Vec3 profileSamples[2 * profileSampleCount]{};
    int dragId = -1;                 // id being dragged, -1 for none
    bool turning = false;            // the current segment is being turned
};

extern ProfileState profile;
// 400 x 430 pixels; the top 400 rows are drawn and shown.
alignas(64) extern uint32_t profileImage[400 * 430];

// Start-up: the random control points (x then y of each, 0 to 398), the
// initial axis handles and segment 0, no drag. Leaves segmentAngles alone.
void initProfile();
// Start-up: both segments' angles to 0.
void clearSegmentAngles();

// Redraws the top 400 rows of the image and rebuilds profileSamples.
void drawProfile();

// Each writes its surface from profileSamples, axisHandles and segmentAngles
// into the store (re-created first if it is too small), then normalises it and
// computes its normals and texture coordinates. The edge list is left alone.
void buildRevolution();
void buildPipe();
void buildRevolutionPipe();

// The object command of the states 3 to 5 of "cur object" (others do nothing):
// the build for the state, then refreshDerived.
void buildSweptSurfaceForState(int state);
// drawProfile, then "pipe" in state 4, "r.sp" in state 5 and "r.s." otherwise,
// without refreshDerived.
void rebuildSweptSurface(int state);
// "cur.segm.": while a swept surface is current (object, the state of "cur
// object", is 3, 4 or 5), the other segment becomes current and the surface is
// rebuilt.
void nextProfileSegment(int object);

// Pointer input in client coordinates; each acts only while object is a swept surface.
void profileLeftPress(int object, int x, int y);
void profilePointerMove(int object, int x, int y);
void profileLeftRelease();
// True while a press on the profile or the turn of a segment goes on, so that
// a pointer move may rebuild the surface.
bool profileDragging(int object);

// While a swept surface is current: drawProfile and the image shown below the
// panel at the interface scale; once it is not, its place painted with the
// background.
void presentProfileEditor(int object);

// The run of vertices of a surface's segment part, as the outline takes it.
struct VertexRun {
    uint32_t first = 0, count = 0;
};
VertexRun segmentRun(int state, int segment);
// Frame overlay: the outline of the current segment's part of the surface.
void drawCurrentSegmentOutline(int object);
// Outline of the current profile segment: the bounding rectangle of count view
// positions, clamped to 1 .. renderWidth - 3 by 1 .. renderHeight - 3, drawn
// into the FrameBuffer in lineTarget.colour.
void drawSegmentOutline(const Vec3* points, size_t count);

// The rotation about the unit axis u by 90 degrees minus the given degrees, for
// row vectors (p' = p x R).
Mat3 axisRotation(const Vec3& u, int degrees);
