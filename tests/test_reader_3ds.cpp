// The 3DS reader: merged objects, files our writer makes, objects without a mesh
// and lists in either order, the walk ending on a bad chunk length, a table of
// malformed files refused at start-up, and the real files of the corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "shell/startup.h"
#include "sources/file_dialogs.h"
#include "sources/reader_3ds.h"
#include "sources/writers.h"
#include "support/files.h"
#include "support/mesh.h"
#include "support/mesh_reference.h"

namespace {
using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order, as 3DS files need; put32 and putFloat
// build on it.
void put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}

// Copies the bits rather than converting the value, so -0.0, NaN and infinity reach the file
// unchanged.
void putFloat(Bytes& b, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(b, bits);
}

// Joins two byte runs in order. The left one is taken by value, so the callers' pieces stay intact
// and can be reused.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A chunk whose length field says what the caller wants.
Bytes chunkWithLength(uint16_t id, uint32_t length, const Bytes& contents)
{
    // The header is six bytes, a 16-bit id and a 32-bit length. The length is not checked against
    // the contents, which lets the tests write 0, 5 or 4000.
    Bytes b;
    put16(b, id);
    put32(b, length);
    return b + contents;
}

Bytes chunk(uint16_t id, const Bytes& contents)
{
    // A chunk's length counts its own header, so one without contents says 6.
    return chunkWithLength(id, uint32_t(contents.size() + 6), contents);
}

// Passing claimed makes the count disagree with the vertices while the chunk's length stays true
// to its bytes. The default, the largest 32-bit value, means the real count, which leaves 0 free
// as a claim. The count field has 16 bits, so real lists must stay at or below 65535 vertices.
Bytes vertexList(const std::vector<Vec3>& v, uint32_t claimed = std::numeric_limits<uint32_t>::max())
{
    Bytes b;
    put16(b, uint16_t(claimed == std::numeric_limits<uint32_t>::max() ? v.size() : claimed));
    for (const Vec3& p : v) {
        putFloat(b, p.x);
        putFloat(b, p.y);
        putFloat(b, p.z);
    }
    return chunk(0x4110, b);
}

// Each face takes eight bytes: three 16-bit indices and the flags. The nested smoothing chunk
// comes after the records, so a claim one too high can still fit inside the chunk. For one face
// the contents are 2 + 8 + 10 = 20 bytes: a claim of 2 needs only 18, while 3 needs 26 and really
// runs past the end. That is why the malformed table claims 3.
Bytes faceList(const std::vector<Face>& f, uint32_t claimed = std::numeric_limits<uint32_t>::max())
{
    Bytes b;
    put16(b, uint16_t(claimed == std::numeric_limits<uint32_t>::max() ? f.size() : claimed));
    for (const Face& x : f) {
        put16(b, x.a);
        put16(b, x.b);
        put16(b, x.c);
        put16(b, 7);  // flags
    }
    Bytes smoothing;
    for (size_t i = 0; i < f.size(); ++i)
        put32(smoothing, 1);
    return chunk(0x4120, b + chunk(0x4150, smoothing));
}

Bytes namedObject(const std::string& name, const Bytes& children)
{
    // The name ends with a zero byte and the child chunks follow directly, so a reader must find
    // that zero before it can walk the children.
    Bytes b(name.begin(), name.end());
    b.push_back(0);
    return chunk(0x4000, b + children);
}

Bytes meshObject(const std::string& name, const std::vector<Vec3>& v, const std::vector<Face>& f)
{
    // The transform chunk 0x4160 is all zeros, yet the tests expect the vertices exactly as
    // listed. A reader that applied it would collapse them.
    return namedObject(name, chunk(0x4100, vertexList(v) + faceList(f) + chunk(0x4160, Bytes(48, 0))));
}

// An object with a name but no 0x4100 chunk, so it must add neither vertices nor faces.
Bytes lightObject()
{
    Bytes position;
    for (float c : {10.0f, 20.0f, 30.0f})
        putFloat(position, c);
    return namedObject("Light01", chunk(0x4600, position));
}

// Main chunk with a version, the editor with a mesh version, then a keyframer.
Bytes file3ds(const Bytes& editorChildren)
{
    Bytes version;
    put32(version, 3);
    return chunk(0x4D4D, chunk(0x0002, version) + chunk(0x3D3D, chunk(0x3D3E, version) + editorChildren) +
                             chunk(0xB000, chunk(0xB00A, Bytes(10, 0))));
}

// The bits of the index choose the corner: bit 0 is x, bit 1 is y and bit 2 is z. Vertex 5, binary
// 101, is (offset + 1, 0, 1). The offset tells two cubes apart after merging.
std::vector<Vec3> cube(float offset)
{
    std::vector<Vec3> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(Vec3{offset + float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)});
    return v;
}

const std::vector<Face> cubeFaces = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                     {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
const std::vector<Vec3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// Counting pass, store, filling pass; false when the file is refused.
bool load(const Bytes& file)
{
    std::string why;
    // The counting pass sets the vertex and face counts in mesh, allocateStore sizes the arrays
    // from them, and only then is there room to fill. The order cannot change. The reason for a
    // refusal is dropped here; tests that need it call count3ds themselves.
    if (!count3ds(file, why))
        return false;
    allocateStore();
    return fill3ds(file);
}

class Reader3dsTest : public support::EmptyStoreTest {
protected:
    // Reads the store without checking the index, so the counts should be checked first. The
    // comparison is by value, so 0.0 and -0.0 count as equal; tests that care about the sign
    // compare bytes instead.
    static void expectVertex(uint32_t i, const Vec3& v)
    {
        EXPECT_EQ(mesh.vertices[i].x, v.x) << "vertex " << i;
        EXPECT_EQ(mesh.vertices[i].y, v.y) << "vertex " << i;
        EXPECT_EQ(mesh.vertices[i].z, v.z) << "vertex " << i;
    }
    static void expectFace(uint32_t i, const Face& f)
    {
        EXPECT_EQ(mesh.faces[i].a, f.a) << "face " << i;
        EXPECT_EQ(mesh.faces[i].b, f.b) << "face " << i;
        EXPECT_EQ(mesh.faces[i].c, f.c) << "face " << i;
    }
};
}  // namespace

TEST_F(Reader3dsTest, TwoMeshObjectsMergeIntoOne)
{
    ASSERT_TRUE(load(file3ds(meshObject("Box01", cube(0), cubeFaces) + meshObject("Box02", cube(10), cubeFaces))));
    ASSERT_EQ(mesh.vertexCount, 16);
    ASSERT_EQ(mesh.faceCount, 24);
    expectVertex(0, Vec3{0, 0, 0});
    expectVertex(9, Vec3{11, 0, 0});
    expectVertex(15, Vec3{11, 1, 1});
    expectFace(0, Face{0, 1, 3});
    // Indices in a file start at 0 for each object, so the second box's move up by the first's 8
    // vertices: {0, 1, 3} becomes {8, 9, 11}, and its last face {1, 7, 3} becomes {9, 15, 11}.
    expectFace(12, Face{8, 9, 11});
    expectFace(23, Face{9, 15, 11});
}

TEST_F(Reader3dsTest, OurOwnFileReadsBack)
{
    // The values include fractions without an exact binary form, a tiny number and a negative
    // zero. The check below uses memcmp because == would accept a lost sign on the zero.
    const std::vector<Vec3> v = {{-12.5f, 3, 0.1f}, {1e-7f, -0.0f, 640}, {300.25f, -2, 7}, {5, 5, -5}};
    const std::vector<Face> f = {{0, 1, 2}, {2, 3, 0}, {3, 1, 2}};
    ASSERT_TRUE(load(image3ds(v.data(), f.data(), 4, 3)));
    ASSERT_EQ(mesh.vertexCount, 4);
    ASSERT_EQ(mesh.faceCount, 3);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&mesh.vertices[i], &v[i], sizeof(Vec3)), 0) << i;
    for (uint32_t i = 0; i < 3; ++i)
        expectFace(i, f[i]);
}

// Objects summing past 16-bit counts: the second object's indices move past
// 65535 by the first object's vertices.
TEST_F(Reader3dsTest, ObjectsSumPastSixteenBitCounts)
{
    std::vector<Vec3> first(40000), second(40000);
    for (uint32_t i = 0; i < 40000; ++i) {
        first[i] = Vec3{float(i), 0, 0};
        second[i] = Vec3{float(i), 1, 0};
    }
    // Each object alone fits 16-bit counts; only the vertex sum, 80000, does not. The second
    // object's indices move by 40000, so 39999 becomes 79999 and 12345 becomes 52345. Sums kept in
    // 16 bits would wrap: 79999 would turn into 14463.
    const std::vector<Face> firstFaces(35000, Face{0, 1, 2}), secondFaces = {{39999, 0, 12345}, {1, 2, 3}};
    ASSERT_TRUE(load(file3ds(meshObject("a", first, firstFaces) + meshObject("b", second, secondFaces))));
    ASSERT_EQ(mesh.vertexCount, 80000u);
    ASSERT_EQ(mesh.faceCount, 35002u);
    expectVertex(79999, Vec3{39999, 1, 0});
    expectFace(35000, Face{79999, 40000, 52345});
    expectFace(35001, Face{40001, 40002, 40003});
}

// A mesh our writer splits into parts reads back with the same faces, corner
// by corner, and every vertex.
TEST_F(Reader3dsTest, OurOwnSplitFileReadsBack)
{
    // More vertices than a 16-bit index can reach, and 69998 faces, also too many for one object's
    // count, so the writer has to split the mesh.
    constexpr uint32_t n = 70000;
    std::vector<Vec3> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = Vec3{float(i), -float(i % 11), 0.5f};
    std::vector<Face> f;
    for (uint32_t i = 0; i + 2 < n; ++i)
        f.push_back(Face{i, i + 2, i + 1});
    ASSERT_TRUE(load(image3ds(v.data(), f.data(), n, uint32_t(f.size()))));
    ASSERT_EQ(mesh.faceCount, f.size());
    // Parts cannot share vertices, so the writer may repeat some and the total may exceed n.
    ASSERT_GE(mesh.vertexCount, n);
    // Repeated vertices change the indices, so corners are compared by their coordinates. Each
    // vertex has its own x, which makes a match unambiguous.
    for (uint32_t i = 0; i < f.size(); ++i) {
        const uint32_t want[3] = {f[i].a, f[i].b, f[i].c};
        const uint32_t got[3] = {mesh.faces[i].a, mesh.faces[i].b, mesh.faces[i].c};
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(std::memcmp(&mesh.vertices[got[k]], &v[want[k]], sizeof(Vec3)), 0) << "face " << i;
    }
}

TEST_F(Reader3dsTest, ObjectsWithoutAMeshAreSkipped)
{
    // A camera first, a light between the meshes: every mesh still loads.
    const Bytes camera = namedObject("Camera01", chunk(0x4700, Bytes(32, 0)));
    ASSERT_TRUE(load(file3ds(camera + meshObject("a", cube(0), cubeFaces) + lightObject() +
                             meshObject("b", triangle, {{2, 1, 0}}))));
    EXPECT_EQ(mesh.vertexCount, 11);
    EXPECT_EQ(mesh.faceCount, 13);
    // Only the cube's 8 vertices come before the triangle, so {2, 1, 0} becomes {10, 9, 8}. A
    // camera or light counted as a mesh would change this offset or the totals.
    expectFace(12, Face{10, 9, 8});
}

TEST_F(Reader3dsTest, FaceListBeforeVertexList)
{
    // When the faces come first, their indices cannot be checked until the vertex list has been
    // met. The following cube shows that the offset is right as well: its {0, 1, 3} moves by 3 to
    // {3, 4, 6}.
    const Bytes swapped = namedObject("s", chunk(0x4100, faceList({{0, 2, 1}}) + vertexList(triangle)));
    ASSERT_TRUE(load(file3ds(swapped + meshObject("after", cube(0), cubeFaces))));
    EXPECT_EQ(mesh.vertexCount, 11);
    EXPECT_EQ(mesh.faceCount, 13);
    expectFace(0, Face{0, 2, 1});
    expectFace(1, Face{3, 4, 6});
    expectVertex(2, Vec3{0, 1, 0});
}

TEST_F(Reader3dsTest, FaceListAfterTheVertexListWins)
{
    // The mesh holds one face list on each side of its vertex list. The later one replaces the
    // earlier instead of adding to it, so the count is 1, not 2, and both passes must agree on
    // that.
    const Bytes mesh3 = chunk(0x4100, faceList({{0, 0, 0}}) + vertexList(triangle) + faceList({{1, 2, 0}}));
    ASSERT_TRUE(load(file3ds(namedObject("t", mesh3))));
    ASSERT_EQ(mesh.faceCount, 1);
    expectFace(0, Face{1, 2, 0});
}

TEST_F(Reader3dsTest, BadChunkLengthEndsTheWalkAndKeepsWhatWasRead)
{
    struct Case {
        const char* name;
        uint32_t length;
    };
    // A stray chunk between the first and the second object.
    for (const Case& c : {Case{"length 0", 0}, Case{"length 5", 5}, Case{"past its container", 4000}}) {
        const Bytes bad = chunkWithLength(0x1234, c.length, Bytes(8, 0));
        ASSERT_TRUE(load(file3ds(meshObject("a", triangle, {{0, 1, 2}}) + bad + meshObject("b", cube(0), cubeFaces))))
            << c.name;
        EXPECT_EQ(mesh.vertexCount, 3) << c.name;
        EXPECT_EQ(mesh.faceCount, 1) << c.name;
    }

    // Inside the second object's mesh, between its lists: its vertices stay.
    const Bytes broken = namedObject("b", chunk(0x4100, vertexList(cube(0)) + chunkWithLength(0x4140, 3, {}) +
                                                            faceList(cubeFaces)));
    ASSERT_TRUE(load(file3ds(meshObject("a", triangle, {{0, 1, 2}}) + broken + meshObject("c", triangle, {{0, 1, 2}}))));
    // The 3 vertices of the first object and the 8 of the broken one. The third object would have
    // made 14, so a bad length inside one mesh ends the walk for the whole file, not just for that
    // object.
    EXPECT_EQ(mesh.vertexCount, 11);
    EXPECT_EQ(mesh.faceCount, 1);
}

TEST_F(Reader3dsTest, CountingPassLeavesTheMeshAloneWhenRefused)
{
    ASSERT_TRUE(load(file3ds(meshObject("a", triangle, {{0, 1, 2}}))));
    // Kept to show that a refused count neither frees nor replaces the store already in use.
    Vec3* const vertices = mesh.vertices;
    std::string why;
    // Three vertices allow indices 0 to 2, so 3 is the smallest bad one. In the message faces
    // count from 0 and objects from 1.
    EXPECT_FALSE(count3ds(file3ds(meshObject("a", triangle, {{0, 1, 3}})), why));
    EXPECT_EQ(why, "damaged 3DS file: face 0 of object 1 uses vertex 3, the object has 3");
    EXPECT_EQ(mesh.vertexCount, 3);
    EXPECT_EQ(mesh.faceCount, 1);
    EXPECT_EQ(mesh.vertices, vertices);
}

TEST_F(Reader3dsTest, FillingPassNeverWritesPastTheStore)
{
    const Bytes file = file3ds(meshObject("a", cube(0), cubeFaces));
    // The counts are set by hand, without the counting pass, to less than the file's 8 vertices
    // and 12 faces. The filling pass has to compare with the store's size itself and return false.
    mesh.vertexCount = 4;
    mesh.faceCount = 4;
    allocateStore();
    EXPECT_FALSE(fill3ds(file));
    EXPECT_EQ(mesh.vertexCount, 4);
}

// ---- Malformed files, refused at start-up ----

namespace {
struct Malformed {
    const char* name;
    Bytes bytes;
    const char* why;  // the reason after "path: "
};

// Offsets worked by hand: file3ds puts the main header (6), a version chunk
// (10) and the editor's header (6) and mesh version (10) before its objects,
// which so begin at byte 32; a named object "a" holds its mesh at 40 and the
// mesh its vertex list at 46, the face list 44 bytes on for a triangle. The
// one-triangle object "good" is 138 bytes, its file 192.
std::vector<Malformed> malformedFiles()
{
    const Bytes good = meshObject("a", triangle, {{0, 1, 2}});
    Bytes mainTooLong = file3ds(good);
    // Byte 2 is the lowest byte of the main chunk's length. It goes from 192 to 193 without a
    // carry.
    mainTooLong[2] += 1;
    Bytes truncatedFile = file3ds(good);
    // The nine bytes come off the keyframer at the end, so the objects are whole and only the main
    // length, 192 against 183, gives the cut away.
    truncatedFile.resize(truncatedFile.size() - 9);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row breaks one thing and keeps the lengths around it consistent, so the check named in
    // its message is the one that fires. Three stray bytes, too few for a header, are refused,
    // whereas a whole header with a bad length merely ends the walk, as tested above. In the last
    // row the mesh is sound but sits under the keyframer, where meshes do not count.
    return {
        {"empty file", {}, "empty file"},
        {"one byte", {0x4D}, "damaged 3DS file: only 1 byte"},
        {"first word only", {0x4D, 0x4D}, "damaged 3DS file: only 2 bytes"},
        {"header only", {0x4D, 0x4D, 6, 0, 0, 0}, "no mesh in the file"},
        {"main length past the end", mainTooLong, "damaged 3DS file: its header says 193 bytes, the file has 192 (cut short?)"},
        {"file cut short", truncatedFile, "damaged 3DS file: its header says 192 bytes, the file has 183 (cut short?)"},
        {"vertex list cut short", file3ds(namedObject("a", chunk(0x4100, vertexList(triangle, 4)))),
         "damaged 3DS file: vertex list at byte 46 runs past the end"},
        {"vertex count cut off", file3ds(namedObject("a", chunk(0x4100, chunk(0x4110, {3})))),
         "damaged 3DS file: vertex list at byte 46 runs past the end"},
        {"face list cut short",
         file3ds(namedObject("a", chunk(0x4100, vertexList(triangle) + faceList({{0, 1, 2}}, 3)))),
         "damaged 3DS file: face list at byte 90 runs past the end"},
        {"name without its end", file3ds(chunk(0x4000, Bytes{'a', 'b', 'c'})), "damaged 3DS file: the name of object 1 runs past the end"},
        {"header past its container", file3ds(good + Bytes{0x00, 0x40, 0x20}), "damaged 3DS file: chunk at byte 170 runs past the end"},
        {"index equal to the vertex count", file3ds(good + meshObject("b", triangle, {{0, 3, 1}})),
         "damaged 3DS file: face 0 of object 2 uses vertex 3, the object has 3"},
        {"index far out", file3ds(meshObject("a", triangle, {{0, 1, 65535}})), "damaged 3DS file: face 0 of object 1 uses vertex 65535, the object has 3"},
        {"NaN coordinate", file3ds(meshObject("a", {{0, 0, 0}, {1, nan, 0}, {0, 1, 0}}, {{0, 1, 2}})),
         "damaged 3DS file: vertex 1 of object 1 is not a finite number"},
        {"infinite coordinate", file3ds(meshObject("a", {{0, 0, 0}, {1, 0, 0}, {0, 1, -inf}}, {{0, 1, 2}})),
         "damaged 3DS file: vertex 2 of object 1 is not a finite number"},
        {"vertices but no faces", file3ds(namedObject("a", chunk(0x4100, vertexList(triangle)))),
         "no triangle faces (a point cloud?)"},
        {"only a light", file3ds(lightObject()), "no mesh in the file"},
        {"no editor chunk", chunk(0x4D4D, chunk(0xB000, good)), "no mesh in the file"},
    };
}

class MalformedStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = support::testFolder("quenmara_");
        std::filesystem::create_directories(folder);
        // Hooks and answers are global to the headless platform, so anything an earlier test left
        // there is removed before startup runs.
        headless::setPumpHook(nullptr);
        headless::setDialogAnswerSource(nullptr);
        headless::setDisplaySize(640, 480);
        headless::clearMessageBoxes();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};
}  // namespace

TEST_F(MalformedStartup, EachIsRefusedWithTheMessage)
{
    for (const Malformed& m : malformedFiles()) {
        const std::string path = (folder / "bad.3ds").string();
        {
            // The inner block closes the stream, so all bytes are on disk before startup reads
            // them. Truncating matters because every case reuses the same file name and a longer
            // earlier case would leave its tail behind.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(m.bytes.data()), std::streamsize(m.bytes.size()));
        }
        headless::clearMessageBoxes();
        StartupOptions options;
        options.objectFile = path;
        // Starts at 0 so that the 3 expected below must come from startup.
        int exitCode = 0;
        ::testing::internal::CaptureStderr();
        const bool started = startup(options, exitCode);
        // Fetched before any check, which also ends the capture; the next case could not start its
        // own otherwise.
        const std::string err = ::testing::internal::GetCapturedStderr();
        // If a malformed file is accepted by mistake, the program is shut down again so the
        // remaining cases still begin from a stopped state.
        if (started)
            shutdown();
        EXPECT_FALSE(started) << m.name;
        EXPECT_EQ(exitCode, 3) << m.name;
        const std::string text = "Not an 3d object file or read error.\n" + path + ": " + m.why;
        // Comparing the whole list also proves that exactly one box appeared.
        EXPECT_EQ(headless::messageBoxes(), std::vector<std::string>{text}) << m.name;
        // The same text on stderr, one "message:" line for each of its lines.
        EXPECT_EQ(err, "message: Not an 3d object file or read error.\nmessage: " + path + ": " + m.why + "\n")
            << m.name;
    }
}

// ---- Real files nobody here wrote ----

namespace {
// Sixteen bits are enough for these totals, the largest being 31460 faces; a bigger corpus file
// would need wider fields.
struct CorpusFile {
    const char* name;
    uint16_t vertices;
    uint16_t faces;
};

// Totals over every mesh object, counted outside the program.
const CorpusFile corpus3ds[] = {
    {"assimp_CameraRollAnimWithChildObject.3ds", 52, 24},
    {"assimp_Granate.3DS", 192, 376},
    {"assimp_UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS", 25, 32},
    {"assimp_cart_wheel.3DS", 720, 1400},
    {"assimp_cube_with_diffuse_texture.3DS", 32, 12},
    {"assimp_cubes_with_alpha.3DS", 130, 60},
    {"assimp_jeep1.3ds", 1948, 2032},
    {"assimp_pyramob.3DS", 18876, 31460},
    {"assimp_test1.3ds", 288, 108},
    {"assimp_testFormatDetection", 762, 1368},
    {"pr_12k.3ds", 12568, 6726},
    {"pr_cube.3ds", 8, 12},
    {"pr_qqqqqq.3ds", 9383, 10034},
    {"sr_3DS_CITYBBK.3DS", 856, 1153},
    {"sr_3DS_I_SHP_3.3DS", 42, 80},
    {"sr_3DS_PASKA2.3DS", 446, 782},
    {"sr_3DS_PXLSHIP2.3DS", 134, 244},
    {"sr_3DS_UUSALKU.3DS", 180, 324},
    {"sr_VISU_C_CITY.3DS", 959, 1537},
    {"sr_VISU_C_SCENE2.3DS", 8, 12},
};

// The path comes from a macro that the build must define as a string. The directory itself may be
// absent, in which case the tests that use it skip.
const std::filesystem::path corpusDir = QUENMARA_CORPUS_DIR;
}  // namespace

TEST_F(Reader3dsTest, EveryMeshObjectOfTheRealFilesLoads)
{
    if (!std::filesystem::is_directory(corpusDir))
        GTEST_SKIP() << "no corpus at " << corpusDir;
    for (const CorpusFile& c : corpus3ds) {
        std::string why;
        // Reading and loading are separate steps: the first takes in the file and settles its
        // format, the second fills mesh from it. The totals are for one file, so each load has to
        // replace the mesh of the file before it.
        ASSERT_TRUE(readObjectFile((corpusDir / c.name).string(), why)) << c.name << ": " << why;
        // One corpus file has no extension, so the name alone cannot decide the format.
        EXPECT_EQ(objectFile.format, ObjectFormat::Format3ds) << c.name;
        ASSERT_TRUE(loadObjectFile(why)) << c.name << ": " << why;
        EXPECT_EQ(mesh.vertexCount, c.vertices) << c.name;
        EXPECT_EQ(mesh.faceCount, c.faces) << c.name;
    }
}

TEST_F(Reader3dsTest, RealSceneWithLightsAndCamerasFirst)
{
    if (!std::filesystem::is_directory(corpusDir))
        GTEST_SKIP() << "no corpus at " << corpusDir;
    // Its first named objects hold no mesh; values read outside the program.
    std::string why;
    ASSERT_TRUE(readObjectFile((corpusDir / "sr_VISU_C_CITY.3DS").string(), why)) << why;
    ASSERT_TRUE(loadObjectFile(why)) << why;
    // Hexadecimal floats give the exact bits, with no decimal rounding.
    expectVertex(0, Vec3{0x1.cfa76ep+6f, 0x1.fac97ap+4f, 0x1.9b85bap+9f});
    // The file has 959 vertices and 1537 faces, so 958 and 1536 are the last of each. An object
    // skipped or counted twice on the way would shift them.
    expectVertex(958, Vec3{-2631.40771484375f, -1763.335693359375f, 21.837831497192383f});
    expectFace(1536, Face{939, 958, 938});
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

// A file as 3D Studio writes it: a version chunk, materials inside the editor,
// two mesh objects each with a material group after its faces, a keyframer.
std::vector<uint8_t> twoObjectFile()
{
    // These local helpers hide the chunk function above, so this file is assembled separately from
    // file3ds; only put16, put32 and putFloat are shared.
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
    // Builds a strip of n vertices with n - 2 faces {i, i + 2, i + 1}; base sets the first x, so
    // each object's vertices are recognisable.
    auto object = [&](const char* name, int n, float base) {
        std::vector<uint8_t> vl, fl;
        put16(vl, uint16_t(n));
        for (int i = 0; i < n; ++i)
            putFloat(vl, base + float(i)), putFloat(vl, -float(i)), putFloat(vl, 0.5f * float(i));
        put16(fl, uint16_t(n - 2));
        for (int i = 0; i + 2 < n; ++i)
            put16(fl, uint16_t(i)), put16(fl, uint16_t(i + 2)), put16(fl, uint16_t(i + 1)), put16(fl, 7);
        // Name "M" with its zero, a count of 1 and face index 0. The group lies inside the face
        // list chunk after the records, so a reader must stop at the face count and not treat the
        // rest as faces.
        const std::vector<uint8_t> group = chunk(0x4130, {'M', 0, 1, 0, 0, 0});
        fl.insert(fl.end(), group.begin(), group.end());
        // The extra byte is the name's closing zero, which the format requires.
        std::vector<uint8_t> named(name, name + std::strlen(name) + 1);
        const auto meshChunk = chunk(0x4100, join({chunk(0x4110, vl), chunk(0x4160, std::vector<uint8_t>(48, 0)),
                                                   chunk(0x4120, fl)}));
        named.insert(named.end(), meshChunk.begin(), meshChunk.end());
        return chunk(0x4000, named);
    };
    // The material's ten bytes of 1 do not form a valid chunk, so the reader has to step over it
    // whole to reach the objects.
    const auto editor = chunk(0x3D3D, join({chunk(0x3D3E, {3, 0, 0, 0}), chunk(0xAFFF, std::vector<uint8_t>(10, 1)),
                                            object("Box01", 5, 10), object("Cone", 4, -3)}));
    return chunk(0x4D4D, join({chunk(0x0002, {3, 0, 0, 0}), editor, chunk(0xB000, std::vector<uint8_t>(20, 0))}));
}

class Reader3dsFiles : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The store is released before mesh is reset, because the reset clears the pointers to it.
        releaseStore();
        mesh = Mesh{};
    }
};

TEST_F(Reader3dsFiles, TwoObjectsMergeWithOffsetIndices)
{
    const std::vector<uint8_t> file = twoObjectFile();
    std::string why;
    ASSERT_TRUE(count3ds(file, why)) << why;
    // 5 + 4 vertices and 3 + 2 faces. The counts are already in mesh after the first pass, before
    // any store exists.
    EXPECT_EQ(mesh.vertexCount, 9);
    EXPECT_EQ(mesh.faceCount, 5);
    allocateStore();
    ASSERT_TRUE(fill3ds(file));
    std::vector<Vec3> v;
    for (int i = 0; i < 5; ++i)
        v.push_back({10 + float(i), -float(i), 0.5f * float(i)});
    for (int i = 0; i < 4; ++i)
        v.push_back({-3 + float(i), -float(i), 0.5f * float(i)});
    // The last two faces belong to the second object and are moved by 5: {0, 2, 1} becomes {5, 7,
    // 6}.
    const std::vector<Face> f = {{0, 2, 1}, {1, 3, 2}, {2, 4, 3}, {5, 7, 6}, {6, 8, 7}};
    expectSameVertices(v, mesh.vertices, mesh.vertexCount, "vertex");
    expectSameFaces(f, mesh.faces, mesh.faceCount, "face");
}

TEST_F(Reader3dsFiles, OurOwnImageReadsBackBitForBit)
{
    // A fixed seed gives the same mesh in each run, so a failure can be repeated.
    Random rnd(7011);
    std::vector<Vec3> v;
    for (int i = 0; i < 50; ++i)
        v.push_back(rnd.point(500));
    const std::vector<Face> f = randomFaces(rnd, 50, 70);
    // Fifty vertices and 70 faces fit in one object, so nothing is split and both order and
    // indices must come back exactly.
    const std::vector<uint8_t> file = image3ds(v.data(), f.data(), 50, 70);
    std::string why;
    ASSERT_TRUE(count3ds(file, why)) << why;
    allocateStore();
    ASSERT_TRUE(fill3ds(file));
    expectSameVertices(v, mesh.vertices, mesh.vertexCount, "vertex");
    expectSameFaces(f, mesh.faces, mesh.faceCount, "face");
}


}  // namespace
