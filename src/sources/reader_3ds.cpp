// The 3DS walk shared by the counting and the filling pass. Each named object's
// triangle mesh is read within that object's own chunk, its vertex and face
// lists in either order; objects without a mesh (lights, cameras) are passed
// over. Every read is checked against its chunk and the file: a list, name or
// header reaching past them refuses the file; a chunk length below 6 or past its
// container ends the walk and what was read stays. Owns no state.
#include "sources/reader_3ds.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "mesh/mesh_store.h"
#include "sources/reader_passes.h"

namespace {
constexpr size_t headerBytes = 6;

struct Chunk {
    uint16_t id = 0;
    size_t start = 0;  // offset of the header
    size_t end = 0;    // one past the last byte
};

struct Walk {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Filling pass only; the counting pass leaves them null.
    Vec3* vertices = nullptr;
    Face* faces = nullptr;
    uint32_t vertexRoom = 0;
    uint32_t faceRoom = 0;

    uint32_t vertexCount = 0;  // so far; also the offset of the next object's indices
    uint32_t faceCount = 0;
    uint32_t objectNumber = 0; // named objects met, for messages
    bool ended = false;        // a bad chunk length stopped the walk
    bool refused = false;
    std::string why;

    bool stopped() const { return ended || refused; }
};

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float getFloat(const uint8_t* p)
{
    const uint32_t bits = get32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void refuse(Walk& w, const char* format, ...)
{
    if (w.refused)
        return;
    va_list args;
    va_start(args, format);
    w.why = formatReason(format, args);
    va_end(args);
    w.refused = true;
}

// The next sub-chunk of [pos, end): true with it in c and pos moved past it;
// false at the container's end or when the walk stops.
bool nextChunk(Walk& w, size_t& pos, size_t end, Chunk& c)
{
    if (w.stopped() || pos >= end)
        return false;
    if (end - pos < headerBytes) {
        refuse(w, "damaged 3DS file: chunk at byte %zu runs past the end", pos);
        return false;
    }
    const uint32_t length = get32(w.data + pos + 2);
    if (length < headerBytes || length > end - pos) {
        w.ended = true;
        return false;
    }
    c.id = get16(w.data + pos);
    c.start = pos;
    c.end = pos + length;
    pos = c.end;
    return true;
}

// Passes over the sub-chunks of [pos, end), where the walk looks for nothing
// but still meets their lengths.
void passOver(Walk& w, size_t pos, size_t end)
{
    Chunk c;
    while (nextChunk(w, pos, end, c)) {
    }
}

// A list's count; false (refused) when the count or the list does not fit in
// its chunk.
bool listCount(Walk& w, const Chunk& list, size_t itemBytes, const char* what, uint32_t& count)
{
    const size_t room = list.end - list.start;
    if (room < headerBytes + 2) {
        refuse(w, "damaged 3DS file: %s list at byte %zu runs past the end", what, list.start);
        return false;
    }
    count = get16(w.data + list.start + headerBytes);
    if (headerBytes + 2 + count * itemBytes > room) {
        refuse(w, "damaged 3DS file: %s list at byte %zu runs past the end", what, list.start);
        return false;
    }
    return true;
}

// Takes the object's vertex list; returns its count (0 when refused).
uint32_t takeVertices(Walk& w, const Chunk& list)
{
    uint32_t n = 0;
    if (!listCount(w, list, 12, "vertex", n))
        return 0;
    const uint8_t* p = w.data + list.start + headerBytes + 2;
    for (uint32_t i = 0; i < n; ++i, p += 12) {
        const Vec3 v{getFloat(p), getFloat(p + 4), getFloat(p + 8)};
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            refuse(w, "damaged 3DS file: vertex %u of object %u is not a finite number", i, w.objectNumber);
            return 0;
        }
        const uint32_t slot = w.vertexCount + i;
        if (w.vertices && slot < w.vertexRoom)
            w.vertices[slot] = v;
    }
    passOver(w, size_t(p - w.data), list.end);
    return n;
}

void takeFaces(Walk& w, const Chunk& list, uint32_t objectVertices)
{
    uint32_t m = 0;
    if (!listCount(w, list, 8, "face", m))
        return;
    const uint8_t* p = w.data + list.start + headerBytes + 2;
    for (uint32_t i = 0; i < m; ++i, p += 8) {
        const uint16_t a = get16(p), b = get16(p + 2), c = get16(p + 4);  // then a flags word
        if (a >= objectVertices || b >= objectVertices || c >= objectVertices) {
            refuse(w, "damaged 3DS file: face %u of object %u uses vertex %u, the object has %u", i, w.objectNumber,
                   unsigned(a >= objectVertices ? a : (b >= objectVertices ? b : c)), objectVertices);
            return;
        }
        const uint32_t slot = w.faceCount + i;
        if (w.faces && slot < w.faceRoom) {
            const uint32_t offset = w.vertexCount;
            w.faces[slot] = Face{a + offset, b + offset, c + offset};
        }
    }
    w.faceCount += m;
    // Material and smoothing groups follow the faces.
    passOver(w, size_t(p - w.data), list.end);
}

void readTriangleMesh(Walk& w, const Chunk& meshChunk)
{
    // Find the lists first: the face list may come before the vertex list. The
    // first face list after the vertex list is the one the walk would meet.
    Chunk c, vertexList, faceList;
    bool haveVertices = false, haveFaces = false, faceAfterVertices = false;
    size_t pos = meshChunk.start + headerBytes;
    while (nextChunk(w, pos, meshChunk.end, c)) {
        if (c.id == chunkVertexList && !haveVertices) {
            vertexList = c;
            haveVertices = true;
        } else if (c.id == chunkFaceList && (!haveFaces || (haveVertices && !faceAfterVertices))) {
            faceList = c;
            haveFaces = true;
            faceAfterVertices = haveVertices;
        }
    }
    if (w.refused || !haveVertices)
        return;  // a face list alone has no vertices to refer to

    // A bad length among the mesh's chunks ends the walk after these lists.
    const bool endedInMesh = w.ended;
    w.ended = false;
    const uint32_t n = takeVertices(w, vertexList);
    if (!w.stopped() && haveFaces)
        takeFaces(w, faceList, n);
    if (w.refused)
        return;
    w.vertexCount += n;
    w.ended = w.ended || endedInMesh;
}

void readNamedObject(Walk& w, const Chunk& object)
{
    ++w.objectNumber;
    size_t pos = object.start + headerBytes;
    const void* nul = std::memchr(w.data + pos, 0, object.end - pos);
    if (!nul) {
        refuse(w, "damaged 3DS file: the name of object %u runs past the end", w.objectNumber);
        return;
    }
    pos = size_t(static_cast<const uint8_t*>(nul) - w.data) + 1;
    // Only the first triangle mesh is read; lights and cameras have none.
    Chunk c;
    bool meshRead = false;
    while (nextChunk(w, pos, object.end, c)) {
        if (c.id == chunkTriangleMesh && !meshRead) {
            meshRead = true;
            readTriangleMesh(w, c);
        }
    }
}

void walk3ds(Walk& w)
{
    if (w.size < headerBytes) {
        refuse(w, "damaged 3DS file: only %zu byte%s", w.size, w.size == 1 ? "" : "s");
        return;
    }
    if (get16(w.data) != chunkMain) {
        refuse(w, "not a 3DS file: it does not start with a 3DS main chunk");
        return;
    }
    const uint32_t mainLength = get32(w.data + 2);
    if (mainLength != w.size) {
        refuse(w, "damaged 3DS file: its header says %u bytes, the file has %zu%s", mainLength, w.size,
               mainLength > w.size ? " (cut short?)" : "");
        return;
    }
    // Named objects are looked for in the first editor chunk and, as the walk
    // goes on past its end, among the main chunk's later chunks.
    size_t pos = headerBytes;
    Chunk c;
    bool editorSeen = false;
    while (nextChunk(w, pos, w.size, c)) {
        if (!editorSeen) {
            if (c.id != chunkEditor)
                continue;
            editorSeen = true;
            size_t inner = c.start + headerBytes;
            Chunk o;
            while (nextChunk(w, inner, c.end, o))
                if (o.id == chunkNamedObject)
                    readNamedObject(w, o);
        } else if (c.id == chunkNamedObject) {
            readNamedObject(w, c);
        }
    }
    if (w.refused)
        return;
    if (const std::string tooMany = countRefusal(w.vertexCount, w.faceCount); !tooMany.empty())
        refuse(w, "%s", tooMany.c_str());
    else if (w.faceCount == 0)
        refuse(w, "%s", noFacesReason(w.vertexCount).c_str());
}

bool read3ds(Walk& w)
{
    walk3ds(w);
    return !w.refused;
}

Walk startWalk(std::span<const uint8_t> file)
{
    Walk w;
    w.data = file.data();
    w.size = file.size();
    return w;
}
}  // namespace

bool count3ds(std::span<const uint8_t> file, std::string& why)
{
    return countingPass(startWalk(file), read3ds, why);
}

bool fill3ds(std::span<const uint8_t> file) { return fillingPass(startWalk(file), read3ds); }
