// The ASC keyword scan shared by the counting and the filling pass. Every search
// moves forward and stops at the end of the text; anything not found before it
// refuses the file. Owns no state.
#include "sources/reader_asc.h"

#include <cstdarg>
#include <string_view>

#include "mesh/mesh_store.h"
#include "sources/reader_passes.h"

namespace {
constexpr uint64_t runCeiling = 0xFFFFFFFFu;  // longer digit runs saturate here
constexpr size_t notFound = std::string_view::npos;
constexpr int fractionDigitsUsed = 7;

// Largest magnitude that rounds to a finite float: FLT_MAX plus half its ulp.
constexpr long double floatLimit = 340282356779733661637539395458142568448.0L;

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

struct DigitRun {
    size_t last = 0;    // position of the run's last digit
    uint32_t value = 0; // saturated at runCeiling
};

struct Scan {
    std::string_view text;
    Vec3* vertices = nullptr;  // filling pass only
    Face* faces = nullptr;
    uint32_t vertexRoom = 0;
    uint32_t faceRoom = 0;
    uint32_t vertexCount = 0;  // of the objects read so far: the next object's index offset
    uint32_t faceCount = 0;
    std::string why;
    // The object being read: its number from 1 and its own counts.
    uint32_t object = 0;
    uint32_t objectVertices = 0;
    uint32_t objectFaces = 0;
};

// A refusal; inside a later object, with the object's number first.
bool fail(Scan& s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string reason = formatReason(format, args);
    va_end(args);
    s.why = s.object > 1 ? "object " + std::to_string(s.object) + ": " + reason : reason;
    return false;
}

size_t findWord(const Scan& s, std::string_view word, size_t from)
{
    return from >= s.text.size() ? notFound : s.text.find(word, from);
}

// The first digit at or after from, then over the run.
bool scanDigits(const Scan& s, size_t from, DigitRun& run)
{
    size_t i = from;
    while (i < s.text.size() && !isDigit(uint8_t(s.text[i])))
        ++i;
    if (i >= s.text.size())
        return false;
    uint64_t value = 0;
    for (; i < s.text.size() && isDigit(uint8_t(s.text[i])); ++i) {
        value = value * 10 + uint64_t(s.text[i] - '0');
        if (value > runCeiling)
            value = runCeiling;
    }
    run.last = i - 1;
    run.value = uint32_t(value);
    return true;
}

// The first period, minus sign or digit at or after from.
size_t findNumberStart(const Scan& s, size_t from)
{
    for (size_t i = from; i < s.text.size(); ++i) {
        const uint8_t c = uint8_t(s.text[i]);
        if (c == '.' || c == '-' || isDigit(c))
            return i;
    }
    return notFound;
}

// The counts after the object's "Vertices" at p; cursor ends on the face
// count's last digit. The totals with this object must fit the store.
bool readCounts(Scan& s, size_t p, size_t& cursor)
{
    DigitRun run;
    if (!scanDigits(s, p + 8, run))
        return fail(s, "no vertex count after \"Vertices\"");
    s.objectVertices = run.value;
    p = findWord(s, "Face", run.last + 1);
    if (p == notFound)
        return fail(s, "no face count after the vertex count");
    if (!scanDigits(s, p + 4, run))
        return fail(s, "no face count after \"Faces\"");
    s.objectFaces = run.value;
    cursor = run.last;
    const std::string tooMany = countRefusal(uint64_t(s.vertexCount) + s.objectVertices,
                                             uint64_t(s.faceCount) + s.objectFaces);
    if (!tooMany.empty()) {
        s.object = 1;  // the whole file's totals
        return fail(s, "%s", tooMany.c_str());
    }
    return true;
}

// Vertex lines: "Vert", then a number after each of X, Y and Z. cursor ends on
// the first character of the last number.
bool readVertices(Scan& s, size_t& cursor)
{
    size_t p = findWord(s, "Vert", cursor + 1);  // the "Vertex list:" line
    if (p == notFound)
        return fail(s, "no vertex list");
    static constexpr char letters[3] = {'X', 'Y', 'Z'};
    for (uint32_t i = 0; i < s.objectVertices; ++i) {
        p = findWord(s, "Vert", p + 1);
        if (p == notFound)
            return fail(s, "vertex %u of %u is missing", i, s.objectVertices);
        float xyz[3];
        for (int axis = 0; axis < 3; ++axis) {
            p = findWord(s, std::string_view(&letters[axis], 1), p + 1);
            const size_t q = p == notFound ? notFound : findNumberStart(s, p + 1);
            if (q == notFound)
                return fail(s, "vertex %u has no %c coordinate", i, letters[axis]);
            const long double v = readAscNumber(reinterpret_cast<const uint8_t*>(s.text.data()) + q,
                                                s.text.size() - q);
            if (!(v < floatLimit && v > -floatLimit))
                return fail(s, "vertex %u: its %c coordinate is too large", i, letters[axis]);
            xyz[axis] = float(v);
            p = q;
        }
        const uint32_t slot = s.vertexCount + i;
        if (s.vertices && slot < s.vertexRoom)
            s.vertices[slot] = Vec3{xyz[0], xyz[1], xyz[2]};
    }
    cursor = p;
    return true;
}

// Face lines: "Face", its own number, then the next three digit runs. The first
// index is looked for from two bytes after the face number's last digit, each
// further one from three bytes after the previous index's last digit. cursor
// ends on the last index's last digit.
bool readFaces(Scan& s, size_t& cursor)
{
    size_t p = findWord(s, "Face", cursor + 1);  // the "Face list:" line
    if (p == notFound)
        return fail(s, "no face list after the vertices");
    for (uint32_t i = 0; i < s.objectFaces; ++i) {
        p = findWord(s, "Face", p + 1);
        DigitRun run;
        if (p == notFound || !scanDigits(s, p + 4, run))
            return fail(s, "face %u of %u is missing", i, s.objectFaces);
        uint32_t corners[3];
        for (int k = 0; k < 3; ++k) {
            if (!scanDigits(s, run.last + (k == 0 ? 2 : 3), run))
                return fail(s, "face %u has no corner %c", i, char('A' + k));
            if (run.value >= s.objectVertices)
                return fail(s, "face %u uses vertex %u, there are only %u", i, run.value, s.objectVertices);
            corners[k] = run.value;
        }
        p = run.last;
        const uint32_t slot = s.faceCount + i;
        if (s.faces && slot < s.faceRoom) {
            const uint32_t offset = s.vertexCount;
            s.faces[slot] = Face{corners[0] + offset, corners[1] + offset, corners[2] + offset};
        }
    }
    cursor = p;
    return true;
}

// Every object, each found by its "Vertices" after the end of the one before,
// merged in file order: a later object's indices follow the earlier vertices.
// An object without vertices or faces has no list of them to look for.
bool scanAsc(Scan& s)
{
    size_t p = findWord(s, "Vertices", 0);
    if (p == notFound)
        return fail(s, "no mesh in the file (no \"Vertices\")");
    while (p != notFound) {
        ++s.object;
        size_t cursor = p;
        if (!readCounts(s, p, cursor))
            return false;
        if (s.objectVertices > 0 && !readVertices(s, cursor))
            return false;
        if (s.objectFaces > 0 && !readFaces(s, cursor))
            return false;
        s.vertexCount += s.objectVertices;
        s.faceCount += s.objectFaces;
        p = findWord(s, "Vertices", cursor + 1);
    }
    if (s.faceCount == 0) {
        s.object = 1;
        return fail(s, "%s", noFacesReason(s.vertexCount).c_str());
    }
    return true;
}

Scan startScan(std::span<const uint8_t> file)
{
    Scan s;
    s.text = std::string_view(reinterpret_cast<const char*>(file.data()), file.size());
    return s;
}
}  // namespace

long double readAscNumber(const uint8_t* text, size_t size)
{
    size_t i = 0;
    const bool negative = size > 0 && text[0] == '-';
    if (negative)
        ++i;
    long double value = 0;
    for (; i < size && isDigit(text[i]); ++i)
        value = value * 10 + (text[i] - '0');
    if (i < size && text[i] == '.') {
        ++i;
        long double place = 1;
        for (int k = 1; k <= fractionDigitsUsed && i < size && isDigit(text[i]); ++k, ++i) {
            place *= 10;  // exact: 10^7 needs 24 bits
            value += (text[i] - '0') / place;
        }
    }
    return negative ? -value : value;
}

bool countAsc(std::span<const uint8_t> file, std::string& why)
{
    return countingPass(startScan(file), scanAsc, why);
}

bool fillAsc(std::span<const uint8_t> file) { return fillingPass(startScan(file), scanAsc); }
