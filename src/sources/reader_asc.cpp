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
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    std::string why;
};

bool fail(Scan& s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    s.why = formatReason(format, args);
    va_end(args);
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

bool readCounts(Scan& s, size_t& cursor)
{
    size_t p = findWord(s, "Vertices", 0);
    DigitRun run;
    if (p == notFound)
        return fail(s, "no \"Vertices\"");
    if (!scanDigits(s, p + 8, run))
        return fail(s, "no vertex count");
    s.vertexCount = run.value;
    p = findWord(s, "Face", run.last + 1);
    if (p == notFound)
        return fail(s, "no \"Face\" after the vertex count");
    if (!scanDigits(s, p + 4, run))
        return fail(s, "no face count");
    s.faceCount = run.value;
    cursor = run.last;
    if (const std::string tooMany = countRefusal(s.vertexCount, s.faceCount); !tooMany.empty())
        return fail(s, "%s", tooMany.c_str());
    if (s.faceCount == 0)
        return fail(s, "no faces");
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
    for (uint32_t i = 0; i < s.vertexCount; ++i) {
        p = findWord(s, "Vert", p + 1);
        if (p == notFound)
            return fail(s, "vertex %u of %u missing", i, s.vertexCount);
        float xyz[3];
        for (int axis = 0; axis < 3; ++axis) {
            p = findWord(s, std::string_view(&letters[axis], 1), p + 1);
            const size_t q = p == notFound ? notFound : findNumberStart(s, p + 1);
            if (q == notFound)
                return fail(s, "vertex %u: no %c coordinate", i, letters[axis]);
            const long double v = readAscNumber(reinterpret_cast<const uint8_t*>(s.text.data()) + q,
                                                s.text.size() - q);
            if (!(v < floatLimit && v > -floatLimit))
                return fail(s, "vertex %u: %c coordinate out of range", i, letters[axis]);
            xyz[axis] = float(v);
            p = q;
        }
        if (s.vertices && i < s.vertexRoom)
            s.vertices[i] = Vec3{xyz[0], xyz[1], xyz[2]};
    }
    cursor = p;
    return true;
}

// Face lines: "Face", its own number, then the next three digit runs. The first
// index is looked for from two bytes after the face number's last digit, each
// further one from three bytes after the previous index's last digit.
bool readFaces(Scan& s, size_t cursor)
{
    size_t p = findWord(s, "Face", cursor + 1);  // the "Face list:" line
    if (p == notFound)
        return fail(s, "no face list");
    for (uint32_t i = 0; i < s.faceCount; ++i) {
        p = findWord(s, "Face", p + 1);
        DigitRun run;
        if (p == notFound || !scanDigits(s, p + 4, run))
            return fail(s, "face %u of %u missing", i, s.faceCount);
        uint32_t corners[3];
        for (int k = 0; k < 3; ++k) {
            if (!scanDigits(s, run.last + (k == 0 ? 2 : 3), run))
                return fail(s, "face %u: corner %d missing", i, k + 1);
            if (run.value >= s.vertexCount)
                return fail(s, "face %u uses vertex %u of %u", i, run.value, s.vertexCount);
            corners[k] = run.value;
        }
        p = run.last;
        if (s.faces && i < s.faceRoom)
            s.faces[i] = Face{corners[0], corners[1], corners[2]};
    }
    return true;
}

bool scanAsc(Scan& s)
{
    size_t cursor = 0;
    return readCounts(s, cursor) && readVertices(s, cursor) && readFaces(s, cursor);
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
