// The writers: the tetrahedron's exact ASC text and 3DS bytes, number
// formatting, and saves that replace a file only when complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "mesh/mesh_store.h"
#include "platform/platform.h"
#include "sources/builtin.h"
#include "sources/writers.h"
#include "support/files.h"
#include "support/mesh_reference.h"
#include "support/tool_run.h"

namespace fs = std::filesystem;

namespace {
const char* const tetrahedronAsc =
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
    "Named Object: \"Object01\"\r\n"
    "Tri-mesh, Vertices:  4 Faces:  4 \r\n"
    "Vertex list: \r\n"
    "Vertex  0:  X: -1.0 Y: -1.0 Z:  1.0\r\n"
    "Vertex  1:  X:  1.0 Y: -1.0 Z:  1.0\r\n"
    "Vertex  2:  X:  0.0 Y:  1.0 Z:  0.0\r\n"
    "Vertex  3:  X:  0.0 Y: -1.0 Z: -1.0\r\n"
    "Face list: \r\n"
    "Face 0:    A: 0  B:  1 C: 2  AB:1 BC:1 CA:1  \r\n"
    "Material:\"r0g0b255a255\"\r\n"
    "Face 1:    A: 2  B:  3 C: 0  AB:1 BC:1 CA:1  \r\n"
    "Material:\"r0g0b255a255\"\r\n"
    "Face 2:    A: 2  B:  1 C: 3  AB:1 BC:1 CA:1  \r\n"
    "Material:\"r0g0b255a255\"\r\n"
    "Face 3:    A: 1  B:  0 C: 3  AB:1 BC:1 CA:1  \r\n"
    "Material:\"r0g0b255a255\"\r\n";

// Floats as little-endian bytes: -1 = 00 00 80 BF, 1 = 00 00 80 3F.
const std::vector<uint8_t> tetrahedron3ds = {
    0x4D, 0x4D, 121, 0, 0, 0,  // main chunk
    0x3D, 0x3D, 115, 0, 0, 0,  // editor
    0x00, 0x40, 109, 0, 0, 0,  // named object
    0x00,                      // empty name
    0x00, 0x41, 102, 0, 0, 0,  // triangle mesh
    0x10, 0x41, 56, 0, 0, 0,   // vertex list
    4, 0,
    0, 0, 0x80, 0xBF, 0, 0, 0x80, 0xBF, 0, 0, 0x80, 0x3F,
    0, 0, 0x80, 0x3F, 0, 0, 0x80, 0xBF, 0, 0, 0x80, 0x3F,
    0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0x80, 0xBF, 0, 0, 0x80, 0xBF,
    0x20, 0x41, 40, 0, 0, 0,   // face list
    4, 0,
    0, 0, 1, 0, 2, 0, 0, 0,
    2, 0, 3, 0, 0, 0, 0, 0,
    2, 0, 1, 0, 3, 0, 0, 0,
    1, 0, 0, 0, 3, 0, 0, 0,
};

std::string readFile(const fs::path& p) { return support::readAll(p); }

// Runs each test in a fresh current directory.
class WritersTest : public ::testing::Test {
protected:
    // The old directory is noted before the change so that TearDown can go back to it. From then
    // on the relative names in the tests, and the object.asc and object.3ds the writers make, lie
    // in the fresh folder.
    void SetUp() override
    {
        previous = fs::current_path();
        folder = support::freshTestFolder("quenmara_");
        fs::current_path(folder);
        loadTetrahedron();
        // The save functions take their coordinates from mesh.viewVertices, not from the table.
        // Copying the table in unturned makes a save come out equal to the expected tetrahedron
        // text and bytes.
        for (uint32_t i = 0; i < 4; ++i)
            mesh.viewVertices[i] = tetrahedronVertices[i];
    }
    // The process leaves the folder before deleting it. In the other order the current directory
    // would be gone while still in use, and on some systems the removal would fail.
    void TearDown() override
    {
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    std::vector<std::string> folderNames() const { return support::namesIn(folder); }
    fs::path previous, folder;
};
}  // namespace

// The 17 lines are four of heading up to "Vertex list:", four vertices, the "Face list:" line and
// two for each of the four faces: 4 + 4 + 1 + 8.
TEST_F(WritersTest, TetrahedronAscTextHasSeventeenLines)
{
    const std::string text = ascText(tetrahedronVertices, tetrahedronFaces, 4, 4);
    EXPECT_EQ(text, tetrahedronAsc);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
}

// The size is 41 bytes of headers, counts and empty name, 12 for each vertex and 8 for each face:
// 41 + 48 + 32 = 121. Each chunk's length counts its own 6-byte header and all chunks inside it,
// so the mesh chunk is 6 + 56 + 40 = 102.
TEST_F(WritersTest, Tetrahedron3dsIs121Bytes)
{
    EXPECT_EQ(image3ds(tetrahedronVertices, tetrahedronFaces, 4, 4), tetrahedron3ds);
}

TEST_F(WritersTest, NumberFormatting)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        const char* text;
    };
    // A fraction that ends within six digits is written just that far, with at least one digit; a
    // longer one is cut after six. So 0.5 gives "0.5", while 12.34f, which is really
    // 12.3400001..., gives "12.340000". Large values need every integer digit: 3e20f is beyond a
    // 64-bit integer. Negative zero keeps its sign, but negative infinity becomes a plain " 0.0".
    const Case cases[] = {
        {0.5f, " 0.5"},          {1.0f, " 1.0"},
        {-0.25f, "-0.25"},       {12.34f, " 12.340000"},
        {-0.0f, "-0.0"},         {-12.5f, "-12.5"},
        {3.0f, " 3.0"},          {0.0f, " 0.0"},
        {0.1f, " 0.100000"},     {1e-7f, " 0.000000"},    // digits of the float's exact value, truncated
        {-640.125f, "-640.125"}, {123456789.0f, " 123456792.0"},
        {3e20f, " 300000006012263202816.0"},
        {nan, " 0.0"},           {-inf, " 0.0"},          // what a reader takes
    };
    for (const Case& c : cases) {
        std::string out;
        appendAscNumber(out, c.value);
        EXPECT_EQ(out, c.text) << c.value;
    }
}

TEST_F(WritersTest, SaveWritesBothFilesFromTheLastFrame)
{
    saveObjectFiles();
    EXPECT_EQ(readFile("object.asc"), tetrahedronAsc);
    const std::string image = readFile("object.3ds");
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), tetrahedron3ds);
    // The whole listing is compared, so a temporary file left behind would fail here as well as a
    // missing output.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"object.3ds", "object.asc"}));

    // Unchanged view: the same files again.
    saveObjectFiles();
    EXPECT_EQ(readFile("object.asc"), tetrahedronAsc);

    // Changing one view coordinate between saves shows that the text is made anew from
    // mesh.viewVertices each time. The minus sign takes the place of the leading space, hence "X:
    // -12.5" with a single space.
    mesh.viewVertices[0].x = -12.5f;
    saveObjectFiles();
    EXPECT_NE(readFile("object.asc").find("Vertex  0:  X: -12.5 Y:"), std::string::npos);
}

TEST_F(WritersTest, FailedSaveKeepsWhatWasThereAndTriesTheOtherFile)
{
    // A folder where object.asc should go: the rename cannot replace it.
    fs::create_directory("object.asc");
    // A file inside makes the directory non-empty, and its text later shows that the failed save
    // removed nothing.
    std::ofstream("object.asc/keep") << "kept";
    ::testing::internal::CaptureStderr();
    saveObjectFiles();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot save object.asc"), std::string::npos) << err;
    // One line of error output means that just one of the two saves failed. The full 121 bytes of
    // object.3ds below show that the failure of the first file did not stop the second.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(readFile("object.asc/keep"), "kept");
    EXPECT_EQ(readFile("object.3ds").size(), 121u);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"object.3ds", "object.asc"})) << "no temporary file left";
}

TEST_F(WritersTest, TemporaryNameNeverFollowsAPlantedLink)
{
    platform::setFixedCycleCounter(true, 0);  // the first temporary name is "object.asc.tmp00000000"
    std::ofstream("victim") << "untouched";
    fs::create_symlink("victim", "object.asc.tmp00000000");
    // The counter is set again right before the save, so that the first temporary name is surely
    // the one the link already holds. The save must still succeed, which means passing over a
    // taken name rather than opening it: opening it would write the text into "victim".
    platform::setFixedCycleCounter(true, 0);
    EXPECT_TRUE(writeAsc());
    EXPECT_EQ(readFile("victim"), "untouched");
    EXPECT_EQ(readFile("object.asc"), tetrahedronAsc);
}

TEST_F(WritersTest, AFileWithoutWritePermissionIsNotReplaced)
{
    std::ofstream("object.asc") << "protected";
    // Renaming over a file needs write permission on its directory, not on the file itself. A save
    // by temporary file and rename would therefore replace this one without complaint, so the
    // writer has to look at the target's own permission to give the refusal expected here.
    fs::permissions("object.asc", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeAsc());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quenmara: cannot save object.asc: Permission denied\n");
    EXPECT_EQ(readFile("object.asc"), "protected");
    EXPECT_EQ(fs::status("object.asc").permissions(), fs::perms(0444));
    // The refused save leaves the folder as it was, with no temporary file beside the target.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"object.asc"}));
}

TEST_F(WritersTest, AReplacedFileKeepsItsPermissions)
{
    std::ofstream("object.asc") << "private";
    // Mode 0600 differs from what a new file usually gets. A temporary file renamed into place
    // brings its own mode along, so the old mode has to be carried over to it, or a file meant for
    // its owner alone would become readable by others.
    fs::permissions("object.asc", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(writeAsc());
    EXPECT_EQ(readFile("object.asc"), tetrahedronAsc);
    EXPECT_EQ(fs::status("object.asc").permissions(), fs::perms(0600));
}

TEST_F(WritersTest, SavesThroughSymbolicLinksAndKeepsThem)
{
    // One arrangement of links and what a save through "object.asc" must do with it. The field
    // "written" decides which checks run: a path means success and no error output, nullptr means
    // failure with "reason" in the message.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, text; "object.asc" first
        const char* oldTarget;  // the file the chain ends at, if it exists; nullptr: none
        const char* written;    // where the text must land; nullptr: the save fails
        const char* reason;     // why it fails
        std::vector<std::string> names;  // in the folder afterwards, its subfolder's names after a '/'
        bool readOnly = false;           // the old target without write permission
    };
    // The absolute link text depends on the test's folder, so it is built at run time. It must
    // stay alive while the table is being filled, which copies it.
    const std::string absolute = (folder / "real" / "target.asc").string();
    const Case cases[] = {
        {"into a subfolder", {{"object.asc", "real/target.asc"}}, "real/target.asc", "real/target.asc", "",
         {"object.asc", "real", "real/target.asc"}},
        {"absolute", {{"object.asc", absolute}}, "real/target.asc", "real/target.asc", "",
         {"object.asc", "real", "real/target.asc"}},
        {"a chain, relative to each link's folder", {{"object.asc", "real/hop"}, {"real/hop", "target.asc"}},
         "real/target.asc", "real/target.asc", "", {"object.asc", "real", "real/hop", "real/target.asc"}},
        {"dangling into a folder that exists", {{"object.asc", "real/new.asc"}}, nullptr, "real/new.asc", "",
         {"object.asc", "real", "real/new.asc"}},
        {"dangling into a missing folder", {{"object.asc", "missing/new.asc"}}, nullptr, nullptr,
         "No such file or directory", {"object.asc", "real"}},
        {"a loop", {{"object.asc", "real/hop"}, {"real/hop", "../object.asc"}}, nullptr, nullptr,
         "Too many levels of symbolic links", {"object.asc", "real", "real/hop"}},
        {"to a file without write permission", {{"object.asc", "real/target.asc"}}, "real/target.asc", nullptr,
         "Permission denied", {"object.asc", "real", "real/target.asc"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty "real" and no "object.asc". Removing "object.asc" takes
        // away the link itself, not the file it points to, and removing a name that does not exist
        // is no error, which the first pass relies on.
        fs::remove_all("real");
        fs::remove("object.asc");
        fs::create_directory("real");
        if (c.oldTarget)
            std::ofstream(c.oldTarget) << "old";
        // Write permission goes away after the old text is in, since the file could not be opened
        // for writing afterwards.
        if (c.readOnly)
            fs::permissions(c.oldTarget, fs::perms(0444));
        // Each pair holds the link's name first and its text second, while create_symlink takes
        // them the other way round. The text is stored as it stands and resolved from the link's
        // own folder: "target.asc" in real/hop means real/target.asc.
        for (const auto& [name, text] : c.links)
            fs::create_symlink(text, name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(writeAsc(), c.written != nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        for (const auto& [name, text] : c.links) {
            // With an error code, read_symlink returns an empty path instead of throwing when the
            // name is no longer a link. A link replaced by a plain file then shows up as a failed
            // comparison and the remaining checks still run.
            std::error_code error;
            EXPECT_EQ(fs::read_symlink(name, error).string(), text) << name << " is still a link";
        }
        if (c.written) {
            EXPECT_EQ(readFile(c.written), tetrahedronAsc);
            EXPECT_EQ(err, "");
        } else {
            // The message names object.asc, the name the save was asked for, even when the trouble
            // lies with a file further down the chain.
            EXPECT_EQ(err, std::string("quenmara: cannot save object.asc: ") + c.reason + "\n");
            if (c.oldTarget) {
                EXPECT_EQ(readFile(c.oldTarget), "old");
            }
        }
        // The folder's own names come first, then those in "real" with its prefix, the order used
        // in the table. For the link into a missing folder this also shows that the save did not
        // create that folder.
        std::vector<std::string> names = folderNames();
        for (const std::string& name : support::namesIn(folder / "real"))
            names.push_back("real/" + name);
        EXPECT_EQ(names, c.names) << "no temporary file left, nothing made beside the links";
    }
    fs::remove("object.asc");
}

// ---- The bundled samples ----

namespace {
struct Sample {
    const char* name;
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    bool ascii;
};

// Each of the two meshes appears twice, once for each format, with the same vertices and faces.
// The heart's table holds plain number triples and is converted to Vec3 here; the tetrahedron's is
// copied directly.
std::vector<Sample> samples()
{
    std::vector<Vec3> heart;
    for (const auto& v : heartVertices)
        heart.push_back(Vec3{float(v[0]), float(v[1]), float(v[2])});
    const std::vector<Face> heartList(heartFaces, heartFaces + heartFaceCount);
    const std::vector<Vec3> tetra(tetrahedronVertices, tetrahedronVertices + tetrahedronVertexCount);
    const std::vector<Face> tetraList(tetrahedronFaces, tetrahedronFaces + tetrahedronFaceCount);
    return {{"heart.3ds", heart, heartList, false},
            {"heart.asc", heart, heartList, true},
            {"tetrahedron.3ds", tetra, tetraList, false},
            {"tetrahedron.asc", tetra, tetraList, true}};
}
}  // namespace

// samples/ holds the built-in tables as our writers write them. With
// QUENMARA_WRITE_SAMPLES=1 in the environment this test writes them afresh.
TEST(Samples, AreOurWritersOutputOfTheBuiltInTables)
{
    const fs::path dir = fs::path(QUENMARA_SOURCE_DIR) / "samples";
    // The variable's presence alone counts: an empty value or "0" also turns rewriting on.
    const bool rewrite = std::getenv("QUENMARA_WRITE_SAMPLES") != nullptr;
    for (const Sample& s : samples()) {
        // The cast to 16 bits keeps the count only up to 65535 entries, so a larger table would
        // need wider counts here.
        const uint16_t v = uint16_t(s.vertices.size()), f = uint16_t(s.faces.size());
        std::string bytes;
        if (s.ascii) {
            bytes = ascText(s.vertices.data(), s.faces.data(), v, f);
        } else {
            const std::vector<uint8_t> image = image3ds(s.vertices.data(), s.faces.data(), v, f);
            bytes.assign(image.begin(), image.end());
        }
        // Binary mode keeps the CR LF line ends as they are on every platform. The unnamed stream
        // closes at the end of this statement, so the bytes are in the file before it is read back
        // below.
        if (rewrite)
            std::ofstream(dir / s.name, std::ios::binary) << bytes;
        EXPECT_EQ(readFile(dir / s.name), bytes) << s.name;
    }
}

// ---------------------------------------------------------------------------
// Against the slow references of support/mesh_reference.h, bit for bit.

namespace {

using namespace support;

// Builds the expected image chunk by chunk. The values pick out awkward cases: a negative zero
// whose sign bit must survive, a fraction with no exact float, and a face index of 65535 that no
// vertex backs, which must be written unchanged.
TEST(Writers3ds, WrittenLayoutByteForByte)
{
    const std::vector<Vec3> v = {{-12.5f, 3, 0.25f}, {1e-3f, -0.0f, 7}};
    const std::vector<Face> f = {{0, 1, 1}, {1, 0, 65535}};
    std::vector<uint8_t> want;
    const uint32_t V = 2, F = 2;
    // Each length is the one outside it less the header passed: 41, 35, 29, then 22 since the
    // empty name's zero byte goes too. For two vertices and two faces that gives 81, 75, 69 and
    // 62, and the two lists inside take 32 and 24.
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
    for (const Face& q : f)
        put16(want, q.a), put16(want, q.b), put16(want, q.c), put16(want, 0);
    // Checks the expected bytes against their own length formula first, so a slip in building them
    // is not mistaken for a wrong writer.
    ASSERT_EQ(want.size(), 41u + 12 * V + 8 * F);
    EXPECT_EQ(want, image3ds(v.data(), f.data(), 2, 2));
}

// The objects of a 3DS image as our chunk layout spells them: name, vertices
// and faces (a reference walk over the bytes, not the program's reader).
struct Object3ds {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<std::array<float, 2>> texCoords;  // when the mesh has a mapping list
    std::vector<std::array<uint16_t, 3>> faces;
};

// Goes through the image by the lengths it declares and checks that each chunk ends where the one
// around it does. For the 121-byte tetrahedron the object starts at 12 and ends at 12 + 109 = 121;
// its mesh starts at 19, after the empty name, and 19 + 102 is 121 again.
std::vector<Object3ds> objectsOf(const std::vector<uint8_t>& image)
{
    const auto u16 = [&](size_t at) { return uint16_t(image[at] | image[at + 1] << 8); };
    const auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    // The bits are copied rather than converted, so the float comes back exactly as stored, the
    // sign of a zero included.
    const auto f32 = [&](size_t at) {
        const uint32_t bits = u32(at);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    };
    std::vector<Object3ds> objects;
    EXPECT_EQ(u16(0), 0x4D4D);
    EXPECT_EQ(u32(2), image.size());
    EXPECT_EQ(u16(6), 0x3D3D);
    EXPECT_EQ(u32(8), image.size() - 6);
    // Offset 12 is just past the main and editor headers. After them come one or more named
    // objects, and each declared length leads to the next.
    for (size_t at = 12; at < image.size();) {
        EXPECT_EQ(u16(at), 0x4000);
        const size_t end = at + u32(at + 2);
        Object3ds o;
        size_t p = at + 6;
        while (image[p])
            o.name += char(image[p++]);
        ++p;
        EXPECT_EQ(u16(p), 0x4100);
        EXPECT_EQ(p + u32(p + 2), end);
        // The mesh chunk contains the lists, so the walk steps over its header alone; the lists
        // are passed by their full size.
        p += 6;
        EXPECT_EQ(u16(p), 0x4110);
        const uint16_t vertexCount = u16(p + 6);
        EXPECT_EQ(u32(p + 2), 8u + 12u * vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
            o.vertices.push_back(Vec3{f32(p + 8 + 12 * i), f32(p + 12 + 12 * i), f32(p + 16 + 12 * i)});
        p += 8 + 12 * size_t(vertexCount);
        // The mapping list is optional and stands between vertices and faces. Without it, p
        // already points at the face list.
        if (u16(p) == 0x4140) {
            EXPECT_EQ(u16(p + 6), vertexCount);
            EXPECT_EQ(u32(p + 2), 8u + 8u * vertexCount);
            for (uint32_t i = 0; i < vertexCount; ++i)
                o.texCoords.push_back({f32(p + 8 + 8 * i), f32(p + 12 + 8 * i)});
            p += 8 + 8 * size_t(vertexCount);
        }
        EXPECT_EQ(u16(p), 0x4120);
        const uint16_t faceCount = u16(p + 6);
        EXPECT_EQ(u32(p + 2), 8u + 8u * faceCount);
        for (uint32_t i = 0; i < faceCount; ++i) {
            const size_t q = p + 8 + 8 * size_t(i);
            o.faces.push_back({u16(q), u16(q + 2), u16(q + 4)});
            EXPECT_EQ(u16(q + 6), 0);
        }
        EXPECT_EQ(p + 8 + 8 * size_t(faceCount), end);
        objects.push_back(std::move(o));
        at = end;
    }
    return objects;
}

// Meshes beyond one object's 65535 vertices or faces: a strip of faces, each
// on its own vertices and on its neighbours' (so faces of two parts share
// vertices), and a few vertices no face uses. Read back object by object, the
// faces come in order with the same corner positions, every object within
// 65535 vertices and faces, every vertex of the mesh somewhere; with mapping
// coordinates, each vertex keeps its own in whatever part it is.
TEST(Writers3ds, MeshBeyondOneObjectIsSplitIntoParts)
{
    // The counts sit at the limits: 65535 vertices still fit one object, 65536 is one too many,
    // and 131071 is one more than two objects can hold.
    for (const auto& [vertexCount, mapped] : {std::pair{65535u, false}, std::pair{65536u, false},
                                              std::pair{131071u, false}, std::pair{65535u, true},
                                              std::pair{131071u, true}}) {
        SCOPED_TRACE(vertexCount);
        SCOPED_TRACE(mapped);
        std::vector<Vec3> v(vertexCount);
        std::vector<float> uv(2 * size_t(vertexCount));
        for (uint32_t i = 0; i < vertexCount; ++i) {
            // The x coordinate is the vertex's own index, exact in a float at these sizes, so a
            // vertex can be recognised in whatever part it turns up. The mapping values are
            // multiples of 1/512, also exact, which lets them be compared with ==.
            v[i] = Vec3{float(i), float(i % 7), -float(i / 3)};
            uv[2 * size_t(i)] = float(i % 512) / 512;
            uv[2 * size_t(i) + 1] = 1 - float(i % 97) / 512;
        }
        // Faces (i, i + 1, i + 2) over all but the last 5 vertices, then one
        // face back to the start: 65533 to 131067 faces.
        std::vector<Face> f;
        for (uint32_t i = 0; i + 7 < vertexCount; ++i)
            f.push_back(Face{i, i + 1, i + 2});
        // This face joins a vertex near the end to the first two, so no cut of the strip can keep
        // all its corners among their neighbours: the part that holds it needs copies of vertices
        // 0 and 1.
        f.push_back(Face{vertexCount - 8, 0, 1});
        const std::vector<Object3ds> objects = objectsOf(
            image3ds(v.data(), f.data(), vertexCount, uint32_t(f.size()), mapped ? uv.data() : nullptr));
        const bool fits = vertexCount <= 65535 && f.size() <= 65535;
        // For 65536 vertices there are 65530 faces, so it is the vertices alone that force a
        // second part. For 131071 even two full parts hold just 131070, hence three.
        ASSERT_EQ(objects.size(), fits ? 1u : (vertexCount == 65536 ? 2u : 3u));
        size_t face = 0;
        std::vector<uint8_t> seen(vertexCount, 0);
        for (size_t k = 0; k < objects.size(); ++k) {
            const Object3ds& o = objects[k];
            // A mesh that fits keeps the empty name; the parts of a split one are numbered from 1,
            // as Part1, Part2 and so on.
            EXPECT_EQ(o.name, fits ? std::string() : "Part" + std::to_string(k + 1));
            EXPECT_LE(o.vertices.size(), 65535u);
            EXPECT_LE(o.faces.size(), 65535u);
            ASSERT_EQ(o.texCoords.size(), mapped ? o.vertices.size() : 0u);
            for (size_t k2 = 0; k2 < o.vertices.size(); ++k2) {
                const uint32_t i = uint32_t(o.vertices[k2].x);
                ASSERT_LT(i, vertexCount);
                seen[i] = 1;
                if (mapped) {
                    EXPECT_EQ(o.texCoords[k2][0], uv[2 * size_t(i)]);
                    EXPECT_EQ(o.texCoords[k2][1], uv[2 * size_t(i) + 1]);
                }
            }
            // The face counter runs on from one object to the next, so this checks the order over
            // the whole mesh. Corner numbers count within their own object, which is why positions
            // are compared and not indices.
            for (const auto& corners : o.faces) {
                ASSERT_LT(face, f.size());
                const uint32_t want[3] = {f[face].a, f[face].b, f[face].c};
                for (int c = 0; c < 3; ++c) {
                    ASSERT_LT(corners[c], o.vertices.size());
                    const Vec3 got = o.vertices[corners[c]];
                    EXPECT_TRUE(got.x == v[want[c]].x && got.y == v[want[c]].y && got.z == v[want[c]].z)
                        << "face " << face << " corner " << c;
                }
                ++face;
            }
        }
        EXPECT_EQ(face, f.size());
        // Marks rather than totals are counted, because a vertex shared by two parts is read
        // twice. The last five vertices, which no face uses, must be among those seen.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), std::ptrdiff_t(vertexCount));
    }
}

TEST(WritersAsc, NumberText)
{
    struct Case {
        float value;
        const char* text;
    };
    // 123456.789f is exactly 123456.7890625, seven digits, so the last one is dropped, while
    // 0.0625 ends after four and stays whole. -0.999999999f is already -1 as a float, before the
    // writer sees it.
    const Case cases[] = {
        {0.5f, " 0.5"},        {1, " 1.0"},           {-0.25f, "-0.25"},     {12.34f, " 12.340000"},
        {-12.5f, "-12.5"},     {3, " 3.0"},           {-0.0f, "-0.0"},       {0, " 0.0"},
        // Truncated, never rounded: 0.1f is 0.100000001..., 2/3 is 0.666666686...
        {0.1f, " 0.100000"},   {2.0f / 3, " 0.666666"}, {1e-7f, " 0.000000"}, {-0.999999999f, "-1.0"},
        {123456.789f, " 123456.789062"}, {0.0625f, " 0.0625"}, {16777216.0f, " 16777216.0"},
        {0.9999999f, " 0.999999"},
    };
    for (const Case& c : cases) {
        std::string s;
        appendAscNumber(s, c.value);
        EXPECT_EQ(s, c.text) << double(c.value);
    }
}

// F8 through the program in two fixed scenes: the heart after seven frames of
// its turn, and the teapot subdivided. The files are the bytes F8 wrote before
// Save As and the model's own coordinates came in (FNV-1a 64 and size of each);
// nothing of that work may reach them.
TEST(WritersProgram, F8WritesTheSameBytesAsBefore)
{
    // A script for the program with the size and hash of each of the two files it must leave
    // behind.
    struct Scene {
        const char* script;
        uint64_t ascHash, chunksHash;
        size_t ascBytes, chunksBytes;
    };
    const Scene scenes[] = {
        {"frames 7\nkey F8\n", 0x99c87c306847af4cull, 0x9516f607a751f095ull, 12640, 1817},
        {"key B\nframes 3\nkey T\nframes 2\nkey F8\n", 0x7dcb492d91d9343cull, 0x3d72a47052501af4ull, 1514986,
         187381},
    };
    const auto fnv = [](const std::string& bytes) {
        uint64_t h = 0xcbf29ce484222325ull;
        // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
        // otherwise be sign-extended and flip the upper bits of the hash. The multiplication wraps
        // at 64 bits, as FNV-1a needs.
        for (const char c : bytes)
            h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        return h;
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.script);
        const fs::path folder = support::freshTestFolder("quenmara_f8_");
        std::ofstream(folder / "script") << scene.script;
        const std::string heart = std::string(QUENMARA_SOURCE_DIR) + "/samples/heart.3ds";
        // The program saves into its current directory, so the shell enters the scene's folder
        // first and does not start the program if that fails. The script is then found by its bare
        // name, and the folder and the model's path are quoted for the shell.
        const support::ToolRun r = support::runCommand("cd " + support::quoted(folder.string()) + " && " +
                                                           QUENMARA_HEADLESS + " --display 640x480 --script script " +
                                                           support::quoted(heart),
                                                       (folder / "out").string(), (folder / "err").string());
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string asc = readFile(folder / "object.asc"), chunks = readFile(folder / "object.3ds");
        // Sizes are checked apart from the hashes because they tell more on failure: a different
        // size points to text or chunks added or lost, an equal size with another hash to changed
        // values.
        EXPECT_EQ(asc.size(), scene.ascBytes);
        EXPECT_EQ(chunks.size(), scene.chunksBytes);
        EXPECT_EQ(fnv(asc), scene.ascHash);
        EXPECT_EQ(fnv(chunks), scene.chunksHash);
        fs::remove_all(folder);
    }
}

TEST(WritersOff, TextOfATwoVertexMesh)
{
    // Each number the shortest text that reads back as the same float.
    const std::vector<Vec3> v = {{-12.5f, 0.1f, 1e-7f}, {1400.0f, -0.0f, std::numeric_limits<float>::infinity()}};
    const std::vector<Face> f = {{0, 1, 1}, {1, 0, 12}};
    // Infinity is written as 0, and negative zero loses its sign, unlike in the ASC text. The face
    // index 12 goes out as given although there are two vertices, so the writer does no range
    // check. Each face line starts with its corner count, 3.
    EXPECT_EQ(offText(v.data(), f.data(), 2, 2), "OFF\n2 2 0\n-12.5 0.1 1e-07\n1400 0 0\n3 0 1 1\n3 1 0 12\n");
}

// Covers what the tetrahedron cannot: numbers of different widths. Only the sign place is fixed,
// so 100.0 makes its line longer instead of being fitted to a column, and the two-digit index 12
// follows "C: " without other padding.
TEST(WritersAsc, TextOfATwoVertexMesh)
{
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


}  // namespace
