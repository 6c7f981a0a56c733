// Texture-coordinate projections by "tex. mapp." and scrolling the texture image.
#include <gtest/gtest.h>

#include <vector>

#include "maps/texture.h"
#include "shell/startup.h"
#include "mesh/mesh_store.h"
#include "mesh/tex_coords.h"
#include "panel/buttons.h"
#include "support/mesh_reference.h"

namespace {

// Checks the four texture-coordinate projections and the in-place scrolling of the texture image.
// The fixture aims the global mesh at its own one-vertex storage, lets projectTexCoords() read and
// write through it, and puts the saved mesh back afterwards. The scroll tests tag every texel with
// the row and column it starts in, so a texel read after scrolling tells its source. A further set
// of projection cases runs on a mesh filled by loadMesh().
class TexCoordTest : public ::testing::Test {
protected:
    void SetUp() override { saved = mesh; }
    void TearDown() override
    {
        // Comes before the reset, so that resetProgramState() meets the original pointers and not
        // ones into this fixture, which is about to be destroyed.
        mesh = saved;
        resetProgramState();
    }
    // Projects one vertex with the given mapping.
    TexCoord project(Vec3 p, int mode)
    {
        vertex = p;
        // No case expects a negative coordinate, so a projection that writes nothing fails on the
        // -7 left here.
        texCoord = TexCoord{-7, -7};
        mesh.vertexCount = 1;
        // The mesh only borrows the fixture's members; TearDown() must undo this before they go.
        mesh.vertices = &vertex;
        mesh.texCoords = &texCoord;
        mesh.texProjection = uint8_t(mode);
        projectTexCoords();
        return texCoord;
    }
    Mesh saved;
    Vec3 vertex{};
    TexCoord texCoord{};
};

// These numbers go straight into mesh.texProjection, so their values matter, not just their order.
enum { pXY = 0, pXZ = 1, pYZ = 2, sph = 3 };

}  // namespace

TEST_F(TexCoordTest, ProjectionsOfSingleVertices)
{
    struct Case { Vec3 p; int mode; int u, v; };
    // The planar modes map -1..1 to 0..512 as 256 + 256 * coordinate. In mode 1 u follows y and v
    // follows z, so (1, -1, 0) gives (0, 256). In the spherical mode u = 256 + 128 * atan2(x, z) /
    // pi: for (1, 1, 1) the angle is pi / 4 and u is 288. v uses 256 / pi times the angle of y
    // against the vector's length, here pi / 6.
    const Case cases[] = {
        {{1, -1, 0}, pXY, 512, 0},
        {{1, -1, 0}, pXZ, 0, 256},
        {{1, -1, 0}, pYZ, 256, 0},
        // 256.5 and 257.5: ties go to even.
        {{1.0f / 512, 3.0f / 512, 0}, pXY, 256, 258},
        {{0, 0, 1}, sph, 256, 256},
        {{-1, 0, 0}, sph, 192, 256},
        {{1, 0, 0}, sph, 320, 256},
        {{0, 0, -1}, sph, 384, 256},
        {{0, 1, 0}, sph, 256, 320},
        {{0, -1, 0}, sph, 256, 192},
        {{1, 1, 1}, sph, 288, 299},  // v = 256 + 256 / 6 = 298.67
    };
    for (const Case& c : cases) {
        const TexCoord t = project(c.p, c.mode);
        EXPECT_EQ(t.u, c.u) << "(" << c.p.x << ", " << c.p.y << ", " << c.p.z << ") mode " << c.mode;
        EXPECT_EQ(t.v, c.v) << "(" << c.p.x << ", " << c.p.y << ", " << c.p.z << ") mode " << c.mode;
    }
}

TEST_F(TexCoordTest, EveryVertexGetsItsOwnCoordinate)
{
    // The middle vertex has y = 0.5, so its v is 256 + 128 = 384; three different results reveal a
    // repeated or skipped vertex.
    Vec3 vertices[3] = {{-1, -1, 0}, {0, 0.5f, 0}, {1, 1, 0}};
    TexCoord coords[3] = {};
    mesh.vertexCount = 3;
    mesh.vertices = vertices;
    mesh.texCoords = coords;
    mesh.texProjection = uint8_t(pXY);
    projectTexCoords();
    EXPECT_EQ(coords[0].u, 0);
    EXPECT_EQ(coords[0].v, 0);
    EXPECT_EQ(coords[1].u, 256);
    EXPECT_EQ(coords[1].v, 384);
    EXPECT_EQ(coords[2].u, 512);
    EXPECT_EQ(coords[2].v, 512);
}

namespace {

// Each texel holds its own position, so a texel shows where it came from.
uint32_t origin(int row, int column) { return uint32_t(row) << 16 | uint32_t(column); }

// The image is global and scrolled in place, so a test must call this first to have known texels.
void fillWithOrigins()
{
    for (int r = 0; r < mapSize; ++r)
        for (int c = 0; c < mapSize; ++c)
            textureImage[r * mapSize + c] = origin(r, c);
}

uint32_t texel(int row, int column) { return textureImage[row * mapSize + column]; }

}  // namespace

TEST(ScrollTexture, RightThenLeftByThreeRestoresAllButTheLastThreeColumns)
{
    fillWithOrigins();
    // A column c takes the texel of column c - dx's size when dx is negative: 511 receives 508,
    // and 0 to 2 have no source.
    scrollTexture(-3, 0);
    EXPECT_EQ(texel(7, 0), origin(7, 0));  // vacated columns keep their texels
    EXPECT_EQ(texel(7, 2), origin(7, 2));
    EXPECT_EQ(texel(7, 3), origin(7, 0));
    EXPECT_EQ(texel(7, 511), origin(7, 508));
    scrollTexture(3, 0);
    for (int r : {0, 255, 511}) {
        for (int c = 0; c <= 508; ++c)
            ASSERT_EQ(texel(r, c), origin(r, c)) << "row " << r << " column " << c;
        // Columns 509 to 511 would need sources 512 to 514, so they keep what the first scroll put
        // there: 509 still holds 506.
        for (int c = 509; c <= 511; ++c)
            EXPECT_EQ(texel(r, c), origin(r, c - 3)) << "row " << r << " column " << c;
    }
}

TEST(ScrollTexture, RowsMoveAndVacatedRowsKeepTheirTexels)
{
    struct Case { int dy; int row; int fromRow; };
    // Row r takes row r + dy if that row exists, else stays. With dy = 2 row 509 takes 511, while
    // 510 would need 512. With dy = 511 only row 0 has a source.
    const Case cases[] = {
        {2, 0, 2}, {2, 509, 511}, {2, 510, 510}, {2, 511, 511},
        {-2, 0, 0}, {-2, 1, 1}, {-2, 2, 0}, {-2, 511, 509},
        {511, 0, 511}, {511, 1, 1},
    };
    for (const Case& c : cases) {
        fillWithOrigins();
        scrollTexture(0, c.dy);
        EXPECT_EQ(texel(c.row, 100), origin(c.fromRow, 100)) << "dy " << c.dy << " row " << c.row;
    }
}

TEST(ScrollTexture, RowsThenColumnsInOneMovement)
{
    fillWithOrigins();
    // Texel (10, 20) comes from row 10 - 4 and column 20 + 5. A texel without a source along one
    // axis still moves along the other.
    scrollTexture(5, -4);  // pointer moved left and down; the content follows
    EXPECT_EQ(texel(10, 20), origin(6, 25));
    EXPECT_EQ(texel(2, 20), origin(2, 25));    // vacated row, then shifted along
    EXPECT_EQ(texel(10, 509), origin(6, 509)); // vacated column
}

TEST(ScrollTexture, ZeroAndOverlongStepsChangeNothing)
{
    // A step of 512 or more in size on one axis cancels the whole movement: {3, 600} must not even
    // shift the columns by 3.
    const int steps[][2] = {{0, 0}, {512, 0}, {-512, 0}, {0, 512}, {0, -512}, {3, 600}, {-40000, 1}};
    for (const auto& s : steps) {
        fillWithOrigins();
        scrollTexture(s[0], s[1]);
        bool unchanged = true;
        // Stops at the first difference, so a failure prints one message and not one for every
        // texel.
        for (int r = 0; r < mapSize && unchanged; ++r)
            for (int c = 0; c < mapSize && unchanged; ++c)
                unchanged = texel(r, c) == origin(r, c);
        EXPECT_TRUE(unchanged) << "dx " << s[0] << " dy " << s[1];
    }
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

using TexCoordProjection = MeshAreaTest;

TEST_F(TexCoordProjection, WorkedCoordinatesOfEachMode)
{
    struct Case {
        Vec3 p;
        int mode;
        int16_t u, v;
    };
    // In the second tie case y gives 255.5 and z gives 258.5, so rounding to even goes up for u
    // and down for v.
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
        // With one vertex, 0 is the only valid index, hence a face with three equal corners.
        loadMesh({c.p}, {{0, 0, 0}});
        mesh.texProjection = uint8_t(c.mode);
        projectTexCoords();
        EXPECT_EQ(mesh.texCoords[0].u, c.u) << show(c.p) << " mode " << c.mode;
        EXPECT_EQ(mesh.texCoords[0].v, c.v) << show(c.p) << " mode " << c.mode;
    }
}


}  // namespace
