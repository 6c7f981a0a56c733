// Builds the saved mesh from the store and the model's frame, turns it into a
// file's bytes by its format, and writes them atomically. Owns nothing between
// saves.
#include "sources/save_model.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "mesh/mesh_store.h"
#include "mesh/model.h"
#include "platform/platform.h"
#include "sources/object_formats.h"
#include "sources/writer_scene.h"
#include "sources/writers.h"

namespace {
constexpr float texelsPerImage = 512;

// The row order matters beyond lookup: savedExtensionsText lists the extensions in this order, and
// saveFormatInfo falls back to the first row. Extensions are stored without the dot and must equal
// what extensionOf returns.
const SaveFormatInfo formats[] = {
    {SaveFormat::Format3ds, "3ds", "3DS"},       {SaveFormat::FormatAsc, "asc", "ASC"},
    {SaveFormat::FormatObj, "obj", "Wavefront OBJ"}, {SaveFormat::FormatStl, "stl", "binary STL"},
    {SaveFormat::FormatPly, "ply", "binary PLY"}, {SaveFormat::FormatGlb, "glb", "binary glTF"},
    {SaveFormat::FormatOff, "off", "OFF"},
};

// Each component is judged on its own, so (NaN, 2, 3) becomes (0, 2, 3) and the vertex keeps its
// place, which the face indices rely on.
Vec3 finiteOrZero(Vec3 v)
{
    return Vec3{std::isfinite(v.x) ? v.x : 0.0f, std::isfinite(v.y) ? v.y : 0.0f, std::isfinite(v.z) ? v.z : 0.0f};
}

// Per vertex, the normalised sum of the unit normals of the faces using it
// (in double); (0, 0, 1) where that sum has no direction.
std::vector<Vec3> vertexNormalsOf(const std::vector<Vec3>& p, const std::vector<Face>& faces)
{
    // Three doubles per vertex, x at 3 * i; the index is widened to size_t so that the product
    // cannot wrap at 32 bits.
    std::vector<double> sum(3 * p.size(), 0.0);
    for (const Face& f : faces) {
        // The indices are used unchecked: the caller must pass only faces whose corners are below
        // p.size(), as currentModelMesh does.
        const Vec3 &a = p[f.a], &b = p[f.b], &c = p[f.c];
        const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
        // The second edge runs from b to c, which gives the same cross product as one from a to c.
        // For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) the edges are (1, 0, 0) and (-1, 1, 0)
        // and the normal is (0, 0, 1).
        const double vx = double(c.x) - b.x, vy = double(c.y) - b.y, vz = double(c.z) - b.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Written as a negation so that NaN is skipped too. A face without area would otherwise
        // divide by zero and spoil the sums of its three vertices.
        if (!(length > 0) || !std::isfinite(length))
            continue;
        // Dividing by the length gives a large face no more weight than a small one.
        for (const uint32_t v : {f.a, f.b, f.c}) {
            sum[3 * size_t(v)] += nx / length;
            sum[3 * size_t(v) + 1] += ny / length;
            sum[3 * size_t(v) + 2] += nz / length;
        }
    }
    std::vector<Vec3> normals(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        const double x = sum[3 * i], y = sum[3 * i + 1], z = sum[3 * i + 2];
        const double length = std::sqrt(x * x + y * y + z * z);
        // A vertex no face uses has a sum of zero, and opposite faces can cancel to a tiny
        // rounding rest; the threshold sends both to the fixed normal.
        normals[i] = length > 1e-12 && std::isfinite(length)
                         ? Vec3{float(x / length), float(y / length), float(z / length)}
                         : Vec3{0.0f, 0.0f, 1.0f};
    }
    return normals;
}

// The result borrows the arrays of m, so m must outlive it and keep its vectors unchanged. An
// absent optional array is passed as null.
ExportMesh exportMeshOf(const ModelMesh& m, const std::string& name)
{
    ExportMesh e;
    e.name = name;
    e.positions = m.positions.data();
    e.faces = m.faces.data();
    e.normals = m.normals.empty() ? nullptr : m.normals.data();
    e.texCoords = m.texCoords.empty() ? nullptr : m.texCoords.data();
    e.vertexCount = uint32_t(m.positions.size());
    e.faceCount = uint32_t(m.faces.size());
    return e;
}
}  // namespace

const std::vector<SaveFormatInfo>& saveFormats()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<SaveFormatInfo> all(std::begin(formats), std::end(formats));
    return all;
}

bool saveFormatOf(const std::string& path, SaveFormat& format)
{
    const std::string extension = extensionOf(path);
    // On a miss, format is left as the caller had it.
    for (const SaveFormatInfo& f : formats) {
        if (extension == f.extension) {
            format = f.format;
            return true;
        }
    }
    return false;
}

const SaveFormatInfo& saveFormatInfo(SaveFormat format)
{
    for (const SaveFormatInfo& f : formats)
        if (f.format == format)
            return f;
    return formats[0];
}

std::string savedExtensionsText()
{
    std::string text;
    const size_t n = std::size(formats);
    for (size_t i = 0; i < n; ++i) {
        // The last separator differs: ".3ds, .asc, .obj, .stl, .ply, .glb and .off".
        if (i > 0)
            text += i + 1 == n ? " and " : ", ";
        text += std::string(".") + formats[i].extension;
    }
    return text;
}

// An empty result means the name is accepted.
std::string saveNameRefusal(const std::string& path)
{
    SaveFormat format;
    if (saveFormatOf(path, format))
        return {};
    const std::string extension = extensionOf(path);
    return (extension.empty() ? std::string("no extension") : "unknown extension ." + extension) +
           "; Quenmara writes " + savedExtensionsText();
}

ModelMesh currentModelMesh()
{
    ModelMesh m;
    // Without a vertex array the count is 0, so the index test below drops every face.
    const uint32_t v = mesh.vertices ? mesh.vertexCount : 0;
    m.positions.resize(v);
    for (uint32_t i = 0; i < v; ++i)
        m.positions[i] = finiteOrZero(modelPosition(mesh.vertices[i]));
    m.faces.reserve(mesh.faces ? mesh.faceCount : 0);
    for (uint32_t f = 0; mesh.faces && f < mesh.faceCount; ++f) {
        const Face& face = mesh.faces[f];
        // A face naming a vertex the mesh lacks draws nothing; no file can hold it.
        if (face.a < v && face.b < v && face.c < v)
            m.faces.push_back(face);
    }
    // Must come after the two loops above: it needs finite positions and faces with valid indices.
    m.normals = vertexNormalsOf(m.positions, m.faces);
    if (mesh.texCoords) {
        m.texCoords.resize(2 * size_t(v));
        for (uint32_t i = 0; i < v; ++i) {
            // Texel units across the 512 x 512 image, its first row at the top.
            m.texCoords[2 * size_t(i)] = float(mesh.texCoords[i].u) / texelsPerImage;
            // The v axis is flipped: a stored v of 128 becomes 1 - 0.25 = 0.75, and 0 becomes 1.
            m.texCoords[2 * size_t(i) + 1] = 1.0f - float(mesh.texCoords[i].v) / texelsPerImage;
        }
    }
    return m;
}

bool modelFileBytes(const ModelMesh& model, SaveFormat format, const std::string& name, std::vector<uint8_t>& bytes,
                    std::string& why)
{
    const uint32_t v = uint32_t(model.positions.size()), f = uint32_t(model.faces.size());
    switch (format) {
    case SaveFormat::Format3ds:
        bytes = image3ds(model.positions.data(), model.faces.data(), v, f,
                         model.texCoords.empty() ? nullptr : model.texCoords.data());
        return true;
    case SaveFormat::FormatAsc: {
        // Only positions and faces are passed on here; the model's normals and texture coordinates
        // are not written.
        const std::string text = ascText(model.positions.data(), model.faces.data(), v, f);
        bytes.assign(text.begin(), text.end());
        return true;
    }
    case SaveFormat::FormatOff: {
        const std::string text = offText(model.positions.data(), model.faces.data(), v, f);
        bytes.assign(text.begin(), text.end());
        return true;
    }
    case SaveFormat::FormatObj: return exportSceneBytes(exportMeshOf(model, name), "objnomtl", bytes, why);
    case SaveFormat::FormatPly: return exportSceneBytes(exportMeshOf(model, name), "plyb", bytes, why);
    case SaveFormat::FormatGlb: return exportSceneBytes(exportMeshOf(model, name), "glb2", bytes, why);
    case SaveFormat::FormatStl: {
        ExportMesh e = exportMeshOf(model, name);
        e.faceCorners = true;
        return exportSceneBytes(e, "stlb", bytes, why);
    }
    }
    // Reached only by a value outside the enumerators handled above, since each case returns.
    why = "no writer for this format";
    return false;
}

bool saveModelFile(const std::string& path, SaveFormat format, std::string& why)
{
    const ModelMesh model = currentModelMesh();
    // The stem drops the folder and the last extension only: "parts/box.v2.obj" gives "box.v2".
    const std::string name = std::filesystem::path(path).stem().string();
    std::vector<uint8_t> bytes;
    // The whole file is built in memory first, so a refusal here comes before anything is written
    // to path.
    if (!modelFileBytes(model, format, name.empty() ? std::string("Object") : name, bytes, why))
        return false;
    if (!platform::writeFileAtomically(path, bytes.data(), bytes.size(), platform::Placement::Replace)) {
        // Read straight after the failed write, before another library call can change errno.
        why = std::strerror(errno);
        return false;
    }
    return true;
}
