// The scene importer in a copy of the process, and the program's side of its
// answer. The copy imports from the file's bytes already in memory (other files
// the scene names, such as a glTF file's buffers or an OBJ file's materials, are
// read from the file's folder through platform::readRegularFile), merges the
// meshes and writes a header, then the vertices and faces in the store's own
// layout. The program reads them straight into new arrays, checks every index
// and coordinate again (the copy ran the library, whose memory it cannot vouch
// for), and only then swaps them into the store.
#include "sources/reader_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "mesh/mesh_store.h"
#include "platform/platform.h"
#include "sources/copy_answer.h"
#include "sources/object_formats.h"
#include "sources/reader_passes.h"

namespace {
constexpr uint32_t answerMagic = 0x4E435351;  // "QSCN"
constexpr uint64_t sidecarLimit = uint64_t(256) << 20;
constexpr double baseSeconds = 30;
constexpr double secondsPerMegabyte = 0.5;
constexpr uint64_t baseMemory = uint64_t(1) << 30;
constexpr uint64_t memoryPerFileByte = 24;

// What the copy answers first; the vertices and faces follow when accepted.
struct AnswerHeader {
    uint32_t magic = answerMagic;
    uint32_t refused = 0;
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    uint32_t reasonBytes = 0;  // refused: the reason's bytes follow
};

// ---- The copy's files ----

// Bytes held elsewhere (the object file) or owned (another file of the scene).
class ByteStream : public Assimp::IOStream {
public:
    ByteStream(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    explicit ByteStream(std::vector<uint8_t> owned) : owned_(std::move(owned))
    {
        bytes_ = owned_.data();
        size_ = owned_.size();
    }

    size_t Read(void* buffer, size_t size, size_t count) override
    {
        if (size == 0 || count == 0 || position_ >= size_)
            return 0;
        const size_t whole = std::min(count, (size_ - position_) / size);
        std::memcpy(buffer, bytes_ + position_, whole * size);
        position_ += whole * size;
        return whole;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override
    {
        size_t target;
        switch (origin) {
        case aiOrigin_SET: target = offset; break;
        case aiOrigin_CUR: target = position_ + offset; break;
        case aiOrigin_END: target = size_ - offset; break;
        default: return aiReturn_FAILURE;
        }
        if (target > size_ || (origin == aiOrigin_END && offset > size_))
            return aiReturn_FAILURE;
        position_ = target;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return position_; }
    size_t FileSize() const override { return size_; }
    void Flush() override {}

private:
    std::vector<uint8_t> owned_;
    const uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    size_t position_ = 0;
};

// The object file from memory under the name the importer is given; any other
// name from disk, regular files only, never written.
class SceneFiles : public Assimp::IOSystem {
public:
    SceneFiles(std::string mainName, std::span<const uint8_t> main) : mainName_(std::move(mainName)), main_(main) {}

    bool Exists(const char* name) const override
    {
        if (mainName_ == name)
            return true;
        platform::RegularFile file;
        std::string why;
        return file.open(name, why);
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* name, const char* mode) override
    {
        if (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'))
            return nullptr;
        if (mainName_ == name)
            return new ByteStream(main_.data(), main_.size());
        std::vector<uint8_t> bytes;
        std::string why;
        if (!platform::readRegularFile(name, sidecarLimit, bytes, why))
            return nullptr;
        return new ByteStream(std::move(bytes));
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

private:
    std::string mainName_;
    std::span<const uint8_t> main_;
};

// ---- The copy's merge ----

struct Instance {
    unsigned mesh;          // index in the scene's meshes
    aiMatrix4x4 transform;  // from the mesh to the scene's root
};

// The meshes of every node, each with its node's transform, in node order.
std::vector<Instance> sceneInstances(const aiScene& scene)
{
    std::vector<Instance> instances;
    if (!scene.mRootNode)
        return instances;
    // An explicit stack: a deep chain of nodes must not run out of stack.
    std::vector<std::pair<const aiNode*, aiMatrix4x4>> stack = {{scene.mRootNode, aiMatrix4x4()}};
    while (!stack.empty()) {
        const auto [node, above] = stack.back();
        stack.pop_back();
        const aiMatrix4x4 transform = above * node->mTransformation;
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            if (node->mMeshes[i] < scene.mNumMeshes && scene.mMeshes[node->mMeshes[i]])
                instances.push_back({node->mMeshes[i], transform});
        // Children pushed last first, so they come off in their own order.
        for (unsigned i = node->mNumChildren; i-- > 0;)
            if (node->mChildren[i])
                stack.emplace_back(node->mChildren[i], transform);
    }
    return instances;
}

// Per mesh: the vertex each of its vertices stands for, and which of those its
// triangles use, renumbered in the order of first use.
struct MeshUse {
    std::vector<uint32_t> newIndex;  // by the mesh's own vertex; unusedVertex when no triangle uses it
    uint32_t vertices = 0;
    uint32_t triangles = 0;
};
constexpr uint32_t unusedVertex = 0xFFFFFFFFu;

bool isTriangle(const aiFace& f, unsigned vertexCount)
{
    return f.mNumIndices == 3 && f.mIndices && f.mIndices[0] < vertexCount && f.mIndices[1] < vertexCount &&
           f.mIndices[2] < vertexCount;
}

// What makes two corners one vertex: the position and, where the file has
// them, the normal; -0 and 0 alike.
struct CornerKey {
    float v[6] = {};
    int size = 3;
    bool operator==(const CornerKey& o) const
    {
        for (int i = 0; i < size; ++i)
            if (!(v[i] == o.v[i]))
                return false;
        return true;
    }
    uint64_t hash() const
    {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < size; ++i) {
            uint32_t bits;
            const float f = v[i] + 0.0f;  // -0 + 0 is +0
            std::memcpy(&bits, &f, 4);
            h = (h ^ bits) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        return h;
    }
};

CornerKey keyOf(const aiMesh& m, unsigned v)
{
    CornerKey k;
    k.v[0] = m.mVertices[v].x;
    k.v[1] = m.mVertices[v].y;
    k.v[2] = m.mVertices[v].z;
    if (m.mNormals) {
        k.v[3] = m.mNormals[v].x;
        k.v[4] = m.mNormals[v].y;
        k.v[5] = m.mNormals[v].z;
        k.size = 6;
    }
    return k;
}

// Whether the importer kept the file's own sharing: two of the mesh's faces
// (before they are cut into triangles) use one vertex. Importers of formats
// that index their corners some other way (OBJ, COLLADA, FBX) or not at all
// (STL) hand over every corner as a vertex of its own.
bool facesShareVertices(const aiMesh& m)
{
    std::vector<uint32_t> lastFace(m.mNumVertices, unusedVertex);
    for (unsigned f = 0; f < m.mNumFaces && m.mFaces; ++f) {
        const aiFace& face = m.mFaces[f];
        for (unsigned k = 0; k < face.mNumIndices && face.mIndices; ++k) {
            const unsigned v = face.mIndices[k];
            if (v >= m.mNumVertices)
                continue;
            if (lastFace[v] != unusedVertex && lastFace[v] != f)
                return true;
            lastFace[v] = f;
        }
    }
    return false;
}

// The vertex each vertex stands for: itself where the file's sharing came
// through; otherwise, among corners with one key, the first of them.
std::vector<uint32_t> representatives(const aiMesh& m, bool fileShared)
{
    const unsigned n = m.mNumVertices;
    std::vector<uint32_t> first(n);
    for (unsigned v = 0; v < n; ++v)
        first[v] = v;
    if (fileShared || n < 2)
        return first;
    size_t slots = 16;
    while (slots < 2 * size_t(n))
        slots *= 2;
    std::vector<uint32_t> table(slots, unusedVertex);
    for (unsigned v = 0; v < n; ++v) {
        const CornerKey key = keyOf(m, v);
        for (size_t at = size_t(key.hash()) & (slots - 1);; at = (at + 1) & (slots - 1)) {
            if (table[at] == unusedVertex) {
                table[at] = v;
                break;
            }
            if (keyOf(m, table[at]) == key) {
                first[v] = table[at];
                break;
            }
        }
    }
    return first;
}

MeshUse meshUse(const aiMesh& m, bool fileShared)
{
    MeshUse use;
    const std::vector<uint32_t> stand = representatives(m, fileShared);
    std::vector<uint32_t> number(m.mNumVertices, unusedVertex);  // by representative
    use.newIndex.assign(m.mNumVertices, unusedVertex);
    for (unsigned f = 0; f < m.mNumFaces && m.mFaces; ++f) {
        const aiFace& face = m.mFaces[f];
        if (!isTriangle(face, m.mNumVertices))
            continue;
        ++use.triangles;
        for (int k = 0; k < 3; ++k) {
            const uint32_t r = stand[face.mIndices[k]];
            if (number[r] == unusedVertex)
                number[r] = use.vertices++;
            use.newIndex[face.mIndices[k]] = number[r];
        }
    }
    return use;
}

// The answer's arrays, through the pipe as they are; once the program has
// stopped listening, the rest is dropped.
class Writer {
public:
    explicit Writer(platform::ChildAnswer& answer) : answer_(answer) {}
    template <typename T>
    void add(const T* items, size_t count)
    {
        if (ok_ && count > 0)
            ok_ = answer_.write(items, count * sizeof(T));
    }

private:
    platform::ChildAnswer& answer_;
    bool ok_ = true;
};

void importInCopy(platform::ChildAnswer& answer, std::span<const uint8_t> file, const std::string& path,
                  const std::string& extension, const SceneImportLimits& limits)
{
    if (limits.beforeImport)
        limits.beforeImport();
    // The importer goes by the name's ending: give it the chosen extension.
    const std::string name = extensionOf(path) == extension ? path : path + "." + extension;
    Assimp::Importer importer;
    importer.SetIOHandler(new SceneFiles(name, file));
    const ScenePostProcessing steps = scenePostProcessing(extension);
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, steps.removedComponents);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    // Cut into triangles only once it is known which meshes share vertices
    // between their faces: the triangles of one polygon always do.
    const aiScene* scene = importer.ReadFile(name, steps.flags & ~unsigned(aiProcess_Triangulate));
    const std::string format = formatName({ObjectFormat::FormatScene, extension});
    if (!scene) {
        refuseInCopy<AnswerHeader>(answer, "cannot read this " + format + " file: " + importer.GetErrorString());
        return;
    }
    std::vector<bool> fileShared(scene->mNumMeshes, false);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        fileShared[m] = scene->mMeshes[m] && facesShareVertices(*scene->mMeshes[m]);
    scene = importer.ApplyPostProcessing(steps.flags & unsigned(aiProcess_Triangulate));
    if (!scene || scene->mNumMeshes != fileShared.size()) {
        refuseInCopy<AnswerHeader>(answer, "cannot read this " + format + " file: " + importer.GetErrorString());
        return;
    }

    const std::vector<Instance> instances = sceneInstances(*scene);
    std::vector<MeshUse> uses(scene->mNumMeshes);
    std::vector<bool> measured(scene->mNumMeshes, false);
    uint64_t vertices = 0, faces = 0, anyVertices = 0;
    for (const Instance& in : instances) {
        if (!measured[in.mesh]) {
            uses[in.mesh] = meshUse(*scene->mMeshes[in.mesh], fileShared[in.mesh]);
            measured[in.mesh] = true;
        }
        vertices += uses[in.mesh].vertices;
        faces += uses[in.mesh].triangles;
        anyVertices += scene->mMeshes[in.mesh]->mNumVertices;
    }
    if (const std::string tooMany = countRefusal(vertices, faces); !tooMany.empty()) {
        refuseInCopy<AnswerHeader>(answer, tooMany);
        return;
    }
    if (faces == 0) {
        refuseInCopy<AnswerHeader>(answer, noFacesReason(anyVertices));
        return;
    }

    AnswerHeader header;
    header.vertexCount = uint32_t(vertices);
    header.faceCount = uint32_t(faces);
    if (!answer.write(&header, sizeof header))
        return;
    Writer out(answer);
    for (const Instance& in : instances) {
        const aiMesh& m = *scene->mMeshes[in.mesh];
        const MeshUse& use = uses[in.mesh];
        const aiMatrix4x4& t = in.transform;
        std::vector<Vec3> placed(use.vertices);
        for (unsigned v = 0; v < m.mNumVertices; ++v) {
            if (use.newIndex[v] == unusedVertex)
                continue;
            const aiVector3D& p = m.mVertices[v];
            const double x = p.x, y = p.y, z = p.z;
            placed[use.newIndex[v]] = Vec3{float(t.a1 * x + t.a2 * y + t.a3 * z + t.a4),
                                           float(t.b1 * x + t.b2 * y + t.b3 * z + t.b4),
                                           float(t.c1 * x + t.c2 * y + t.c3 * z + t.c4)};
        }
        out.add(placed.data(), placed.size());
    }
    uint32_t offset = 0;
    std::vector<Face> merged;
    merged.reserve(size_t(header.faceCount));
    for (const Instance& in : instances) {
        const aiMesh& m = *scene->mMeshes[in.mesh];
        const MeshUse& use = uses[in.mesh];
        for (unsigned f = 0; f < m.mNumFaces && m.mFaces; ++f) {
            const aiFace& face = m.mFaces[f];
            if (!isTriangle(face, m.mNumVertices))
                continue;
            merged.push_back(Face{offset + use.newIndex[face.mIndices[0]], offset + use.newIndex[face.mIndices[1]],
                                 offset + use.newIndex[face.mIndices[2]]});
        }
        offset += use.vertices;
    }
    out.add(merged.data(), merged.size());
    // The program waits for the copy's end: the scene is not freed first.
    answer.endCopy();
}

// ---- The program's side ----

struct NewArrays {
    Vec3* vertices = nullptr;
    Face* faces = nullptr;
    ~NewArrays()
    {
        platform::release(vertices);
        platform::release(faces);
    }
};

// Every index below the count and every coordinate finite; the reason otherwise.
std::string checkAnswer(const Vec3* vertices, uint32_t vertexCount, const Face* faces, uint32_t faceCount)
{
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const Vec3& v = vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return "vertex " + std::to_string(i) + " has a coordinate that is not a finite number";
    }
    for (uint32_t i = 0; i < faceCount; ++i) {
        const Face& f = faces[i];
        if (f.a >= vertexCount || f.b >= vertexCount || f.c >= vertexCount)
            return "face " + std::to_string(i) + " uses a vertex the file does not have";
    }
    return {};
}
}  // namespace

std::string sceneLibraryExtensionList()
{
    std::string list;
    Assimp::Importer().GetExtensionList(list);
    return list;
}

ScenePostProcessing scenePostProcessing(const std::string& extension)
{
    ScenePostProcessing steps;
    steps.flags = aiProcess_RemoveComponent | aiProcess_Triangulate;
    steps.removedComponents = aiComponent_TEXCOORDS | aiComponent_COLORS | aiComponent_TANGENTS_AND_BITANGENTS |
                              aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS | aiComponent_TEXTURES |
                              aiComponent_LIGHTS | aiComponent_CAMERAS | aiComponent_MATERIALS;
    // An STL file's normals belong to its facets: corners at one position are
    // one vertex whatever facet they are on, so the join looks at positions.
    if (extension == "stl")
        steps.removedComponents |= aiComponent_NORMALS;
    return steps;
}

bool loadSceneFile(std::span<const uint8_t> file, const std::string& path, const std::string& extension,
                   std::string& why, const SceneImportLimits& limits)
{
    const double megabytes = double(file.size()) / double(1 << 20);
    const double seconds = limits.seconds > 0 ? limits.seconds : baseSeconds + secondsPerMegabyte * megabytes;
    const uint64_t budget = limits.memoryBudget > 0 ? limits.memoryBudget
                                                    : baseMemory + memoryPerFileByte * uint64_t(file.size());
    platform::IsolatedWork work;
    AnswerHeader header;
    const auto job = [&](platform::ChildAnswer& answer) { importInCopy(answer, file, path, extension, limits); };
    if (!askCopy(work, "the importer", answerMagic, job, seconds, budget, header, why))
        return false;
    if (const std::string tooMany = countRefusal(header.vertexCount, header.faceCount); !tooMany.empty()) {
        why = tooMany;
        return false;
    }
    if (header.faceCount == 0) {
        why = noFacesReason(header.vertexCount);
        return false;
    }
    // The store's own room: a spare element for four-lane reads, and the face
    // array's spare tail.
    NewArrays arrays;
    arrays.vertices = static_cast<Vec3*>(allocateOrDie(size_t(header.vertexCount) * sizeof(Vec3) + 20));
    arrays.faces = static_cast<Face*>(allocateOrDie(size_t(header.faceCount) * sizeof(Face) + 65536));
    std::string how;
    if (!work.read(arrays.vertices, size_t(header.vertexCount) * sizeof(Vec3), how) ||
        !work.read(arrays.faces, size_t(header.faceCount) * sizeof(Face), how)) {
        why = "the importer " + how;
        return false;
    }
    work.finish();
    if (const std::string bad = checkAnswer(arrays.vertices, header.vertexCount, arrays.faces, header.faceCount);
        !bad.empty()) {
        why = bad;
        return false;
    }

    platform::release(mesh.vertices);
    platform::release(mesh.faces);
    mesh.vertices = arrays.vertices;
    mesh.faces = arrays.faces;
    arrays.vertices = nullptr;
    arrays.faces = nullptr;
    mesh.vertexCount = mesh.vertexCapacity = header.vertexCount;
    mesh.faceCount = mesh.faceCapacity = header.faceCount;
    recreateDerived();
    return true;
}
