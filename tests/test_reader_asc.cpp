// The ASC reader: the worked examples, every object of a file merged in file
// order, coordinate numbers, our writer's text read back, malformed texts
// refused with their reason, and the real files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "sources/file_dialogs.h"
#include "sources/reader_asc.h"
#include "sources/writers.h"
#include "support/mesh.h"
#include "support/mesh_reference.h"

namespace {
// The span only points into the string and copies nothing, so the text must stay alive while the
// span is read. Both calls in load use the string its caller holds.
std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Runs the two passes in the order the reader needs: countAsc checks the text and sets the counts,
// allocateStore makes room, and fillAsc writes into that room. A refused text returns before
// anything is allocated or filled, with the reason left in why. fillAsc takes no reason string, so
// every message checked in these tests comes from the counting pass.
bool load(const std::string& text, std::string& why)
{
    if (!countAsc(bytesOf(text), why))
        return false;
    allocateStore();
    return fillAsc(bytesOf(text));
}

float number(const char* text)
{
    // The length comes from strlen, so the closing zero byte is not part of the input and a number
    // may end exactly at the end of the data. Narrowing to float gives the precision in which the
    // mesh coordinates are compared.
    return float(readAscNumber(reinterpret_cast<const uint8_t*>(text), std::strlen(text)));
}

// The coordinates cover the spellings a file may use: no period (-2), nothing before it (.5),
// nothing after it (7.), a negative zero, and more fraction digits than are kept. The face is
// written 2 0 1 rather than 0 1 2, so corners stored in the wrong order would show.
const std::string triangleText =
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
    "\r\n"
    "Named object: \"Tri\"\r\n"
    "Tri-mesh, Vertices: 3     Faces: 1\r\n"
    "Vertex list:\r\n"
    "Vertex 0:  X:-1.5     Y:0.25     Z:2\r\n"
    "Vertex 1:  X:10.000000     Y:-2     Z:0.1234567891\r\n"
    "Vertex 2:  X:.5     Y:-0     Z:7.\r\n"
    "Face list:\r\n"
    "Face 0:    A:2 B:0 C:1 AB:1 BC:1 CA:1\r\n"
    "Smoothing:  1\r\n";

class ReaderAscTest : public support::EmptyStoreTest {};
}  // namespace

TEST_F(ReaderAscTest, HeaderWithThreeVerticesAndOneFace)
{
    std::string why;
    ASSERT_TRUE(load(triangleText, why)) << why;
    ASSERT_EQ(mesh.vertexCount, 3);
    ASSERT_EQ(mesh.faceCount, 1);
    EXPECT_EQ(mesh.vertices[0].x, -1.5f);
    EXPECT_EQ(mesh.vertices[0].y, 0.25f);
    EXPECT_EQ(mesh.vertices[0].z, 2.0f);
    EXPECT_EQ(mesh.vertices[1].x, 10.0f);
    EXPECT_EQ(mesh.vertices[1].y, -2.0f);             // no period
    EXPECT_EQ(mesh.vertices[1].z, 0.1234567f);        // ten fraction digits, seven count
    EXPECT_EQ(mesh.vertices[2].x, 0.5f);
    EXPECT_TRUE(std::signbit(mesh.vertices[2].y));    // "-0"
    EXPECT_EQ(mesh.vertices[2].z, 7.0f);
    EXPECT_EQ(mesh.faces[0].a, 2);
    EXPECT_EQ(mesh.faces[0].b, 0);
    EXPECT_EQ(mesh.faces[0].c, 1);
}

TEST_F(ReaderAscTest, CoordinateNumbers)
{
    struct Case {
        const char* text;
        float value;
    };
    // Reading stops at the first character that doesn't fit, so 1.5e-3 gives 1.5 with the exponent
    // ignored, and "3 4" gives 3. In 0.00000009 the 9 is the eighth fraction digit and is dropped,
    // which leaves 0. A lone minus gives zero, and EXPECT_EQ doesn't tell -0 from 0. The
    // twelve-digit case would fail if the integer part were held in 32 bits.
    const Case cases[] = {
        {"-.5", -0.5f},       {"5.", 5.0f},           {"1.5e-3", 1.5f},       {"-2", -2.0f},
        {"12.12345678", 12.1234567f}, {"0.00000009", 0.0f}, {"-2598.325684", -2598.325684f},
        {"3 4", 3.0f},        {"-", 0.0f},            {"123456789012", 123456789012.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number(c.text), c.value) << c.text;
}

TEST_F(ReaderAscTest, EveryObjectIsReadInFileOrder)
{
    // A light with coordinates of its own between the two meshes.
    const std::string light =
        "Named object: \"Light01\"\r\n"
        "Direct light\r\n"
        "Position:  X:426.1 Y:1339.4 Z:-934.5\r\n";
    // The quad's face indices start again from 0, as they count within their own object. They must
    // be shifted when the object is merged behind another.
    const std::string quad =
        "Named object: \"Quad\"\r\n"
        "Tri-mesh, Vertices: 4     Faces: 2\r\n"
        "Vertex list:\r\n"
        "Vertex 0:  X:100     Y:100     Z:100\r\n"
        "Vertex 1:  X:101     Y:100     Z:100\r\n"
        "Vertex 2:  X:101     Y:101     Z:100\r\n"
        "Vertex 3:  X:100     Y:101     Z:100\r\n"
        "Face list:\r\n"
        "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n"
        "Face 1:    A:0 B:2 C:3 AB:1 BC:1 CA:1\r\n";
    std::string why;
    ASSERT_TRUE(load(triangleText + "\r\n" + light + "\r\n" + quad, why)) << why;
    // The triangle gives 3 vertices and 1 face, the quad 4 and 2. The light adds nothing, though
    // it has an X, Y and Z of its own.
    ASSERT_EQ(mesh.vertexCount, 7);
    ASSERT_EQ(mesh.faceCount, 3);
    // Vertex 2 is the triangle's last and vertex 3 the quad's first, so these two checks sit on
    // either side of the seam between the objects.
    EXPECT_EQ(mesh.vertices[2].z, 7.0f);
    EXPECT_EQ(mesh.vertices[3].x, 100.0f);
    EXPECT_EQ(mesh.vertices[5].y, 101.0f);
    // Three vertices precede the quad, so its faces 0 1 2 and 0 2 3 become 3 4 5 and 3 5 6. The
    // triangle's own face stays unshifted.
    const Face expected[] = {{2, 0, 1}, {3, 4, 5}, {3, 5, 6}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.faces[i].a, expected[i].a) << i;
        EXPECT_EQ(mesh.faces[i].b, expected[i].b) << i;
        EXPECT_EQ(mesh.faces[i].c, expected[i].c) << i;
    }

    // An object of vertices only has no face list to look for; the next one
    // still follows it.
    const std::string points =
        "Named object: \"Points\"\r\n"
        "Tri-mesh, Vertices: 2     Faces: 0\r\n"
        "Vertex list:\r\n"
        "Vertex 0:  X:5     Y:5     Z:5\r\n"
        "Vertex 1:  X:6     Y:6     Z:6\r\n";
    // This second load in the same test must replace the first mesh rather than add to it: the
    // totals are 2 + 4 vertices and 0 + 2 faces.
    ASSERT_TRUE(load(points + quad, why)) << why;
    EXPECT_EQ(mesh.vertexCount, 6);
    EXPECT_EQ(mesh.faceCount, 2);
    // The quad's last corner is its own vertex 3, shifted by the two points before it.
    EXPECT_EQ(mesh.faces[1].c, 5);

    // A later object is read as strictly as the first.
    std::string broken = quad;
    // The search text includes the start of the face list, so it matches only the last vertex
    // line, and just the five characters of its Z:100 are removed.
    broken.replace(broken.find("Z:100\r\nFace list"), 5, "");
    EXPECT_FALSE(load(triangleText + broken, why));
    // The message gives the vertex number within its object, 3, and not its place in the merged
    // mesh, which would be 6.
    EXPECT_EQ(why, "object 2: vertex 3 has no Z coordinate");
}

// Counts past 16 bits: indices above 65535 come back as written.
TEST_F(ReaderAscTest, CountsPastSixteenBitsReadBack)
{
    constexpr uint32_t n = 70000;
    std::vector<Vec3> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = Vec3{float(i), 1, -2};
    // The indices lie on both sides of the 16-bit limit and reach the last vertex. Cut to 16 bits,
    // 65536 would come back as 0 and 69999 as 4463.
    const std::vector<Face> f = {{0, 69999, 65536}, {65535, 1, 2}, {69998, 69997, 69999}};
    std::string why;
    ASSERT_TRUE(load(ascText(v.data(), f.data(), n, 3), why)) << why;
    ASSERT_EQ(mesh.vertexCount, n);
    ASSERT_EQ(mesh.faceCount, 3u);
    EXPECT_EQ(mesh.vertices[69999].x, 69999.0f);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.faces[i].a, f[i].a);
        EXPECT_EQ(mesh.faces[i].b, f[i].b);
        EXPECT_EQ(mesh.faces[i].c, f[i].c);
    }
}

TEST_F(ReaderAscTest, OurWritersTextReadsBack)
{
    // The values include a negative zero, 0.1 and 12.34, which have no exact binary form, and
    // 1e-7, which is too small for six fraction digits and is written as zero.
    const std::vector<Vec3> v = {{-12.5f, 3, 0.1f}, {640, -0.0f, 1e-7f}, {300.25f, -2, 7}, {12.34f, 5, -5}};
    const std::vector<Face> f = {{0, 1, 2}, {2, 3, 0}, {3, 1, 2}, {1, 0, 3}};
    std::string why;
    ASSERT_TRUE(load(ascText(v.data(), f.data(), 4, 4), why)) << why;
    ASSERT_EQ(mesh.vertexCount, 4);
    ASSERT_EQ(mesh.faceCount, 4);
    // The tolerance has a fixed part for the digits cut off by the writer and a part that grows
    // with the value for float rounding. At 640 it is about 0.00064.
    for (uint32_t i = 0; i < 4; ++i) {
        // Six fraction digits, truncated.
        EXPECT_NEAR(mesh.vertices[i].x, v[i].x, 1e-6 * (1 + std::fabs(v[i].x))) << i;
        EXPECT_NEAR(mesh.vertices[i].y, v[i].y, 1e-6 * (1 + std::fabs(v[i].y))) << i;
        EXPECT_NEAR(mesh.vertices[i].z, v[i].z, 1e-6 * (1 + std::fabs(v[i].z))) << i;
        EXPECT_EQ(mesh.faces[i].a, f[i].a);
        EXPECT_EQ(mesh.faces[i].b, f[i].b);
        EXPECT_EQ(mesh.faces[i].c, f[i].c);
    }
    // These three values end in halves, quarters or nothing, so six fraction digits hold them
    // exactly and they must come back equal, without a tolerance.
    EXPECT_EQ(mesh.vertices[0].x, -12.5f);
    EXPECT_EQ(mesh.vertices[1].x, 640.0f);
    EXPECT_EQ(mesh.vertices[2].x, 300.25f);
}

TEST_F(ReaderAscTest, MalformedTextsAreRefused)
{
    // Joined in order, head, verts and faces make a complete file. The cases built from them leave
    // out, cut short, reorder or spoil one piece, so the expected reason points at that piece.
    const std::string head = "Tri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n";
    const std::string verts = "Vertex 0: X:0 Y:0 Z:0\r\nVertex 1: X:1 Y:0 Z:0\r\nVertex 2: X:0 Y:1 Z:0\r\n";
    const std::string faces = "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    };
    // A count too big for 32 bits is held at 4,294,967,295, since a wrapped one could fall below
    // the limit. Leading zeros don't count against it: 0000000000123 is 123 and fails later, on
    // the vertex list. Forty nines exceed the float range of about 3.4e38, and 5000 digits exceed
    // even 80-bit extended precision. With 3 vertices the highest valid index is 2. In the last
    // case neither object is over the limit alone, but 3 + 16777213 is 16777216.
    const Case cases[] = {
        {"empty", "", "no mesh in the file (no \"Vertices\")"},
        {"one byte", "V", "no mesh in the file (no \"Vertices\")"},
        {"no vertex count", "Tri-mesh, Vertices: ", "no vertex count after \"Vertices\""},
        {"no face keyword", "Tri-mesh, Vertices: 3 ", "no face count after the vertex count"},
        {"no face count", "Tri-mesh, Vertices: 3 Faces:", "no face count after \"Faces\""},
        {"16777216 vertices", "Vertices: 16777216 Faces: 1", "has 16,777,216 vertices, at most 16,777,215"},
        {"16777216 faces", "Vertices: 3 Faces: 16777216", "has 16,777,216 faces, at most 16,777,215"},
        {"eleven-digit count", "Vertices: 98765432109 Faces: 1", "has 4,294,967,295 vertices, at most 16,777,215"},
        {"leading zeros", "Vertices: 0000000000123 Faces: 1", "no vertex list"},
        {"no faces", "Tri-mesh, Vertices: 3 Faces: 0\r\nVertex list:\r\n" + verts, "no triangle faces (a point cloud?)"},
        {"no vertex list", "Tri-mesh, Vertices: 3 Faces: 1\r\n", "no vertex list"},
        {"vertex line missing", head + "Vertex 0: X:0 Y:0 Z:0\r\nVertex 1: X:1 Y:0 Z:0\r\n",
         "vertex 2 of 3 is missing"},
        {"coordinate missing", head + "Vertex 0: X:0 Y:0 Z:0\r\nVertex 1: X:1 Y:0 Z:0\r\nVertex 2: X:0 Y:",
         "vertex 2 has no Y coordinate"},
        {"coordinate too large", head + "Vertex 0: X:0 Y:0 Z:" + std::string(40, '9') + "\r\n" + verts + faces,
         "vertex 0: its Z coordinate is too large"},
        {"coordinate of 5000 digits", head + "Vertex 0: X:-" + std::string(5000, '7') + "\r\n" + verts + faces,
         "vertex 0: its X coordinate is too large"},
        {"no face list", head + verts, "no face list after the vertices"},
        {"face line missing", head + verts + "Face list:\r\n", "face 0 of 1 is missing"},
        {"corner missing", head + verts + "Face list:\r\nFace 0:    A:0 B:1 C:", "face 0 has no corner C"},
        {"index equal to the count", head + verts + "Face list:\r\nFace 0:    A:0 B:3 C:2\r\n",
         "face 0 uses vertex 3, there are only 3"},
        {"faces before vertices",
         "Tri-mesh, Vertices: 3 Faces: 1\r\n" + faces + "Vertex list:\r\n" + verts, "no face list after the vertices"},
        {"totals of two objects past the limit", head + verts + faces + "Tri-mesh, Vertices: 16777213 Faces: 1\r\n",
         "has 16,777,216 vertices, at most 16,777,215"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case keeps a reason left by the case before from passing as this
        // one's.
        std::string why;
        EXPECT_FALSE(countAsc(bytesOf(c.text), why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        // A refusal must leave the vertex count at zero, even where the text was found bad only
        // after its counts had been read.
        EXPECT_EQ(mesh.vertexCount, 0) << c.name;
    }
}

// ---- Real files nobody here wrote ----

TEST_F(ReaderAscTest, RealFilesLoadEveryObject)
{
    const std::filesystem::path dir = QUENMARA_CORPUS_DIR;
    // The corpus is optional: without its directory the test is reported as skipped, not failed.
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no corpus at " << dir;
    struct CorpusFile {
        const char* name;
        uint32_t vertices;
        uint32_t faces;
    };
    // The sums over every "Tri-mesh" line of each file, added up outside the program.
    const CorpusFile files[] = {
        {"sr_3DS_CITY.ASC", 610, 796},    {"sr_3DS_UUSALKU.ASC", 180, 324}, {"sr_VISU_C_TESTI.ASC", 13, 9},
        {"t3d_car01.asc", 561, 573},      {"t3d_cube01.asc", 8, 12},        {"t3d_sphere01.asc", 482, 960},
    };
    for (const CorpusFile& c : files) {
        std::string why;
        // Loading a file takes two calls in this order: readObjectFile sets objectFile, including
        // the format checked below, and loadObjectFile then builds the mesh from it.
        ASSERT_TRUE(readObjectFile((dir / c.name).string(), why)) << c.name << ": " << why;
        EXPECT_EQ(objectFile.format, ObjectFormat::FormatAsc) << c.name;
        ASSERT_TRUE(loadObjectFile(why)) << c.name << ": " << why;
        EXPECT_EQ(mesh.vertexCount, c.vertices) << c.name;
        EXPECT_EQ(mesh.faceCount, c.faces) << c.name;
    }

    // The ASC scene and its 3DS twin hold the same faces, and the first
    // object's vertices to the six digits the ASC text keeps (the 3DS file
    // keeps the second object 65.26 lower in z).
    std::string why;
    ASSERT_TRUE(readObjectFile((dir / "sr_3DS_UUSALKU.3DS").string(), why)) << why;
    ASSERT_TRUE(loadObjectFile(why)) << why;
    // The vertices and faces are copied out because the next load puts the ASC scene into the same
    // global mesh.
    const std::vector<Vec3> twinVertices(mesh.vertices, mesh.vertices + mesh.vertexCount);
    const std::vector<Face> twinFaces(mesh.faces, mesh.faces + mesh.faceCount);
    ASSERT_TRUE(readObjectFile((dir / "sr_3DS_UUSALKU.ASC").string(), why)) << why;
    ASSERT_TRUE(loadObjectFile(why)) << why;
    ASSERT_EQ(mesh.vertexCount, twinVertices.size());
    ASSERT_EQ(mesh.faceCount, twinFaces.size());
    // Only the first object's 152 vertices are compared. The other 28 of the 180 belong to the
    // second object, whose z differs between the files. The faces below are compared in full,
    // since a shift in z doesn't change indices.
    for (uint32_t i = 0; i < 152; ++i) {
        EXPECT_NEAR(mesh.vertices[i].x, twinVertices[i].x, 1e-3) << i;
        EXPECT_NEAR(mesh.vertices[i].y, twinVertices[i].y, 1e-3) << i;
        EXPECT_NEAR(mesh.vertices[i].z, twinVertices[i].z, 1e-3) << i;
    }
    for (uint32_t i = 0; i < mesh.faceCount; ++i) {
        EXPECT_EQ(mesh.faces[i].a, twinFaces[i].a) << i;
        EXPECT_EQ(mesh.faces[i].b, twinFaces[i].b) << i;
        EXPECT_EQ(mesh.faces[i].c, twinFaces[i].c) << i;
    }

    // Lights and a camera come before the mesh, with X, Y and Z of their own.
    ASSERT_TRUE(readObjectFile((dir / "sr_3DS_UUSALKU.ASC").string(), why)) << why;
    ASSERT_TRUE(loadObjectFile(why)) << why;
    EXPECT_EQ(mesh.vertices[0].x, 7.463437f);
    EXPECT_EQ(mesh.vertices[0].y, 678.775696f);
    EXPECT_EQ(mesh.vertices[0].z, -67.417412f);

    ASSERT_TRUE(readObjectFile((dir / "t3d_cube01.asc").string(), why)) << why;
    ASSERT_TRUE(loadObjectFile(why)) << why;
    EXPECT_EQ(mesh.vertices[1].x, -1.013187f);
    EXPECT_EQ(mesh.vertices[1].y, -0.999930f);
    EXPECT_EQ(mesh.vertices[1].z, 2.0f);
    // The first and the last of the cube's 12 faces are checked, so a list that slips or stops
    // early would show.
    EXPECT_EQ(mesh.faces[0].a, 2);
    EXPECT_EQ(mesh.faces[0].b, 3);
    EXPECT_EQ(mesh.faces[0].c, 1);
    EXPECT_EQ(mesh.faces[11].a, 1);
    EXPECT_EQ(mesh.faces[11].b, 4);
    EXPECT_EQ(mesh.faces[11].c, 0);
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

// How the reader takes a number: optional leading minus, integer digits, optional
// period and at most 7 fraction digits, each adding digit / 10^k in extended
// precision.
float plainAscNumber(const std::string& s)
{
    size_t i = 0;
    // The test for an empty string comes first because the random texts can be empty.
    const bool minus = !s.empty() && s[0] == '-';
    if (minus)
        ++i;
    long double value = 0;
    // The cast to uint8_t matters: isdigit is undefined for negative values, which a plain char
    // can hold.
    while (i < s.size() && std::isdigit(uint8_t(s[i])))
        value = value * 10 + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
        ++i;
        // Power is 10 to the k after each step, so 3.25 is built as 3 + 2/10 + 5/100. Adding the
        // digits in another way, such as one division at the end, could round differently and
        // break the bit-for-bit comparison.
        long double power = 1;
        for (int k = 1; k <= 7 && i < s.size() && std::isdigit(uint8_t(s[i])); ++k, ++i) {
            power *= 10;
            value = value + (s[i] - '0') / power;
        }
    }
    // The sign is applied last, so "-0" and a lone minus give negative zero.
    return float(minus ? -value : value);
}

TEST(ReaderAscNumbers, CoordinateNumbers)
{
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"1.5e-3", 1.5f}, {"-.5", -0.5f}, {"5.", 5}, {"-2", -2}, {"12.25 ", 12.25f}, {"-0", -0.0f},
        {"0.00000005", 0}, {"7.0000000999", 7}, {"3.1234567", plainAscNumber("3.1234567")},
    };
    for (const Case& c : cases) {
        const float got = float(readAscNumber(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)));
        // sameBits tells -0 from 0, which a plain comparison would not, so the "-0" case really
        // checks the sign.
        EXPECT_TRUE(sameBits(c.value, got)) << c.text << " got " << got;
    }
    Random rnd(7012);
    // The texts have up to 8 integer digits and up to 12 fraction digits, well past the seven that
    // count. Either part may be missing, so empty texts, a lone minus and a lone period can also
    // occur.
    for (int k = 0; k < 3000; ++k) {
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

class ReaderAscText : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The store is released while mesh still holds its pointers. Resetting mesh afterwards
        // keeps old pointers and counts from reaching the next test.
        releaseStore();
        mesh = Mesh{};
    }
    // Same three steps as load above, but the reason for a refusal is dropped, as these tests only
    // read valid texts.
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

TEST_F(ReaderAscText, ScanOffsetsOfTheFaceLines)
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
    // In the first face line the 7 is only passed over: the face is stored first, whatever its
    // number. The colon is skipped and 5 is read, then " A" is skipped and 1 is read, then " 2" is
    // skipped and 3 is read. The C:4 is never reached. In a normal line the two skipped bytes are
    // the space and the next corner's letter.
    const std::vector<Face> f = {{5, 1, 3}, {0, 1, 2}};
    expectSameFaces(f, mesh.faces, mesh.faceCount, "face");
    // Vertex 8 has a stray Y: before its X, which is ignored because Y is looked for only after X.
    // Its -1.5e3 loses the exponent and gives -1.5, and the space after Z: is allowed.
    const std::vector<Vec3> v = {{1, 2, 3}, {4, 5, 6}, {-7.5f, 0.25f, 8}, {0, 0, 0}, {0, 0, 0},
                                 {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {9, -1.5f, 2}};
    expectSameVertices(v, mesh.vertices, mesh.vertexCount, "vertex");
}

TEST_F(ReaderAscText, OurTextReadsBackToTheWrittenDigits)
{
    Random rnd(7013);
    std::vector<Vec3> v;
    for (int i = 0; i < 40; ++i)
        v.push_back(rnd.point(900));
    const std::vector<Face> f = randomFaces(rnd, 40, 30);
    const std::string text = ascText(v.data(), f.data(), 40, 30);
    ASSERT_TRUE(read(text));
    expectSameFaces(f, mesh.faces, mesh.faceCount, "face");
    for (int i = 0; i < 40; ++i) {
        // The pointer walks x, y and z as three floats in a row, and the check below does the same
        // on the mesh side.
        const float* c = &v[i].x;
        for (int axis = 0; axis < 3; ++axis) {
            std::string s;
            // The value is written out again on its own to learn which digits the text holds. The
            // comparison is with those digits, not with the original float, because the writer
            // cuts digits off.
            appendAscNumber(s, c[axis]);
            // The sign character is a space for positive numbers.
            const float want = plainAscNumber(s[0] == ' ' ? s.substr(1) : s);
            ASSERT_TRUE(sameBits(want, (&mesh.vertices[i].x)[axis])) << i << " " << s;
        }
    }
}


}  // namespace
