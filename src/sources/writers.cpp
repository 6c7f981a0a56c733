// Builds the ASC text and the 3DS image of a mesh and saves them atomically
// (platform AtomicFile). Owns nothing between saves; reads the mesh, writes
// only the two files.
#include "sources/writers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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
        char digits[64];
        const auto r = std::to_chars(digits, digits + sizeof digits, double(whole), std::chars_format::fixed, 0);
        out.append(digits, r.ptr);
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

std::string ascText(const Vec3* points, const Face* faces, uint16_t vertexCount, uint16_t faceCount)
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

std::vector<uint8_t> image3ds(const Vec3* points, const Face* faces, uint16_t vertexCount, uint16_t faceCount)
{
    const uint32_t v = vertexCount, f = faceCount;
    std::vector<uint8_t> out;
    out.reserve(41 + 12 * v + 8 * f);
    putChunkHeader(out, chunkMain, 41 + 12 * v + 8 * f);
    putChunkHeader(out, chunkEditor, 35 + 12 * v + 8 * f);
    putChunkHeader(out, chunkNamedObject, 29 + 12 * v + 8 * f);
    out.push_back(0);  // the empty name
    putChunkHeader(out, chunkTriangleMesh, 22 + 12 * v + 8 * f);
    putChunkHeader(out, chunkVertexList, 8 + 12 * v);
    put16(out, vertexCount);
    for (uint32_t i = 0; i < v; ++i) {
        for (float c : {points[i].x, points[i].y, points[i].z}) {
            const float w = finiteOrZero(c);
            uint32_t bits;
            std::memcpy(&bits, &w, 4);
            put32(out, bits);
        }
    }
    putChunkHeader(out, chunkFaceList, 8 + 8 * f);
    put16(out, faceCount);
    for (uint32_t i = 0; i < f; ++i) {
        put16(out, faces[i].a);
        put16(out, faces[i].b);
        put16(out, faces[i].c);
        put16(out, 0);  // flags
    }
    return out;
}

bool saveFileAtomically(const std::string& path, const void* bytes, size_t size)
{
    if (platform::writeFileAtomically(path, bytes, size, platform::Placement::Replace))
        return true;
    std::fprintf(stderr, "quenmara: cannot save %s: %s\n", path.c_str(), std::strerror(errno));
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
    writeAsc();
    write3ds();
}
