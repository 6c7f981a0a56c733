// Model 0's floor and shadows: what the floor covers, how its two triangles meet,
// the shadow triangles and spans, and darkening each pixel once per frame.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "panel/settings.h"
#include "maps/texture.h"
#include "mesh/mesh_store.h"
#include "pipeline/floor_shadow.h"
#include "pipeline/frame.h"
#include "core/screen.h"
#include "pipeline/vertex_lighting.h"
#include "raster/internal/gouraud.h"
#include "raster/internal/mapped.h"
#include "raster/internal/shadow.h"
#include "support/canvas.h"
#include "support/corners.h"
#include "support/frame_reference.h"
#include "support/render_area.h"
#include "support/filled_reference.h"
#include "support/shadow_reference.h"

namespace {

// No texel can be mistaken for this: the floor test fills the texture with indices below mapCells,
// an int, while this value is above 2^31.
constexpr uint32_t sentinel = 0xDEADBEEF;
// Far fill of the integer depth buffer, 327,680,000. It is larger than floorDepth, so the floor
// passes the nearer-wins test on a freshly filled buffer.
constexpr int32_t farDepth = 0x13880000;
// The floor's corner depth 5500 as the integer depth buffer holds it, with 8 fraction bits: 5500 x
// 256 = 1,408,000.
constexpr int32_t floorDepth = 5500 * 256;

std::string picture(std::initializer_list<const char*> rows) { return support::rows(rows); }

// A small render area with its own buffers in place of the program's.
class FloorShadowTest : public ::testing::Test {
protected:
    // The tests point the global screen at this fixture's vectors and mesh at arrays local to a
    // test body, so the globals are copied whole, pointers included. The texels are copied by
    // value because tests overwrite textureImage in place.
    void SetUp() override
    {
        savedScreen = screen;
        savedMesh = mesh;
        savedView = view;
        savedSpot = view.spotPosition;
        savedTexture.assign(textureImage, textureImage + mapCells);
    }
    // Putting the saved structures back also drops the pointers into the fixture's vectors and
    // into a finished test's local arrays, which later tests would otherwise find dangling.
    void TearDown() override
    {
        screen = savedScreen;
        mesh = savedMesh;
        view = savedView;
        view.spotPosition = savedSpot;
        std::copy(savedTexture.begin(), savedTexture.end(), textureImage);
    }
    // Call this before anything that draws, and before filling in mesh, because it empties the
    // mesh. A test may call it repeatedly to get fresh buffers.
    void useArea(int w, int h, uint32_t frameFill)
    {
        width = w;
        height = h;
        frame.assign(size_t(w) * h, frameFill);
        depth.assign(size_t(w) * h, farDepth);
        // Ones here mean "already darkened", so a draw that forgot to clear the mask would leave
        // the shadows out. Tests that call the shadow functions directly, with no clearing step
        // before them, zero the mask themselves.
        mask.assign(size_t(w) * h, 1);  // as a previous frame left it
        screen.renderWidth = uint16_t(w);
        screen.renderHeight = uint16_t(h);
        screen.centreX = w / 2;
        screen.centreY = h / 2;
        // These pointers are taken after the assign calls above, which may move a vector's storage
        // when the area grows.
        screen.frameBuffer = frame.data();
        screen.zBuffer = depth.data();
        screen.shadowMask = mask.data();
        // With no faces drawFloorAndShadows draws the floor alone; a test that wants shadows sets
        // the mesh up after this call.
        mesh.vertexCount = 0;
        mesh.faceCount = 0;
    }
    uint32_t at(int x, int y) const { return frame[size_t(y) * width + x]; }
    int32_t depthAt(int x, int y) const { return depth[size_t(y) * width + x]; }

    int width = 0, height = 0;
    std::vector<uint32_t> frame;
    std::vector<int32_t> depth;
    std::vector<uint8_t> mask;
    ScreenState savedScreen;
    Mesh savedMesh;
    ViewState savedView;
    Vec3 savedSpot{};
    std::vector<uint32_t> savedTexture;
};

}  // namespace

// Checks coverage through the depth buffer and texture mapping through the colours. A texel's
// index is v x 512 + u, so a colour read back tells both coordinates.
TEST_F(FloorShadowTest, FloorCoversAllButRowZeroAndColumnZero)
{
    useArea(16, 12, sentinel);
    for (int i = 0; i < mapCells; ++i)
        textureImage[i] = uint32_t(i);  // each texel holds its own index
    // The corners lie at column 16 and row 12, one past the last pixel, and spans leave their end
    // out, so the floor fills columns 1..15 and rows 1..11.
    drawFloorAndShadows();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool floor = x >= 1 && y >= 1;
            EXPECT_EQ(depthAt(x, y), floor ? floorDepth : farDepth) << "(" << x << ", " << y << ")";
            if (!floor) {
                EXPECT_EQ(at(x, y), sentinel) << "(" << x << ", " << y << ")";
            }
        }
    }
    // u runs down the screen, v across it, both from 1. Across row 1 v steps by
    // 510 x 256 / 15 = 8704 (34 texels); down column 1 u steps by 130560 / 11.
    EXPECT_EQ(at(1, 1), 1u * 512 + 1);
    // In 8.8 form v starts at 256; one step gives 256 + 8704 = 8960, and 8960 / 256 = 35.
    EXPECT_EQ(at(2, 1), 35u * 512 + 1);
    // 130560 / 11 truncates to 11869, so u on row 2 is (256 + 11869) / 256 = 47 after dropping the
    // fraction.
    EXPECT_EQ(at(1, 2), 1u * 512 + 47);
    // No shadow without faces, so every ShadowMask byte is cleared.
    for (uint8_t m : mask)
        ASSERT_EQ(m, 0);
}

// Drawn into shared buffers, an overlap would be hidden, since the second triangle's equal depth
// fails the test. Separate buffers let both coverages be compared pixel by pixel.
TEST_F(FloorShadowTest, FloorTrianglesMeetWithoutGapOrOverlap)
{
    // The floor's two triangles drawn one at a time, each into its own buffers.
    const int w = 16, h = 12;
    // Gives back which pixels one triangle covers, judged by a changed depth. Colour would not do,
    // as a texel may hold the same 0 the frame starts with.
    auto draw = [&](const TriangleVertex& a, const TriangleVertex& b, const TriangleVertex& c) {
        std::vector<uint32_t> f(size_t(w) * h, 0);
        std::vector<int32_t> d(size_t(w) * h, farDepth);
        DrawMappedTriangle(a, b, c, textureImage, RasterTarget{f.data(), d.data(), w, h, 0, h, 0, w});
        std::vector<bool> covered(size_t(w) * h);
        for (size_t i = 0; i < d.size(); ++i)
            covered[i] = d[i] != farDepth;
        return covered;
    };
    // Depth 5500 must stay below farDepth / 256, or the triangle would fail the depth test
    // everywhere and appear to cover nothing.
    auto corner = [](int x, int y, int u, int v) {
        TriangleVertex t;
        t.x = int16_t(x), t.y = int16_t(y), t.depth = 5500, t.tex = TexCoord{int16_t(u), int16_t(v)};
        return t;
    };
    const auto first = draw(corner(1, 1, 1, 1), corner(w, 1, 1, 511), corner(1, h, 511, 1));
    const auto second = draw(corner(w, 1, 1, 511), corner(w, h, 511, 511), corner(1, h, 511, 1));
    // An 'X' would mean an overlap and a '.' inside the floor a gap. On row 2 the diagonal is at
    // 16 x 256 - 349 = 3747, which is column 14: the first triangle ends with column 13 and the
    // second starts at 14.
    std::string coverage;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            coverage += first[i] && second[i] ? 'X' : (first[i] ? '1' : (second[i] ? '2' : '.'));
        }
        coverage += '\n';
    }
    // The shared diagonal steps by (1 - 16) x 256 / 11 = -349 per row from x = 16 on
    // row 1; the first triangle ends and the second starts at that x on every row.
    EXPECT_EQ(coverage, picture({"................",
                                 ".111111111111111",
                                 ".111111111111122",
                                 ".111111111111222",
                                 ".111111111122222",
                                 ".111111111222222",
                                 ".111111112222222",
                                 ".111111222222222",
                                 ".111112222222222",
                                 ".111122222222222",
                                 ".112222222222222",
                                 ".122222222222222"}));
}

TEST_F(FloorShadowTest, ShadowSpanClipsAndSkipsRowZero)
{
    struct Case { int x1, x2, y; const char* row0; const char* row1; };
    const Case cases[] = {
        {2, 5, 1, "........", "..###..."},
        {5, 2, 1, "........", "..###..."},
        {3, 3, 1, "........", "........"},
        {-3, 2, 1, "........", "##......"},
        {6, 20, 1, "........", "......##"},
        {8, 12, 1, "........", "........"},
        {-5, 0, 1, "........", "........"},
        {0, 8, 0, "........", "........"},
        {0, 8, 2, "........", "........"},  // row 2 is the area's height
        {0, 8, -1, "........", "........"},
    };
    for (const Case& c : cases) {
        // Buffers are rebuilt per case, so marks left by an earlier span cannot block or fake a
        // later one. White turns into 0x00505050 when darkened once (FF - AF = 50); a second
        // darkening would give 0, shown as '?'.
        useArea(8, 2, 0x00FFFFFFu);
        std::fill(mask.begin(), mask.end(), 0);
        DrawShadowSpan(c.x1, c.x2, c.y, ShadowTarget{frame.data(), mask.data(), 8, 2});
        std::string got;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 8; ++x)
                got += at(x, y) == 0x00505050u ? '#' : (at(x, y) == 0x00FFFFFFu ? '.' : '?');
            got += '\n';
        }
        EXPECT_EQ(got, picture({c.row0, c.row1})) << "span " << c.x1 << ".." << c.x2 << " row " << c.y;
    }
}

// Overlapping shapes share one mask here, so a pixel covered three times must look like one
// covered once. The start colour is chosen so that its bytes end differently: three stay above
// zero and one is held at 0 instead of wrapping.
TEST_F(FloorShadowTest, ShadowDarkensEachByteWithSaturationOncePerPixel)
{
    useArea(8, 8, 0x12C0B0FFu);
    std::fill(mask.begin(), mask.end(), 0);
    const ShadowTarget target{frame.data(), mask.data(), 8, 8};
    const auto corner = [](int x, int y) { return support::cornerAt(x, y); };
    // Rows 1 to 3 of (0, 0), (4, 0), (0, 4), the same triangle again, then a span over
    // row 2 that reaches one pixel further.
    DrawShadowTriangle(corner(0, 0), corner(4, 0), corner(0, 4), target);
    // The corners come in another order, so this also goes through the sorting by row. Without the
    // mask the second pass would take 50, 01 and 11 down to 0, and the picture would show '?'.
    DrawShadowTriangle(corner(0, 4), corner(0, 0), corner(4, 0), target);
    // Row 2 already has columns 0 and 1 from the triangle, which is 4 - 2 = 2 wide there. The span
    // darkens column 2 alone, which makes rows 1 and 2 equally long in the picture.
    DrawShadowSpan(0, 3, 2, target);
    std::string got;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x)
            got += at(x, y) == 0x00110150u ? '#' : (at(x, y) == 0x12C0B0FFu ? '.' : '?');
        got += '\n';
    }
    // Blue FF - AF = 50, green B0 - AF = 01, red C0 - AF = 11, fourth byte 12 - FF -> 0.
    EXPECT_EQ(got, picture({"........", "###.....", "###.....", "#.......", "........"}));
}

// Row 4, the middle corner's row, tells the two ways apart. Stepping on from the top would give 3
// x 152917 = 458751, just under 7 x 65536 = 458752, and so only 6 columns. Starting the lower edge
// at the corner itself gives 7.
TEST_F(FloorShadowTest, ShadowTriangleResetsTheShortEdgeAtTheMiddleCorner)
{
    useArea(8, 8, 0x00FFFFFFu);
    std::fill(mask.begin(), mask.end(), 0);
    const ShadowTarget target{frame.data(), mask.data(), 8, 8};
    const auto corner = [](int x, int y) { return support::cornerAt(x, y); };
    // Slopes 7 x 65536 / 3 = 152917 and -152917, rounded toward zero.
    DrawShadowTriangle(corner(7, 4), corner(0, 7), corner(0, 1), target);
    // Whole triangles left of column 0 or above row 0 are dropped.
    DrawShadowTriangle(corner(-1, 2), corner(-9, 5), corner(-1, 7), target);
    // The picture must come out as if this call and the one before it had not been made; a single
    // pixel from either would show as '#' or '?'.
    DrawShadowTriangle(corner(1, -1), corner(5, -9), corner(7, -2), target);
    std::string got;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            got += at(x, y) == 0x00505050u ? '#' : (at(x, y) == 0x00FFFFFFu ? '.' : '?');
        got += '\n';
    }
    EXPECT_EQ(got, picture({"........", "........", "##......", "####....", "#######.", "####....", "##......",
                            "........"}));
}

// Runs the whole path from view positions to darkened pixels. Three outcomes are told apart: white
// floor in shadow becomes 0x00505050, bare background in shadow goes from 80 - AF to 0, and
// untouched pixels keep their colour.
TEST_F(FloorShadowTest, FacesCastTheirShadowOnTheFloorOnce)
{
    // Spot straight in front, plane z = 0: corners at depth 0 cast almost onto
    // themselves, here (0, 0), (6, 0), (0, 6) after the centre (4, 4) is added.
    useArea(8, 8, 0x00808080u);
    // A uniform texture makes the floor's colour independent of u and v, so each colour in the
    // picture can be read as lit, shadowed or background.
    makeWhiteTexture();
    view.spotPosition = Vec3{0, 0, -1024};
    view.shadowPlane = Vec4{0, 0, 1, 0};
    Vec3 positions[3] = {{-4, -4, 0}, {2, -4, 0}, {-4, 2, 0}};
    // Only the mask keeps the second face from darkening again; without it the 's' pixels would
    // fall to 0 and show as '0'.
    Face faces[2] = {{0, 1, 2}, {2, 0, 1}};  // the same triangle twice
    mesh.vertexCount = 3;
    mesh.faceCount = 2;
    // These arrays live on the test's stack, so the mesh must not be drawn after the test body
    // ends; TearDown puts the old pointers back.
    mesh.viewVertices = positions;
    mesh.faces = faces;
    // The triangle is 6 - y columns wide on row y, so row 1 is shadowed in columns 0..4 and row 5
    // in column 0 alone.
    drawFloorAndShadows();
    std::string got;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const uint32_t v = at(x, y);
            got += v == 0xFFFFFFFFu ? 'W' : v == 0x00505050u ? 's' : v == 0 ? '0' : v == 0x00808080u ? '.' : '?';
        }
        got += '\n';
    }
    // Column 0 has no floor but is shadowed all the same; row 0 never is.
    EXPECT_EQ(got, picture({"........", "0ssssWWW", "0sssWWWW", "0ssWWWWW", "0sWWWWWW", "0WWWWWWW", ".WWWWWWW",
                            ".WWWWWWW"}));
}

// ---------------------------------------------------------------------------
// Against the slow references of support/, bit for bit.

namespace {

using namespace support;

// The floor's two triangles over a w x h frame (corners and texture coordinates
// worked out from the area's size), drawn with the mapped rasterizer.
void referenceFloor(std::vector<uint32_t>& frame, std::vector<int32_t>& depth, int w, int h)
{
    // Corners may sit at column w or row h, one past the area; the rasterizer's excluded ends turn
    // that into full coverage up to w - 1 and h - 1.
    const auto floorCorner = [](int x, int y, int16_t u, int16_t v) {
        TriangleVertex c;
        c.x = int16_t(x);
        c.y = int16_t(y);
        c.depth = 5500;
        c.tex = TexCoord{u, v};
        return c;
    };
    const RasterTarget t{frame.data(), depth.data(), w, h, 0, h, 0, w};
    // This uses the program's own mapped rasterizer, so comparisons built on it check the corners,
    // the order of drawing and the shadows, but not the rasterizer itself.
    // FloorAndShadowsOfRandomMeshesMatchTheReference covers that with a separate floor reference.
    DrawMappedTriangle(floorCorner(1, 1, 1, 1), floorCorner(w, 1, 1, 511), floorCorner(1, h, 511, 1), textureImage, t);
    DrawMappedTriangle(floorCorner(w, 1, 1, 511), floorCorner(w, h, 511, 511), floorCorner(1, h, 511, 1), textureImage, t);
}

using FloorAndShadowsSmallArea = RenderAreaTest;

// Calls drawFloorAndShadows directly with ready view positions. Noise in the frame shows up any
// pixel that should have been left alone, and stale ones in the mask show up a missing clear.
TEST_F(FloorAndShadowsSmallArea, FloorTrianglesThenEveryFaceShadowThroughTheProjection)
{
    const Vec3 savedSpot = view.spotPosition;
    for (int round = 0; round < 8; ++round) {
        Rng rng(uint64_t(round) + 60);
        // Odd rounds use three threads and even rounds one; the expected buffers do not depend on
        // that number, so splitting the work must not change a pixel.
        setRenderThreadCount(round % 2 ? 3 : 1);
        initView();
        // Round 0 keeps the spot and plane that initView sets; later rounds tilt the plane and
        // move the spot.
        if (round > 0) {
            view.shadowPlane = Vec4{rng.real(-1, 1), rng.real(-1, 1), 1.0f, 0.0f};
            vec4Normalize(view.shadowPlane);
            view.spotPosition = Vec3{rng.real(-900, 900), rng.real(-900, 900), rng.real(-1200, -300)};
        }
        randomMesh(rng, 30, 40, 0);
        for (Vec3& v : views)  // before the centre is added
            v = Vec3{rng.real(-25, 25), rng.real(-25, 25), rng.real(-25, 25)};
        for (int i = 0; i < w * h; ++i) {
            screen.frameBuffer[i] = rng.next();
            screen.zBuffer[i] = 0x13880000;
            screen.shadowMask[i] = 1;
        }
        // The expected buffers start from the same noise the drawing will see, so they must be
        // copied after the fill and before drawFloorAndShadows.
        std::vector<uint32_t> frame = screenFrame();
        std::vector<int32_t> depth = screenDepth();
        std::vector<uint8_t> mask(size_t(w * h), 0);

        // The floor has to come first, because a shadow darkens whatever colour is already in the
        // frame.
        referenceFloor(frame, depth, w, h);
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face& fc = mesh.faces[f];
            shadowTriangle(shadowCorner(views[fc.a], view.spotPosition, view.shadowPlane, w / 2, h / 2),
                              shadowCorner(views[fc.b], view.spotPosition, view.shadowPlane, w / 2, h / 2),
                              shadowCorner(views[fc.c], view.spotPosition, view.shadowPlane, w / 2, h / 2), w, h, frame,
                              mask);
        }
        // Without a shadow in view the comparison below would pass on the floor alone and prove
        // nothing about the projection.
        ASSERT_TRUE(std::count(mask.begin(), mask.end(), 1) > 0) << "round " << round << " casts no shadow in view";

        drawFloorAndShadows();
        EXPECT_SAME_BUFFER(frame, screenFrame(), w, h, "frame, round " << round);
        EXPECT_SAME_BUFFER(depth, screenDepth(), w, h, "depth, round " << round);
        const std::vector<uint8_t> theirMask(screen.shadowMask, screen.shadowMask + w * h);
        EXPECT_SAME_BUFFER(mask, theirMask, w, h, "mask, round " << round);
        // One failing round already prints its buffers; later rounds would only add to the output.
        if (HasFailure())
            break;
    }
    view.spotPosition = savedSpot;
}

// Model 0's whole frame: cleared or blurred, depth filled, the floor, the mask
// cleared, the shadows from the positions before the centre shift. The faces lie
// above the area (every corner row negative), so no band draws them and the
// frame holds the floor and shadows alone.
TEST_F(FloorAndShadowsSmallArea, ModelZeroFrameIsFloorThenShadows)
{
    const Vec3 savedSpot = view.spotPosition;
    // Random spots and planes often throw the shadow outside the area. Rounds go on until 8 have
    // been compared or 60 tried, and fewer than 4 compared counts as a failure.
    int checked = 0;
    for (int round = 0; round < 60 && checked < 8; ++round) {
        Rng rng(uint64_t(round) + 700);
        const bool blur = round % 2 == 1;
        buttonTable[btnDrawModel].state = 0;
        // State 0 switches the blur on here, and 1 switches it off.
        buttonTable[btnMotionBlur].state = blur ? 0 : 1;
        // Blur alternates every round and the thread count every two, so four consecutive rounds
        // cover both blur settings with both thread counts.
        setRenderThreadCount(round % 4 < 2 ? 1 : 3);
        initView();
        view.zoom = 1.0f;
        rotation = RotationState{};
        view.shadowPlane = Vec4{rng.real(-1, 1), rng.real(-1, 1), 1.0f, 0.0f};
        vec4Normalize(view.shadowPlane);
        view.spotPosition = Vec3{rng.real(-900, 900), rng.real(-2000, 0), rng.real(-1200, -300)};
        randomMesh(rng, 20, 25, 0);
        std::vector<Vec3> objectVertices(21), objectNormals(21, Vec3{0, 0, -1});
        for (int i = 0; i < 20; ++i)
            objectVertices[size_t(i)] = Vec3{rng.real(-30, 30), rng.real(-70, -26), rng.real(-30, 30)};
        mesh.vertices = objectVertices.data();
        mesh.vertexNormals = objectNormals.data();
        // Depth and mask get noise as well, since a whole frame must set both up for itself. The
        // frame's noise stands for the previous picture, which the blur takes as its input.
        for (int i = 0; i < w * h; ++i) {
            screen.frameBuffer[i] = rng.next();
            screen.zBuffer[i] = int32_t(rng.next());
            screen.shadowMask[i] = uint8_t(rng.next());
        }
        // The blur reference works in place on this copy, so it has to be taken before renderFrame
        // changes the screen.
        std::vector<uint32_t> frame = screenFrame();
        if (blur)
            motionBlurReference(frame, w, h);
        else
            std::fill(frame.begin(), frame.end(), 0u);
        std::vector<int32_t> depth(size_t(w * h), 0x13880000);
        std::vector<uint8_t> mask(size_t(w * h), 0);
        referenceFloor(frame, depth, w, h);
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
            const Face& fc = mesh.faces[f];
            shadowTriangle(shadowCorner(objectVertices[fc.a], view.spotPosition, view.shadowPlane, w / 2, h / 2),
                              shadowCorner(objectVertices[fc.b], view.spotPosition, view.shadowPlane, w / 2, h / 2),
                              shadowCorner(objectVertices[fc.c], view.spotPosition, view.shadowPlane, w / 2, h / 2), w, h,
                              frame, mask);
        }
        // The reference mask decides this before renderFrame is called, so a skipped round costs
        // no drawing and is not counted.
        if (std::count(mask.begin(), mask.end(), 1) == 0)
            continue;  // no shadow in view this time
        ++checked;
        renderFrame(frameSettings());
        EXPECT_SAME_BUFFER(frame, screenFrame(), w, h, "frame, round " << round << " blur " << blur);
        EXPECT_SAME_BUFFER(depth, screenDepth(), w, h, "depth, round " << round);
        const std::vector<uint8_t> theirMask(screen.shadowMask, screen.shadowMask + w * h);
        EXPECT_SAME_BUFFER(mask, theirMask, w, h, "mask, round " << round);
        if (HasFailure())
            break;
    }
    EXPECT_GE(checked, 4) << "too few rounds cast a shadow into the area";
    view.spotPosition = savedSpot;
}

TEST_F(FloorAndShadowsSmallArea, ShadowTrianglesAndSpansOnHandMadeCorners)
{
    // Columns first, then rows, for the three corners. In the last case a sloped edge runs 30032
    // columns; in 16.16 form that is 1,968,177,152, still below 2^31.
    const struct {
        int x[3], y[3];
    } cases[] = {
        {{5, 20, 10}, {2, 2, 30}},      // flat top
        {{5, 60, 30}, {3, 40, 40}},     // flat bottom
        {{-10, 70, 30}, {-5, 10, 60}},  // over every edge
        {{-1, -2, -3}, {5, 6, 7}},      // all x negative: nothing
        {{10, 20, 30}, {-1, -5, -9}},   // all y negative: nothing
        {{30, 30, 30}, {0, 10, 20}},    // zero width
        {{0, 63, 32}, {0, 0, 47}},      // row 0 never shadowed
        {{-30000, 30000, 32}, {1, 1, 47}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> frame(size_t(w * h));
        // A fixed seed gives all the cases the same noise, and both sides start from one copy of
        // it, so any difference comes from the triangle drawn.
        Rng rng(3);
        for (uint32_t& p : frame)
            p = rng.next();
        std::vector<uint32_t> theirs = frame;
        std::vector<uint8_t> mask(size_t(w * h), 0), theirMask = mask;
        TriangleVertex v[3];
        for (int k = 0; k < 3; ++k) {
            v[k].x = int16_t(c.x[k]);
            v[k].y = int16_t(c.y[k]);
        }
        shadowTriangle(v[0], v[1], v[2], w, h, frame, mask);
        DrawShadowTriangle(v[0], v[1], v[2], ShadowTarget{theirs.data(), theirMask.data(), w, h});
        EXPECT_SAME_BUFFER(frame, theirs, w, h, "corners " << c.x[0] << "," << c.y[0] << " " << c.x[1] << "," << c.y[1]);
        // The masks are compared too, because a pixel that saturates to the same colour could hide
        // a difference in coverage.
        EXPECT_TRUE(mask == theirMask);
    }
}

// ---- Current-segment outline

}  // namespace

// ---------------------------------------------------------------------------
// Against the slow reference of support/filled_reference.h, bit for bit.

namespace {

using namespace support::filled;

using FloorDispatch = support::filled::DispatchTest;

TEST_F(FloorDispatch, FloorAndShadowsOfRandomMeshesMatchTheReference)
{
    initSmallScreen();
    // A fatal assertion inside initSmallScreen returns only from that function, so the test has to
    // stop itself before using a screen that was not set up.
    if (HasFatalFailure())
        return;
    for (unsigned seed = 21; seed <= 24; ++seed) {
        makeMesh(seed);
        // Positions before the centre shift, around the middle of the area.
        for (Vec3& v : positions)
            v = Vec3{v.x - 32.0f, v.y - 24.0f, v.z * 0.01f - 10.0f};
        std::mt19937 rng(seed);
        // The remainder becomes an int before 1000 is taken off; in unsigned arithmetic a draw of
        // 5 would wrap round instead of giving -995.
        view.spotPosition = Vec3{float(int(rng() % 2000) - 1000), float(int(rng() % 2000) - 1000), -900.0f};
        Vec4 plane{float(rng() % 100) / 100.0f, float(rng() % 100) / 100.0f, 1.0f, 0.0f};
        // z is 1 before scaling, so the length is at least 1 and the division cannot meet a zero.
        const float r = 1.0f / std::sqrt((plane.x * plane.x + plane.y * plane.y) + plane.z * plane.z);
        plane = Vec4{plane.x * r, plane.y * r, plane.z * r, 0.0f};
        ::view.shadowPlane = plane;

        std::vector<uint32_t> frame(size_t(W) * H);
        for (auto& f : frame)
            f = uint32_t(rng());
        std::vector<int32_t> depth = depthFill(0);
        std::copy(frame.begin(), frame.end(), screen.frameBuffer);
        std::copy(depth.begin(), depth.end(), screen.zBuffer);
        // Stale ones again: if they were not cleared, the real mask would differ from the
        // reference mask, which starts at zero.
        std::fill_n(screen.shadowMask, W * H, uint8_t(1));
        drawFloorAndShadows();

        // Reference: the floor (two mapped triangles, depth 5500), a cleared mask,
        // then every face's shadow in face order.
        std::vector<uint8_t> mask(size_t(W) * H, 0);
        // The target points at the frame and depth vectors, so the reference floor is drawn
        // straight into the expected buffers and the shadows then darken it there.
        ref::Target t{frame.data(), depth.data(), W, H, 0, H};
        ref::Maps m;
        m.texture = textureImage;
        // The last two numbers in the braces are u and v: v grows with the column and u with the
        // row, as in the program's floor.
        const TriangleVertex a = vertex(1, 1, 5500, {0, 0, 0, 1, 1}), b = vertex(W, 1, 5500, {0, 0, 0, 1, 511}),
                             c = vertex(1, H, 5500, {0, 0, 0, 511, 1}), d = vertex(W, H, 5500, {0, 0, 0, 511, 511});
        ref::triangle(5, a, b, c, m, t);
        // Both triangles share the edge from b to c. They must be drawn in this order, as a pixel
        // touched by both would keep the first one's texel at equal depth.
        ref::triangle(5, b, d, c, m, t);
        for (const Face& f : faceList)
            support::shadowTriangle(support::shadowCorner(positions[f.a], view.spotPosition, plane, W / 2, H / 2),
                                    support::shadowCorner(positions[f.b], view.spotPosition, plane, W / 2, H / 2),
                                    support::shadowCorner(positions[f.c], view.spotPosition, plane, W / 2, H / 2), W, H,
                                    frame, mask);
        // Differences are counted instead of asserted per pixel, so a failure prints one map: 'X'
        // where the colour differs, 's' where the reference has shadow, '.' elsewhere. A map
        // without an 'X' means only depth or mask differ.
        int frameDiffs = 0, depthDiffs = 0, maskDiffs = 0;
        std::string picture;
        for (int i = 0; i < W * H; ++i) {
            frameDiffs += screen.frameBuffer[i] != frame[size_t(i)];
            depthDiffs += screen.zBuffer[i] != depth[size_t(i)];
            maskDiffs += screen.shadowMask[i] != mask[size_t(i)];
            picture += screen.frameBuffer[i] != frame[size_t(i)] ? 'X' : (mask[size_t(i)] ? 's' : '.');
            if (i % W == W - 1)
                picture += '\n';
        }
        EXPECT_EQ(frameDiffs + depthDiffs + maskDiffs, 0)
            << "seed " << seed << " frame " << frameDiffs << " depth " << depthDiffs << " mask " << maskDiffs << "\n"
            << picture;
        // The floor leaves row 0 and column 0 alone; shadows never touch row 0.
        for (int x = 0; x < W; ++x)
            EXPECT_EQ(screen.zBuffer[x], integerFar);
        for (int y = 0; y < H; ++y)
            EXPECT_EQ(screen.zBuffer[y * W], integerFar);
    }
}

// Tests the triangle alone, without projection or floor. About one mask byte in eight starts at 1,
// and those pixels must keep their colour even inside the triangle.
TEST(ShadowTriangles, RandomCornersMatchTheReference)
{
    std::mt19937 rng(555);
    // The generator is captured by reference, so its sequence moves on with each call. The
    // standard does not fix the distribution's algorithm, so a seed may give other corners with
    // another standard library.
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> frame(size_t(W) * H), refFrame;
        std::vector<uint8_t> mask(size_t(W) * H), refMask;
        for (size_t i = 0; i < frame.size(); ++i) {
            frame[i] = uint32_t(rng());
            mask[i] = uint8_t(uniform(0, 7) == 0);
        }
        refFrame = frame;
        refMask = mask;
        // Every third round lets corners fall up to 2000 pixels outside, for long edges and heavy
        // clipping; the other rounds stay within 30 of the area, where most triangles are partly
        // visible.
        const int spread = round % 3 == 0 ? 2000 : 30;
        TriangleVertex c[3];
        for (int k = 0; k < 3; ++k) {
            c[k].x = int16_t(uniform(-spread, W + spread));
            c[k].y = int16_t(uniform(-spread, H + spread));
            // The random y is drawn first and then replaced, so these rounds use up as many random
            // numbers as the others.
            if (round % 7 == 0 && k == 1)
                c[k].y = c[0].y;  // flat top or bottom
        }
        DrawShadowTriangle(c[0], c[1], c[2], ShadowTarget{frame.data(), mask.data(), W, H});
        support::shadowTriangle(c[0], c[1], c[2], W, H, refFrame, refMask);
        EXPECT_TRUE(frame == refFrame && mask == refMask)
            << "corners (" << c[0].x << "," << c[0].y << ") (" << c[1].x << "," << c[1].y << ") (" << c[2].x << ","
            << c[2].y << ")";
    }
}

}  // namespace

// The render pool's shadow points against shadowCorner, over a million view
// positions around the object and spot positions and planes of every quadrant:
// a single rounding done otherwise would move some of them by a pixel.
TEST(ShadowPoints, PoolFormIsShadowCorner)
{
    // The one-argument shadowCorner is given no spot or plane, so the test has to set the global
    // view and put it back afterwards.
    const ViewState saved = view;
    std::mt19937 random(31);
    std::uniform_real_distribution<float> position(-400.0f, 400.0f), unit(-1.0f, 1.0f);
    int differences = 0;
    // 8 settings of 125,000 positions make the million. Both loops stop at 5 differences, so a
    // systematic error does not flood the output.
    for (int setting = 0; setting < 8 && differences < 5; ++setting) {
        // The spot's z stays between -1300 and -500 while positions reach only -400, so no
        // position coincides with the spot here; the next test covers that case. Braces evaluate
        // left to right, which keeps the random sequence reproducible.
        view.spotPosition = Vec3{position(random), position(random), -900.0f + position(random)};
        Vec4 plane{unit(random), unit(random), unit(random), 0};
        vec4Normalize(plane);
        // Set after the normalising, so w keeps its own range of -100 to 700 whatever
        // vec4Normalize does with the vector.
        plane.w = 300.0f + position(random);
        view.shadowPlane = plane;
        for (int i = 0; i < 125000 && differences < 5; ++i) {
            const Vec3 v{position(random), position(random), position(random)};
            const TriangleVertex want = shadowCorner(v);
            const ShadowPoint got = shadowPointOf(v, view.spotPosition, view.shadowPlane, screen.centreX, screen.centreY);
            if (got.x != want.x || got.y != want.y) {
                ++differences;
                ADD_FAILURE() << "(" << v.x << ", " << v.y << ", " << v.z << "): (" << got.x << ", " << got.y
                              << ") against (" << want.x << ", " << want.y << ")";
            }
        }
    }
    view = saved;
}

// The shadow points four at a time against shadowPointOf one by one: positions
// around the object, far out, at the spot itself (no direction), and not
// finite, with centres small and large; counts that leave a tail.
TEST(ShadowPoints, FourAtATimeAreEachOnItsOwn)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-400.0f, 400.0f), unit(-1.0f, 1.0f), huge(-1e9f, 1e9f);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (int setting = 0; setting < 6; ++setting) {
        const Vec3 spot{position(random), position(random), -900.0f + position(random)};
        Vec4 plane{unit(random), unit(random), unit(random), 0};
        vec4Normalize(plane);
        plane.w = setting == 5 ? 0.0f : 300.0f + position(random);
        // One centre per setting. The pair with 70000 does not fit in 16 bits, so it shows whether
        // both forms narrow the sum in the same way.
        const int32_t centres[][2] = {{300, 300}, {0, 0}, {16383, -16384}, {-70000, 70000}, {960, 540}, {1, 2}};
        const int32_t cx = centres[setting][0], cy = centres[setting][1];
        // 200003 is 4 x 50000 + 3, so the full run also ends in a tail of three.
        std::vector<Vec3> v(200003);  // enough that a single rounding done otherwise shows
        for (size_t i = 0; i < v.size(); ++i) {
            // 11 and 4 share no factor, so each kind of position passes through all four lanes and
            // also sits beside different neighbours. A special value must not disturb the ordinary
            // ones in its group.
            switch (i % 11) {
            case 0: v[i] = Vec3{huge(random), huge(random), huge(random)}; break;
            case 1: v[i] = spot; break;
            // 11 is odd, so i % 2 alternates between successive hits: i = 2 gives minus infinity
            // and i = 13 plus infinity.
            case 2: v[i] = Vec3{i % 2 ? inf : -inf, position(random), position(random)}; break;
            case 3: v[i] = Vec3{position(random), nan, position(random)}; break;
            case 4: v[i] = Vec3{-0.0f, 0.0f, -0.0f}; break;
            default: v[i] = Vec3{position(random), position(random), position(random)}; break;
            }
        }
        // 0 must write nothing, 3 is a tail without a group, 4 a group without a tail, and the
        // last has both. The cast gives the list one element type, which the loop needs.
        for (uint32_t count : {0u, 3u, 4u, uint32_t(v.size())}) {
            // One element more than asked for serves as a guard behind the results; with count 0
            // it is the only element.
            std::vector<ShadowPoint> got(count + 1, ShadowPoint{12345, 12345});
            shadowPointsOfArray(v.data(), count, got.data(), spot, plane, cx, cy);
            for (uint32_t i = 0; i < count; ++i) {
                const ShadowPoint want = shadowPointOf(v[i], spot, plane, cx, cy);
                ASSERT_TRUE(got[i].x == want.x && got[i].y == want.y)
                    << "setting " << setting << ", position " << i << " (" << v[i].x << ", " << v[i].y << ", "
                    << v[i].z << "): (" << got[i].x << ", " << got[i].y << ") against (" << want.x << ", " << want.y
                    << ")";
            }
            EXPECT_EQ(got[count].x, 12345);  // nothing past the end
        }
    }
}
