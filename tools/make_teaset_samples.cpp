// Writes samples/teapot.asc and samples/teapot.3ds: the teapot tessellated and
// welded at the initial tolerance of "set ap tol" (0.0009), in model space, through
// the program's own ASC and 3DS writers; then reads both back with the program's
// readers and checks them. Not built by default; from a configured build
// directory BUILD:
//
//   cmake --build BUILD --target make_teaset_samples
//   BUILD/make_teaset_samples samples
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "sources/reader_3ds.h"
#include "sources/reader_asc.h"
#include "sources/teaset.h"
#include "sources/writers.h"

namespace {

// Counts, then fills the store from the file; faces must come back as written
// and vertices within the ASC text's 6 truncated fraction digits (1e-6, plus the
// float spacing).
bool readsBack(const std::string& kind, std::span<const uint8_t> file, const std::vector<Vec3>& vertices,
               const std::vector<Face>& faces)
{
    std::string why;
    const bool counted = kind == "asc" ? countAsc(file, why) : count3ds(file, why);
    if (!counted || mesh.vertexCount != vertices.size() || mesh.faceCount != faces.size()) {
        std::fprintf(stderr, "%s does not read back: %s\n", kind.c_str(), why.c_str());
        return false;
    }
    allocateStore();
    if (!(kind == "asc" ? fillAsc(file) : fill3ds(file)) ||
        std::memcmp(mesh.faces, faces.data(), faces.size() * sizeof(Face)) != 0) {
        std::fprintf(stderr, "%s faces differ\n", kind.c_str());
        return false;
    }
    for (size_t v = 0; v < vertices.size(); ++v) {
        const Vec3 &a = mesh.vertices[v], &b = vertices[v];
        const float d = 1.5e-6f;
        if (!(std::fabs(a.x - b.x) <= d && std::fabs(a.y - b.y) <= d && std::fabs(a.z - b.z) <= d)) {
            std::fprintf(stderr, "%s vertex %zu differs: %.9g %.9g %.9g against %.9g %.9g %.9g\n", kind.c_str(), v,
                         a.x, a.y, a.z, b.x, b.y, b.z);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SAMPLES_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    buildTeaSet(TeaSetPiece::pot, teaSetWeldTolerance(1));
    const std::vector<Vec3> vertices(mesh.vertices, mesh.vertices + mesh.vertexCount);
    const std::vector<Face> faces(mesh.faces, mesh.faces + mesh.faceCount);

    const std::string asc = ascText(vertices.data(), faces.data(), mesh.vertexCount, mesh.faceCount);
    const std::vector<uint8_t> image = image3ds(vertices.data(), faces.data(), mesh.vertexCount, mesh.faceCount);
    if (!saveFileAtomically(dir + "/teapot.asc", asc.data(), asc.size()) ||
        !saveFileAtomically(dir + "/teapot.3ds", image.data(), image.size()))
        return 1;

    const std::span<const uint8_t> ascBytes(reinterpret_cast<const uint8_t*>(asc.data()), asc.size());
    if (!readsBack("asc", ascBytes, vertices, faces) || !readsBack("3ds", image, vertices, faces))
        return 1;
    std::printf("teapot: %zu vertices, %zu faces\n", vertices.size(), faces.size());
    return 0;
}
