// Displacement: the texel's brightness over the factor along the normal, the
// transparent colour left alone, the facing test, coordinates at and past the
// image's far edge, and two presses of "do displ." with the refresh between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "maps/texture.h"
#include "shell/startup.h"
#include "mesh/displace.h"
#include "mesh/mesh_store.h"
#include "mesh/normals.h"
#include "panel/settings.h"
#include "panel/buttons.h"
#include "panel/commands.h"
#include "sources/builtin.h"
#include "support/mesh_reference.h"

namespace {

// Each hook resets the same globals, since the settings, the button table, the mesh and the
// texture are shared by the tests of this program and one test's changes would reach the next.
class DisplaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetProgramState();
        commandSettings = CommandSettings{};
    }
    void TearDown() override
    {
        // The arrays are released while mesh still points at them; assigning Mesh{} first would
        // drop those pointers.
        releaseStore();
        mesh = Mesh{};
        resetProgramState();
        commandSettings = CommandSettings{};
        // The tests overwrite the texture with white or xor patterns, so the stripes are put back
        // for whatever runs next.
        makeStripeTexture();
    }
};

constexpr Vec3 start{0.5f, 0.25f, -0.5f};
// Of unit length (0.36 + 0.64 = 1), so the amount is also the distance moved; the zero y component
// means y must come out unchanged.
constexpr Vec3 normal{0.6f, 0.0f, 0.8f};

// One vertex per texture coordinate, all at the same place with the same normal.
void displaceAt(const std::vector<TexCoord>& coords, float rotatedZ = -1.0f)
{
    // allocateStore takes no arguments, so both counts have to stand in mesh before the call.
    mesh.vertexCount = uint32_t(coords.size());
    mesh.faceCount = 0;
    allocateStore();
    for (size_t i = 0; i < coords.size(); ++i) {
        mesh.vertices[i] = start;
        mesh.vertexNormals[i] = normal;
        // The z sign matters only while "posi" is chosen; the default -1 counts as facing the
        // viewer.
        mesh.rotatedNormals[i] = Vec3{0, 0, rotatedZ};
        mesh.texCoords[i] = coords[i];
    }
    // The settings are gathered here, so a test must set commandSettings and the buttons before it
    // calls displaceAt.
    displaceVertices(displaceSettings());
}

// Where start lands when moved by s along normal: each coordinate plus s times
// the normal's, in single precision.
Vec3 movedBy(float s) { return Vec3{start.x + s * normal.x, start.y + s * normal.y, start.z + s * normal.z}; }

void expectMovedBy(uint32_t i, float s)
{
    // Compared exactly, not within a tolerance. For s = 0 the sum gives start back bit for bit, so
    // the same check also proves that a vertex stayed put.
    const Vec3 e = movedBy(s);
    EXPECT_EQ(mesh.vertices[i].x, e.x) << "vertex " << i;
    EXPECT_EQ(mesh.vertices[i].y, e.y) << "vertex " << i;
    EXPECT_EQ(mesh.vertices[i].z, e.z) << "vertex " << i;
}

}  // namespace

TEST_F(DisplaceTest, WhiteTextureWithWhiteTransparentMovesNothing)
{
    // Every texel equals the start-up transparent colour, so even the coordinates of 512, past the
    // edge, must leave their vertices at start.
    makeWhiteTexture();
    displaceAt({{0, 0}, {100, 300}, {511, 511}, {512, 512}});
    for (uint32_t i = 0; i < 4; ++i)
        expectMovedBy(i, 0.0f);
}

TEST_F(DisplaceTest, StripesMoveTheRedOnesByTwoFiftyFiveOverTheFactor)
{
    // The stripes are 16 columns wide, white first: 0 to 15 white, 16 to 31 red, and so on, which
    // makes the last column, 511, red.
    makeStripeTexture();
    struct Case {
        const char* name;
        TexCoord at;
        bool red;
    };
    const Case cases[] = {
        {"column 15, white", {15, 7}, false},
        {"column 16, red", {16, 7}, true},
        {"column 31, red", {31, 400}, true},
        {"column 32, white", {32, 0}, false},
        // The far edge of a projection reads the last column (red) ...
        {"u = 512", {512, 20}, true},
        // ... and the last row: column 0 there is white.
        {"v = 512", {0, 512}, false},
        {"u = v = 512", {512, 512}, true},
        // Taken as unsigned, -1 lies far past the edge too.
        {"u = -1", {-1, 3}, true},
    };
    // A red texel sums to 255 + 0 + 0, so the amount is 255 / 5800, about 0.044, and then 255 /
    // 13000, about 0.0196. displaceAt writes start again each time, so the two passes don't add
    // up.
    for (int32_t factor : {5800, 13000}) {
        commandSettings.displacementFactor = factor;
        std::vector<TexCoord> coords;
        for (const Case& c : cases)
            coords.push_back(c.at);
        displaceAt(coords);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            expectMovedBy(uint32_t(i), cases[i].red ? 255.0f / float(factor) : 0.0f);
        }
    }
}

TEST_F(DisplaceTest, BlackTransparentLeavesBlackAndMovesWhiteFully)
{
    makeXorTexture();
    commandSettings.transparentColour = 0;
    commandSettings.displacementFactor = 13000;
    // Grey (v xor u): (0, 0) black, (row 1, column 2) grey 3, (row 0, column 255) white.
    displaceAt({{0, 0}, {2, 1}, {255, 0}, {256, 0}});
    expectMovedBy(0, 0.0f);
    // Grey 3 in three channels sums to 9, and white to 3 x 255 = 765.
    expectMovedBy(1, 9.0f / 13000.0f);
    expectMovedBy(2, 765.0f / 13000.0f);
    // Column 256 gives 256 xor 0 = 256, whose low byte is 0, so the texel is black again and
    // counts as transparent.
    expectMovedBy(3, 0.0f);
}

TEST_F(DisplaceTest, TransparentColourIgnoresTheFourthByte)
{
    // Red texels carry 0 and white ones 255 in the fourth byte; only the low 24
    // bits are compared, so both colours are recognised.
    makeStripeTexture();
    commandSettings.transparentColour = 0x00FF0000;  // red, as no button sets it
    displaceAt({{16, 0}, {0, 0}});
    expectMovedBy(0, 0.0f);
    // White is no longer the transparent colour here, so its full 765 counts, over the start-up
    // factor 5800.
    expectMovedBy(1, 765.0f / 5800.0f);
}

TEST_F(DisplaceTest, PosiMovesOnlyVerticesFacingTheViewer)
{
    makeStripeTexture();
    buttonTable[btnAreaWholePos].state = 1;  // "posi"
    struct Case {
        float rotatedZ;
        bool moves;
    };
    // The two zeros tell the sign bit apart from a comparison: z < 0 would be false for both, yet
    // -0.0 must move and 0.0 must not.
    for (const Case c : {Case{-0.7f, true}, Case{-0.0f, true}, Case{0.0f, false}, Case{0.7f, false}}) {
        displaceAt({{16, 0}}, c.rotatedZ);
        expectMovedBy(0, c.moves ? 255.0f / 5800.0f : 0.0f);
    }
    buttonTable[btnAreaWholePos].state = 0;  // "whol": the far side moves as well
    displaceAt({{16, 0}}, 0.7f);
    expectMovedBy(0, 255.0f / 5800.0f);
}

TEST_F(DisplaceTest, TwoPressesDisplaceTwiceAndRenormaliseEachTime)
{
    makeStripeTexture();
    loadHeart();
    refreshDerived();
    const auto snapshot = [] { return std::vector<Vec3>(mesh.vertices, mesh.vertices + mesh.vertexCount); };
    // Half the longest side of the bounding box. A box from -1 to 1 gives (1 - (-1)) / 2 = 1, the
    // size expected after each press.
    const auto largestHalfExtent = [] {
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
            const float c[3] = {mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
        return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) / 2.0f;
    };
    // Reads a.size() elements from both vectors, so they must be equally long; displacing keeps
    // the vertex count.
    const auto differs = [](const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) != 0;
    };

    std::vector<Vec3> before = snapshot();
    for (int press = 1; press <= 2; ++press) {
        advanceButton(buttonTable[btnDoDisplace]);
        dispatchCommand();
        const std::vector<Vec3> after = snapshot();
        EXPECT_TRUE(differs(before, after)) << "press " << press;
        EXPECT_NEAR(largestHalfExtent(), 1.0f, 1e-6f) << "press " << press;
        // The second press is measured against the result of the first, so a press that did
        // nothing would show.
        before = after;
    }
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

using DisplaceAgainstReference = MeshAreaTest;

TEST_F(DisplaceAgainstReference, EveryFactorColourAndFacingSetting)
{
    Random rnd(7008);
    // Index 0 is white, 11 black, 77 white because the test for 7 comes first. The fourth bytes
    // 0xAA and 0x55 would make a comparison of all 32 bits miss the transparent colour.
    for (uint32_t i = 0; i < uint32_t(mapCells); ++i)
        textureImage[i] = (i % 7 == 0) ? 0xAAFFFFFFu : (i % 11 == 0 ? 0x55000000u : i * 2246822519u);
    struct Setting {
        int factorState;  // -1: the start-up factor
        int colourState, facing;
    };
    const Setting settings[] = {{-1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {2, 1, 1}, {3, 0, 0}};
    for (const Setting& s : settings) {
        // Gives the -1 case its start-up factor, which the previous setting's commands may have
        // changed.
        commandSettings = CommandSettings{};
        if (s.factorState >= 0) {
            // The command reads the button's state, so the state is set before the dispatch; state
            // 2, for instance, must give 30000.
            setState(btnDisplaceFactor, s.factorState);
            pendingCommand = 20;
            dispatchCommand();
        }
        setState(btnSetTransparentColour, s.colourState);
        pendingCommand = 19;
        dispatchCommand();
        setState(btnAreaWholePos, s.facing);
        const int32_t factors[] = {6800, 13000, 30000, 60000};
        const float factor = float(s.factorState < 0 ? 5800 : factors[s.factorState]);
        const uint32_t transparent = s.colourState == 0 ? 0xFFFFFFu : 0;

        const int n = 300;
        std::vector<Vec3> v, normals, rotated;
        std::vector<TexCoord> tc;
        for (int i = 0; i < n; ++i) {
            v.push_back(rnd.point(1));
            normals.push_back(reference::unit(rnd.point(1)));
            // About half the normals get -0.0, the value on which a sign-bit test and a comparison
            // with zero disagree.
            rotated.push_back(Vec3{0, 0, rnd.integer(0, 1) ? -0.0f : rnd.uniform(-1, 1)});
            // Kept within 0 to 511, so the reference below can index the texture without any edge
            // rule.
            tc.push_back(TexCoord{int16_t(rnd.integer(0, 511)), int16_t(rnd.integer(0, 511))});
        }
        loadMesh(v, {{0, 1, 2}});
        // Copied in after loadMesh, so that the displacement works on exactly the arrays the
        // reference uses.
        std::memcpy(mesh.vertexNormals, normals.data(), n * sizeof(Vec3));
        std::memcpy(mesh.rotatedNormals, rotated.data(), n * sizeof(Vec3));
        std::memcpy(mesh.texCoords, tc.data(), n * sizeof(TexCoord));
        displaceVertices(displaceSettings());
        for (int i = 0; i < n; ++i) {
            const uint32_t texel = textureImage[uint32_t(uint16_t(tc[i].v)) * 512 + uint16_t(tc[i].u)];
            if ((texel & 0xFFFFFF) == transparent || (s.facing == 1 && !std::signbit(rotated[i].z)))
                continue;
            // The sum is at most 765 and exact in a float. One division, then one product and one
            // sum per coordinate, is the order that has to match for equal bits.
            const float sum = float((texel & 255) + ((texel >> 8) & 255) + ((texel >> 16) & 255));
            const float amount = sum / factor;
            v[i] = Vec3{v[i].x + amount * normals[i].x, v[i].y + amount * normals[i].y, v[i].z + amount * normals[i].z};
        }
        expectSameVertices(v, mesh.vertices, mesh.vertexCount, "displaced");
    }
    // This fixture is not DisplaceTest, whose TearDown restores the stripes, so the test does it
    // itself.
    makeStripeTexture();
}


}  // namespace
