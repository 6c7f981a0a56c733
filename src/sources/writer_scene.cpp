// The exporter in a copy of the process, and the program's side of its answer.
// The copy builds the library's scene from the arrays it inherited, exports it
// to memory and writes a header and the bytes through the pipe; the program
// reads them into a buffer it owns.
#include "sources/writer_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "platform/platform.h"
#include "sources/copy_answer.h"

namespace {
constexpr uint32_t answerMagic = 0x58454351;  // "QCEX"
constexpr double baseSeconds = 30;
constexpr double elementsPerSecond = 100000;
constexpr uint64_t baseMemory = uint64_t(1) << 30;
constexpr uint64_t memoryPerElement = 1024;

// Sent through the pipe as raw memory, so both sides must agree on the layout. The four 32-bit
// fields fill 16 bytes, which puts size on an 8-byte boundary with no padding before it.
struct AnswerHeader {
    uint32_t magic = answerMagic;
    uint32_t refused = 0;
    uint32_t reasonBytes = 0;  // refused: the reason's bytes follow
    uint32_t unused = 0;
    uint64_t size = 0;         // accepted: the file's bytes follow
};

aiVector3D toLibrary(const Vec3& v) { return aiVector3D(v.x, v.y, v.z); }

// The unit normal of a face's corners; (0, 0, 1) for one without area.
aiVector3D faceNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    // The edges run p0 to p1 and p1 to p2, so the normal follows the winding: (0,0,0), (1,0,0),
    // (0,1,0) gives edges (1,0,0) and (-1,1,0) and the normal (0,0,1). Double keeps the squared
    // products of very large or very small float coordinates from overflowing or vanishing.
    const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
    const double bx = double(p2.x) - p1.x, by = double(p2.y) - p1.y, bz = double(p2.z) - p1.z;
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Written as a negated comparison so that a NaN length, from a non-finite corner, takes the
    // fallback as a zero one does.
    if (!(length > 0) || !std::isfinite(length))
        return aiVector3D(0, 0, 1);
    return aiVector3D(float(nx / length), float(ny / length), float(nz / length));
}

// The library's scene of the one mesh. Its arrays are the library's to free.
std::unique_ptr<aiScene> sceneOf(const ExportMesh& m)
{
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode(m.name);
    scene->mRootNode->mNumMeshes = 1;
    // The node refers to the mesh by its index in the scene's mesh list, here 0.
    scene->mRootNode->mMeshes = new unsigned[1]{0};
    // Every exporter wants a material to refer to.
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial()};
    aiString materialName("Material");
    scene->mMaterials[0]->AddProperty(&materialName, AI_MATKEY_NAME);
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{new aiMesh()};
    aiMesh& mesh = *scene->mMeshes[0];
    mesh.mName = aiString(m.name);
    mesh.mMaterialIndex = 0;
    mesh.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh.mNumFaces = m.faceCount;
    mesh.mFaces = new aiFace[m.faceCount];
    // Corners are not shared here: a cube of 8 vertices and 12 faces becomes 36 vertices, so each
    // facet can carry its own flat normal.
    if (m.faceCorners) {
        const unsigned corners = 3 * m.faceCount;
        mesh.mNumVertices = corners;
        mesh.mVertices = new aiVector3D[corners];
        mesh.mNormals = new aiVector3D[corners];
        for (uint32_t f = 0; f < m.faceCount; ++f) {
            const Face& face = m.faces[f];
            const Vec3 &p0 = m.positions[face.a], &p1 = m.positions[face.b], &p2 = m.positions[face.c];
            const aiVector3D n = faceNormal(p0, p1, p2);
            // Face f owns vertices 3f to 3f + 2, so face 2 gets 6, 7 and 8 in the order of its
            // corners, which keeps the winding.
            const unsigned base = 3 * f;
            mesh.mVertices[base] = toLibrary(p0);
            mesh.mVertices[base + 1] = toLibrary(p1);
            mesh.mVertices[base + 2] = toLibrary(p2);
            mesh.mNormals[base] = mesh.mNormals[base + 1] = mesh.mNormals[base + 2] = n;
            mesh.mFaces[f].mNumIndices = 3;
            mesh.mFaces[f].mIndices = new unsigned[3]{base, base + 1, base + 2};
        }
        // Texture coordinates are not handed over in this form.
        return scene;
    }
    mesh.mNumVertices = m.vertexCount;
    mesh.mVertices = new aiVector3D[m.vertexCount];
    for (uint32_t i = 0; i < m.vertexCount; ++i)
        mesh.mVertices[i] = toLibrary(m.positions[i]);
    // Without normals the library's pointer stays null, which is how it knows a mesh has none.
    if (m.normals) {
        mesh.mNormals = new aiVector3D[m.vertexCount];
        for (uint32_t i = 0; i < m.vertexCount; ++i)
            mesh.mNormals[i] = toLibrary(m.normals[i]);
    }
    if (m.texCoords) {
        mesh.mTextureCoords[0] = new aiVector3D[m.vertexCount];
        // The library stores three components per coordinate; this says only u and v count, and
        // the third is filled with 0.
        mesh.mNumUVComponents[0] = 2;
        // The pairs are interleaved, so vertex 5 reads entries 10 and 11. The index is widened
        // before doubling so it cannot wrap at 32 bits where size_t is 64.
        for (uint32_t i = 0; i < m.vertexCount; ++i)
            mesh.mTextureCoords[0][i] = aiVector3D(m.texCoords[2 * size_t(i)], m.texCoords[2 * size_t(i) + 1], 0);
    }
    for (uint32_t f = 0; f < m.faceCount; ++f) {
        mesh.mFaces[f].mNumIndices = 3;
        mesh.mFaces[f].mIndices = new unsigned[3]{m.faces[f].a, m.faces[f].b, m.faces[f].c};
    }
    return scene;
}

void exportInCopy(platform::ChildAnswer& answer, const ExportMesh& m, const char* exporterId,
                  const SceneExportLimits& limits)
{
    if (limits.beforeExport)
        limits.beforeExport();
    std::unique_ptr<aiScene> scene = sceneOf(m);
    Assimp::Exporter exporter;
    // The blob belongs to the exporter, which must therefore outlive the writes below.
    const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), exporterId);
    if (!blob || (blob->size > 0 && !blob->data)) {
        refuseInCopy<AnswerHeader>(answer, std::string("the exporter refused it: ") + exporter.GetErrorString());
        return;
    }
    AnswerHeader header;
    // The size goes ahead of the bytes so the program can allocate its buffer before reading them.
    // If the header cannot be written, the bytes are not tried.
    header.size = blob->size;
    if (answer.write(&header, sizeof header) && header.size > 0)
        answer.write(blob->data, blob->size);
    // The program waits for the copy's end: the scene is not freed first.
    answer.endCopy();
}
}  // namespace

bool exportSceneBytes(const ExportMesh& mesh, const char* exporterId, std::vector<uint8_t>& bytes, std::string& why,
                      const SceneExportLimits& limits)
{
    const double elements = double(mesh.vertexCount) + double(mesh.faceCount);
    // With 50,000 vertices and 100,000 faces this gives 30 + 1.5 = 31.5 seconds.
    const double seconds = limits.seconds > 0 ? limits.seconds : baseSeconds + elements / elementsPerSecond;
    // The first count is widened so the sum and product are 64-bit; the same mesh gets 1 GiB plus
    // 153,600,000 bytes.
    const uint64_t budget = limits.memoryBudget > 0
                                ? limits.memoryBudget
                                : baseMemory + memoryPerElement * (uint64_t(mesh.vertexCount) + mesh.faceCount);
    platform::IsolatedWork work;
    AnswerHeader header;
    const auto job = [&](platform::ChildAnswer& answer) { exportInCopy(answer, mesh, exporterId, limits); };
    if (!askCopy(work, "the exporter", answerMagic, job, seconds, budget, header, why))
        return false;
    try {
        // The size comes from the copy's answer, so a failed allocation is reported as a reason
        // instead of ending the program.
        bytes.assign(size_t(header.size), 0);
    } catch (const std::exception&) {
        why = "not enough memory for the file's " + platform::groupedNumber(header.size) + " bytes";
        return false;
    }
    std::string how;
    if (!work.read(bytes.data(), bytes.size(), how)) {
        // A partly filled buffer is emptied so the caller cannot take a truncated file for a whole
        // one.
        bytes.clear();
        why = "the exporter " + how;
        return false;
    }
    work.finish();
    return true;
}
