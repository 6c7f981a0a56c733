// The ASC reader: the worked examples, coordinate numbers, our writer's text
// read back, malformed texts refused with their reason, and the real files.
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
std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool load(const std::string& text, std::string& why)
{
    if (!countAsc(bytesOf(text), why))
        return false;
    allocateStore();
    return fillAsc(bytesOf(text));
}

float number(const char* text)
{
    return float(readAscNumber(reinterpret_cast<const uint8_t*>(text), std::strlen(text)));
}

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
    const Case cases[] = {
        {"-.5", -0.5f},       {"5.", 5.0f},           {"1.5e-3", 1.5f},       {"-2", -2.0f},
        {"12.12345678", 12.1234567f}, {"0.00000009", 0.0f}, {"-2598.325684", -2598.325684f},
        {"3 4", 3.0f},        {"-", 0.0f},            {"123456789012", 123456789012.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number(c.text), c.value) << c.text;
}

TEST_F(ReaderAscTest, OnlyTheFirstObjectIsRead)
{
    const std::string second =
        "Named object: \"Other\"\r\n"
        "Tri-mesh, Vertices: 4     Faces: 2\r\n"
        "Vertex list:\r\n"
        "Vertex 0:  X:100     Y:100     Z:100\r\n";
    std::string why;
    ASSERT_TRUE(load(triangleText + "\r\n" + second, why)) << why;
    EXPECT_EQ(mesh.vertexCount, 3);
    EXPECT_EQ(mesh.faceCount, 1);
    EXPECT_EQ(mesh.vertices[2].z, 7.0f);
}

// Counts past 16 bits: indices above 65535 come back as written.
TEST_F(ReaderAscTest, CountsPastSixteenBitsReadBack)
{
    constexpr uint32_t n = 70000;
    std::vector<Vec3> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = Vec3{float(i), 1, -2};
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
    const std::vector<Vec3> v = {{-12.5f, 3, 0.1f}, {640, -0.0f, 1e-7f}, {300.25f, -2, 7}, {12.34f, 5, -5}};
    const std::vector<Face> f = {{0, 1, 2}, {2, 3, 0}, {3, 1, 2}, {1, 0, 3}};
    std::string why;
    ASSERT_TRUE(load(ascText(v.data(), f.data(), 4, 4), why)) << why;
    ASSERT_EQ(mesh.vertexCount, 4);
    ASSERT_EQ(mesh.faceCount, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        // Six fraction digits, truncated.
        EXPECT_NEAR(mesh.vertices[i].x, v[i].x, 1e-6 * (1 + std::fabs(v[i].x))) << i;
        EXPECT_NEAR(mesh.vertices[i].y, v[i].y, 1e-6 * (1 + std::fabs(v[i].y))) << i;
        EXPECT_NEAR(mesh.vertices[i].z, v[i].z, 1e-6 * (1 + std::fabs(v[i].z))) << i;
        EXPECT_EQ(mesh.faces[i].a, f[i].a);
        EXPECT_EQ(mesh.faces[i].b, f[i].b);
        EXPECT_EQ(mesh.faces[i].c, f[i].c);
    }
    EXPECT_EQ(mesh.vertices[0].x, -12.5f);
    EXPECT_EQ(mesh.vertices[1].x, 640.0f);
    EXPECT_EQ(mesh.vertices[2].x, 300.25f);
}

TEST_F(ReaderAscTest, MalformedTextsAreRefused)
{
    const std::string head = "Tri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n";
    const std::string verts = "Vertex 0: X:0 Y:0 Z:0\r\nVertex 1: X:1 Y:0 Z:0\r\nVertex 2: X:0 Y:1 Z:0\r\n";
    const std::string faces = "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"empty", "", "no \"Vertices\""},
        {"one byte", "V", "no \"Vertices\""},
        {"no vertex count", "Tri-mesh, Vertices: ", "no vertex count"},
        {"no face keyword", "Tri-mesh, Vertices: 3 ", "no \"Face\" after the vertex count"},
        {"no face count", "Tri-mesh, Vertices: 3 Faces:", "no face count"},
        {"16777216 vertices", "Vertices: 16777216 Faces: 1", "16777216 vertices, at most 16777215"},
        {"16777216 faces", "Vertices: 3 Faces: 16777216", "16777216 faces, at most 16777215"},
        {"eleven-digit count", "Vertices: 98765432109 Faces: 1", "4294967295 vertices, at most 16777215"},
        {"leading zeros", "Vertices: 0000000000123 Faces: 1", "no vertex list"},
        {"no faces", "Vertices: 3 Faces: 0", "no faces"},
        {"no vertex list", "Tri-mesh, Vertices: 3 Faces: 1\r\n", "no vertex list"},
        {"vertex line missing", head + "Vertex 0: X:0 Y:0 Z:0\r\nVertex 1: X:1 Y:0 Z:0\r\n",
         "vertex 2 of 3 missing"},
        {"coordinate missing", head + "Vertex 0: X:0 Y:0 Z:0\r\nVertex 1: X:1 Y:0 Z:0\r\nVertex 2: X:0 Y:",
         "vertex 2: no Y coordinate"},
        {"coordinate too large", head + "Vertex 0: X:0 Y:0 Z:" + std::string(40, '9') + "\r\n" + verts + faces,
         "vertex 0: Z coordinate out of range"},
        {"coordinate of 5000 digits", head + "Vertex 0: X:-" + std::string(5000, '7') + "\r\n" + verts + faces,
         "vertex 0: X coordinate out of range"},
        {"no face list", head + verts, "no face list"},
        {"face line missing", head + verts + "Face list:\r\n", "face 0 of 1 missing"},
        {"corner missing", head + verts + "Face list:\r\nFace 0:    A:0 B:1 C:", "face 0: corner 3 missing"},
        {"index equal to the count", head + verts + "Face list:\r\nFace 0:    A:0 B:3 C:2\r\n",
         "face 0 uses vertex 3 of 3"},
        {"faces before vertices",
         "Tri-mesh, Vertices: 3 Faces: 1\r\n" + faces + "Vertex list:\r\n" + verts, "no face list"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(countAsc(bytesOf(c.text), why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(mesh.vertexCount, 0) << c.name;
    }
}

// ---- Real files nobody here wrote ----

TEST_F(ReaderAscTest, RealFilesLoadTheirFirstObject)
{
    const std::filesystem::path dir = QUENMARA_CORPUS_DIR;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no corpus at " << dir;
    struct CorpusFile {
        const char* name;
        uint16_t vertices;
        uint16_t faces;
    };
    // The first object's header line of each file.
    const CorpusFile files[] = {
        {"sr_3DS_CITY.ASC", 16, 8},       {"sr_3DS_UUSALKU.ASC", 152, 272}, {"sr_VISU_C_TESTI.ASC", 7, 7},
        {"t3d_car01.asc", 561, 573},      {"t3d_cube01.asc", 8, 12},        {"t3d_sphere01.asc", 482, 960},
    };
    for (const CorpusFile& c : files) {
        std::string why;
        ASSERT_TRUE(readObjectFile((dir / c.name).string(), why)) << c.name << ": " << why;
        EXPECT_EQ(objectFile.format, ObjectFormat::FormatAsc) << c.name;
        ASSERT_TRUE(loadObjectFile()) << c.name;
        EXPECT_EQ(mesh.vertexCount, c.vertices) << c.name;
        EXPECT_EQ(mesh.faceCount, c.faces) << c.name;
    }

    // Lights and a camera come before the mesh, with X, Y and Z of their own.
    std::string why;
    ASSERT_TRUE(readObjectFile((dir / "sr_3DS_UUSALKU.ASC").string(), why)) << why;
    ASSERT_TRUE(loadObjectFile());
    EXPECT_EQ(mesh.vertices[0].x, 7.463437f);
    EXPECT_EQ(mesh.vertices[0].y, 678.775696f);
    EXPECT_EQ(mesh.vertices[0].z, -67.417412f);

    ASSERT_TRUE(readObjectFile((dir / "t3d_cube01.asc").string(), why)) << why;
    ASSERT_TRUE(loadObjectFile());
    EXPECT_EQ(mesh.vertices[1].x, -1.013187f);
    EXPECT_EQ(mesh.vertices[1].y, -0.999930f);
    EXPECT_EQ(mesh.vertices[1].z, 2.0f);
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
    const bool minus = !s.empty() && s[0] == '-';
    if (minus)
        ++i;
    long double value = 0;
    while (i < s.size() && std::isdigit(uint8_t(s[i])))
        value = value * 10 + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
        ++i;
        long double power = 1;
        for (int k = 1; k <= 7 && i < s.size() && std::isdigit(uint8_t(s[i])); ++k, ++i) {
            power *= 10;
            value = value + (s[i] - '0') / power;
        }
    }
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
        EXPECT_TRUE(sameBits(c.value, got)) << c.text << " got " << got;
    }
    Random rnd(7012);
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
        releaseStore();
        mesh = Mesh{};
    }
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
    const std::vector<Face> f = {{5, 1, 3}, {0, 1, 2}};
    expectSameFaces(f, mesh.faces, mesh.faceCount, "face");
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


}  // namespace
