// Builds the ASC text and the 3DS image of a mesh and saves them atomically
// (platform AtomicFile). Owns nothing between saves; reads the mesh, writes
// only the two files.
#include "sources/writers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/float_text.h"
#include "core/status.h"
#include "platform/platform.h"
#include "sources/reader_3ds.h"

namespace {
constexpr const char* ascFileName = "object.asc";
constexpr const char* threeDsFileName = "object.3ds";
constexpr int fractionDigitsWritten = 6;

void appendUnsigned(std::string& out, uint32_t v)
{
    out += std::to_string(v);
}

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

void putChunkHeader(std::vector<uint8_t>& out, uint16_t id, uint32_t length)
{
    put16(out, id);
    put32(out, length);
}
}  // namespace

void appendAscNumber(std::string& out, float value)
{
    value = finiteOrZero(value);
    out += std::signbit(value) ? '-' : ' ';
    const float magnitude = std::fabs(value);
    const float whole = std::trunc(magnitude);
    if (whole < 18446744073709551616.0f) {
        out += std::to_string(uint64_t(whole));
    } else {
        out += wholeNumberText(double(whole));
    }
    out += '.';
    // The fraction of a float times 10, six times, stays exact in double: each
    // step adds at most 4 bits to its 24. So the digits are the true ones.
    double rest = double(magnitude) - double(whole);
    int written = 0;
    do {
        rest *= 10;
        const double digit = std::trunc(rest);
        out += char('0' + int(digit));
        rest -= digit;
        ++written;
    } while (written < fractionDigitsWritten && rest != 0);
}

std::string ascText(const Vec3* points, const Face* faces, uint32_t vertexCount, uint32_t faceCount)
{
    std::string t;
    t.reserve(size_t(vertexCount) * 64 + size_t(faceCount) * 80 + 160);
    t += "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n";
    t += "Named Object: \"Object01\"\r\n";
    t += "Tri-mesh, Vertices:  ";
    appendUnsigned(t, vertexCount);
    t += " Faces:  ";
    appendUnsigned(t, faceCount);
    t += " \r\n";
    t += "Vertex list: \r\n";
    for (uint32_t i = 0; i < vertexCount; ++i) {
        t += "Vertex  ";
        appendUnsigned(t, i);
        t += ":  X: ";
        appendAscNumber(t, points[i].x);
        t += " Y: ";
        appendAscNumber(t, points[i].y);
        t += " Z: ";
        appendAscNumber(t, points[i].z);
        t += "\r\n";
    }
    t += "Face list: \r\n";
    for (uint32_t i = 0; i < faceCount; ++i) {
        t += "Face ";
        appendUnsigned(t, i);
        t += ":    A: ";
        appendUnsigned(t, faces[i].a);
        t += "  B:  ";
        appendUnsigned(t, faces[i].b);
        t += " C: ";
        appendUnsigned(t, faces[i].c);
        t += "  AB:1 BC:1 CA:1  \r\n";
        t += "Material:\"r0g0b255a255\"\r\n";
    }
    return t;
}

namespace {
// What one 3DS object holds at most: its counts are 16-bit.
constexpr uint32_t objectCountLimit = 65535;

// One object of the image: its vertices as indices into the mesh, and its
// faces in those vertices' numbers.
struct ObjectPart {
    std::string name;
    std::vector<uint32_t> vertices;
    std::vector<Face> faces;
};

// Consecutive faces per part, each part with the vertices its faces use in the
// order they are first used; a vertex used by faces of several parts is in
// each of them. Vertices no face uses follow in the last parts; faces naming a
// vertex the mesh lacks are left out.
std::vector<ObjectPart> splitIntoParts(const Face* faces, uint32_t vertexCount, uint32_t faceCount)
{
    std::vector<ObjectPart> parts(1);
    // Per mesh vertex: the part that has it (index + 1, 0 none) and its number there.
    std::vector<uint32_t> partOf(vertexCount, 0), local(vertexCount, 0);
    std::vector<uint8_t> used(vertexCount, 0);
    for (uint32_t f = 0; f < faceCount; ++f) {
        const uint32_t corners[3] = {faces[f].a, faces[f].b, faces[f].c};
        // A face naming a vertex the mesh lacks draws nothing and has no place
        // in a part.
        if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
            continue;
        const auto fresh = [&](uint32_t v) { return partOf[v] != parts.size(); };
        const uint32_t added = uint32_t(fresh(corners[0])) + uint32_t(corners[1] != corners[0] && fresh(corners[1])) +
                               uint32_t(corners[2] != corners[0] && corners[2] != corners[1] && fresh(corners[2]));
        if (parts.back().vertices.size() + added > objectCountLimit || parts.back().faces.size() >= objectCountLimit)
            parts.emplace_back();
        ObjectPart& part = parts.back();
        uint32_t mapped[3];
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = corners[k];
            if (partOf[v] != parts.size()) {
                partOf[v] = uint32_t(parts.size());
                local[v] = uint32_t(part.vertices.size());
                part.vertices.push_back(v);
            }
            mapped[k] = local[v];
            used[v] = 1;
        }
        part.faces.push_back(Face{mapped[0], mapped[1], mapped[2]});
    }
    for (uint32_t v = 0; v < vertexCount; ++v) {
        if (used[v])
            continue;
        if (parts.back().vertices.size() >= objectCountLimit)
            parts.emplace_back();
        parts.back().vertices.push_back(v);
    }
    for (size_t k = 0; k < parts.size(); ++k)
        parts[k].name = "Part" + std::to_string(k + 1);
    return parts;
}

constexpr uint16_t chunkMapList = 0x4140;

void putFloat(std::vector<uint8_t>& out, float value)
{
    const float w = finiteOrZero(value);
    uint32_t bits;
    std::memcpy(&bits, &w, 4);
    put32(out, bits);
}

// The bytes of a part's mapping list: 8 + 8 V with coordinates, else none.
uint32_t mapListBytes(const ObjectPart& part, const float* texCoords)
{
    return texCoords ? 8 + 8 * uint32_t(part.vertices.size()) : 0;
}

// A named object of one triangle mesh: 6 + name + 1 + 22 + 12 V + 8 F bytes,
// and its mapping list.
void putObject(std::vector<uint8_t>& out, const Vec3* points, const float* texCoords, const ObjectPart& part)
{
    const uint32_t v = uint32_t(part.vertices.size()), f = uint32_t(part.faces.size());
    const uint32_t nameBytes = uint32_t(part.name.size()) + 1;
    const uint32_t mapping = mapListBytes(part, texCoords);
    putChunkHeader(out, chunkNamedObject, 6 + nameBytes + 22 + 12 * v + 8 * f + mapping);
    out.insert(out.end(), part.name.begin(), part.name.end());
    out.push_back(0);
    putChunkHeader(out, chunkTriangleMesh, 22 + 12 * v + 8 * f + mapping);
    putChunkHeader(out, chunkVertexList, 8 + 12 * v);
    put16(out, uint16_t(v));
    for (uint32_t i : part.vertices) {
        for (float c : {points[i].x, points[i].y, points[i].z})
            putFloat(out, c);
    }
    if (texCoords) {
        putChunkHeader(out, chunkMapList, mapping);
        put16(out, uint16_t(v));
        for (uint32_t i : part.vertices) {
            putFloat(out, texCoords[2 * size_t(i)]);
            putFloat(out, texCoords[2 * size_t(i) + 1]);
        }
    }
    putChunkHeader(out, chunkFaceList, 8 + 8 * f);
    put16(out, uint16_t(f));
    for (const Face& face : part.faces) {
        put16(out, uint16_t(face.a));
        put16(out, uint16_t(face.b));
        put16(out, uint16_t(face.c));
        put16(out, 0);  // flags
    }
}
}  // namespace

std::vector<uint8_t> image3ds(const Vec3* points, const Face* faces, uint32_t vertexCount, uint32_t faceCount,
                              const float* texCoords)
{
    std::vector<ObjectPart> parts;
    if (vertexCount <= objectCountLimit && faceCount <= objectCountLimit) {
        // One object with an empty name, every vertex in its place.
        ObjectPart whole;
        whole.vertices.resize(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
            whole.vertices[i] = i;
        whole.faces.assign(faces, faces + faceCount);
        parts.push_back(std::move(whole));
    } else {
        parts = splitIntoParts(faces, vertexCount, faceCount);
    }
    uint64_t objects = 0;
    for (const ObjectPart& part : parts)
        objects += 6 + part.name.size() + 1 + 22 + 12 * uint64_t(part.vertices.size()) +
                   8 * uint64_t(part.faces.size()) + mapListBytes(part, texCoords);
    std::vector<uint8_t> out;
    out.reserve(size_t(12 + objects));
    putChunkHeader(out, chunkMain, uint32_t(12 + objects));
    putChunkHeader(out, chunkEditor, uint32_t(6 + objects));
    for (const ObjectPart& part : parts)
        putObject(out, points, texCoords, part);
    return out;
}

namespace {
void appendShortest(std::string& out, float value)
{
    char digits[32];
    out.append(digits, shortestFloatText(digits, digits + sizeof digits, finiteOrZero(value) + 0.0f));
}
}  // namespace

std::string offText(const Vec3* points, const Face* faces, uint32_t vertexCount, uint32_t faceCount)
{
    std::string t;
    t.reserve(size_t(vertexCount) * 40 + size_t(faceCount) * 24 + 32);
    t += "OFF\n";
    appendUnsigned(t, vertexCount);
    t += ' ';
    appendUnsigned(t, faceCount);
    t += " 0\n";
    for (uint32_t i = 0; i < vertexCount; ++i) {
        appendShortest(t, points[i].x);
        t += ' ';
        appendShortest(t, points[i].y);
        t += ' ';
        appendShortest(t, points[i].z);
        t += '\n';
    }
    for (uint32_t i = 0; i < faceCount; ++i) {
        t += "3 ";
        appendUnsigned(t, faces[i].a);
        t += ' ';
        appendUnsigned(t, faces[i].b);
        t += ' ';
        appendUnsigned(t, faces[i].c);
        t += '\n';
    }
    return t;
}

bool saveFileAtomically(const std::string& path, const void* bytes, size_t size)
{
    if (platform::writeFileAtomically(path, bytes, size, platform::Placement::Replace))
        return true;
    const int why = errno;
    std::fprintf(stderr, "quenmara: cannot save %s: %s\n", path.c_str(), std::strerror(why));
    errno = why;
    return false;
}

bool writeAsc()
{
    const std::string text = ascText(mesh.viewVertices, mesh.faces, mesh.vertexCount, mesh.faceCount);
    return saveFileAtomically(ascFileName, text.data(), text.size());
}

bool write3ds()
{
    const std::vector<uint8_t> image = image3ds(mesh.viewVertices, mesh.faces, mesh.vertexCount, mesh.faceCount);
    return saveFileAtomically(threeDsFileName, image.data(), image.size());
}

void saveObjectFiles()
{
    const bool asc = writeAsc();
    const int ascError = errno;
    const bool chunks = write3ds();
    const int chunksError = errno;
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    if (error)
        folder = "the current folder";
    const auto notSaved = [](const char* name, int why) {
        return std::string(name) + " not saved: " + std::strerror(why);
    };
    const std::string saved = std::string("Saved ");
    if (asc && chunks)
        postStatus(saved + ascFileName + " and " + threeDsFileName + " in " + folder);
    else if (asc)
        postStatus(saved + ascFileName + " in " + folder + "; " + notSaved(threeDsFileName, chunksError));
    else if (chunks)
        postStatus(saved + threeDsFileName + " in " + folder + "; " + notSaved(ascFileName, ascError));
    else
        postStatus(notSaved(ascFileName, ascError) + "; " + notSaved(threeDsFileName, chunksError));
}
