// Content tests for the formats whose first bytes say what they are, then the
// extension. Each test looks at the head only (and the file size, for binary
// STL), so the chooser can run them on a file's first bytes. Owns no state but
// the importer's extension list, read once.
#include "sources/object_formats.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "sources/reader_scene.h"

namespace {
constexpr uint64_t stlHeaderBytes = 84;  // 80-byte header and a 32-bit face count
// Twelve 32-bit floats (the normal and three corners) and a 16-bit attribute: 48 + 2 bytes, with
// no padding.
constexpr uint64_t stlFaceBytes = 50;

// Formats the importer knows but that hold no mesh, or names other files use.
constexpr const char* extensionsLeftOut[] = {"xml", "raw", "bvh", "csm", "md5anim", "md5camera", "mot"};

// The view borrows the bytes, so it must not outlive the buffer behind them.
std::string_view textOf(std::span<const uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Only A to Z change; the bytes of a UTF-8 character pass through untouched, whatever the locale.
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// substr cuts at the end of a shorter text, which then compares unequal, so no length check is
// needed.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerCase(text[i]) != lowerCase(prefix[i]))
            return false;
    return true;
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The text after a UTF-8 byte-order mark and leading white space.
std::string_view trimmedStart(std::string_view text)
{
    if (startsWith(text, "\xEF\xBB\xBF"))
        text.remove_prefix(3);
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.substr(i);
}

// Assembled byte by byte as little-endian, so host byte order and alignment do not matter. The
// caller must make sure that at + 3 lies inside b.
uint32_t get32(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Binary STL: the face count in the header accounts for the whole file.
bool binaryStl(std::span<const uint8_t> head, uint64_t fileSize)
{
    if (head.size() < stlHeaderBytes || fileSize < stlHeaderBytes)
        return false;
    // The product is taken in 64 bits, so no 32-bit count can overflow it. Twelve faces need 84 +
    // 50 * 12 = 684 bytes; one byte more or less and the file is not taken for binary STL.
    return stlHeaderBytes + stlFaceBytes * uint64_t(get32(head, 80)) == fileSize;
}

// OFF and its variants (COFF, NOFF, STOFF, 4OFF...): the first word, after any
// comment lines, ends in OFF.
bool offHeader(std::string_view text)
{
    // A comment that runs to the end of the head leaves the text empty, so the word below is empty
    // too and is refused.
    while (!text.empty() && text[0] == '#') {
        const size_t end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view() : trimmedStart(text.substr(end + 1));
    }
    size_t n = 0;
    while (n < text.size() && !isSpace(text[n]))
        ++n;
    const std::string_view word = text.substr(0, n);
    // The lower bound comes first because size() - 3 would wrap round for a shorter word.
    if (word.size() < 3 || word.size() > 8 || word.substr(word.size() - 3) != "OFF")
        return false;
    return std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// A Wavefront OBJ line: "v " with a number, "f " with an index, or "mtllib".
bool objLines(std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        // A last line without a newline ends at the text's end; at then becomes size + 1 and the
        // loop stops.
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        while (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
            line.remove_prefix(1);
        // The space belongs to the prefix, so "vn 0 0 1" does not count as a vertex line.
        if ((startsWith(line, "v ") || startsWith(line, "f ")) && line.size() > 2) {
            // Trimming also removes a carriage return, so "v " before a CRLF line end leaves
            // nothing and is passed over.
            const std::string_view rest = trimmedStart(line.substr(2));
            if (!rest.empty() && (std::strchr("-+.0123456789", rest[0]) != nullptr))
                return true;
        }
        if (startsWith(line, "mtllib "))
            return true;
        at = end + 1;
    }
    return false;
}

FormatChoice scene(const char* extension) { return {ObjectFormat::FormatScene, extension}; }

const std::vector<std::string>& importerExtensions()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<std::string> extensions = [] {
        const std::string list = sceneLibraryExtensionList();
        std::vector<std::string> found;
        size_t at = 0;
        while (at < list.size()) {
            // Splits at semicolons: "*.OBJ;*.stl" gives "obj" and "stl". Empty items are dropped
            // further down.
            const size_t end = std::min(list.find(';', at), list.size());
            std::string item = list.substr(at, end - at);
            if (item.rfind("*.", 0) == 0)
                item.erase(0, 2);
            std::transform(item.begin(), item.end(), item.begin(), lowerCase);
            if (!item.empty())
                found.push_back(item);
            at = end + 1;
        }
        // sceneExtensionKnown searches this list by halving, which needs it sorted.
        std::sort(found.begin(), found.end());
        return found;
    }();
    return extensions;
}
}  // namespace

std::string extensionOf(const std::string& path)
{
    // Cutting the folders off first keeps a dot in a folder name from counting: "v1.2/model" has
    // no extension.
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot marks a hidden name and a trailing one has nothing after it, so ".obj" and
    // "model." both give "". "a.b.OBJ" gives "obj".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), lowerCase);
    return extension;
}

FormatChoice formatFromContent(std::span<const uint8_t> head, uint64_t fileSize)
{
    const std::string_view raw = textOf(head);
    if (head.size() >= 2 && head[0] == 0x4D && head[1] == 0x4D)
        return {ObjectFormat::Format3ds, {}};
    if (startsWith(raw, "glTF"))
        return scene("glb");
    // Before the text tests: a binary STL's free header may well say "solid".
    if (binaryStl(head, fileSize))
        return scene("stl");
    // The line end is part of the test, so a text that merely begins with a word like "plywood"
    // does not match.
    if (startsWith(raw, "ply\n") || startsWith(raw, "ply\r"))
        return scene("ply");
    if (startsWith(raw, "Kaydara FBX Binary") || startsWith(raw, "; FBX "))
        return scene("fbx");
    if (startsWith(raw, "BLENDER"))
        return scene("blend");
    // 3D Studio's own ASCII lines, as its exporter and our writer write them.
    if (contains(raw, "Tri-mesh, Vertices:") || contains(raw, "Named object:") || contains(raw, "Named Object:") ||
        startsWith(raw, "Ambient light color:"))
        return {ObjectFormat::FormatAsc, {}};
    // The tests from here on allow a byte-order mark and leading white space; those above need
    // their signature at the very first byte.
    const std::string_view text = trimmedStart(raw);
    // Other XML matches nothing here and is left to the extension.
    if (startsWith(text, "<?xml") && contains(text, "<COLLADA"))
        return scene("dae");
    if (startsWith(text, "{") && contains(text, "\"asset\""))
        return scene("gltf");
    if (offHeader(text))
        return scene("off");
    // The second word is required because ordinary text may also begin with "solid".
    if (startsWithIgnoringCase(text, "solid") && (contains(text, "facet") || contains(text, "endsolid")))
        return scene("stl");
    // Last because it is the loosest test: one line such as "v 1" anywhere in the head is enough.
    if (objLines(text))
        return scene("obj");
    return {};
}

FormatChoice chooseObjectFormat(std::span<const uint8_t> head, uint64_t fileSize, const std::string& path)
{
    // Content outranks the name: a file called model.obj that begins with the 3DS signature goes
    // to the 3DS reader.
    const FormatChoice byContent = formatFromContent(head, fileSize);
    if (byContent.format != ObjectFormat::Unknown)
        return byContent;
    const std::string extension = extensionOf(path);
    if (extension == "3ds")
        return {ObjectFormat::Format3ds, {}};
    if (extension == "asc")
        return {ObjectFormat::FormatAsc, {}};
    // This asks the importer's full list, so an extension left out of the chooser's list still
    // opens here if the importer knows it.
    if (!extension.empty() && sceneExtensionKnown(extension))
        return {ObjectFormat::FormatScene, extension};
    return {};
}

std::string formatName(const FormatChoice& choice)
{
    switch (choice.format) {
    case ObjectFormat::Format3ds: return "3DS";
    case ObjectFormat::FormatAsc: return "ASC";
    case ObjectFormat::Unknown: return "unknown";
    case ObjectFormat::FormatScene: break;
    }
    // Only FormatScene gets this far; an extension without a special name below is shown in
    // capitals, "stl" as "STL".
    const std::string& e = choice.sceneExtension;
    if (e == "gltf" || e == "glb")
        return "glTF";
    if (e == "dae" || e == "zae")
        return "COLLADA";
    if (e == "blend")
        return "Blender";
    std::string upper = e;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    });
    return upper;
}

bool sceneExtensionKnown(const std::string& extension)
{
    const std::vector<std::string>& known = importerExtensions();
    return std::binary_search(known.begin(), known.end(), extension);
}

const std::vector<std::string>& meshFileExtensions()
{
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> list = {"3ds", "asc"};
        for (const std::string& e : importerExtensions()) {
            const bool leftOut = std::any_of(std::begin(extensionsLeftOut), std::end(extensionsLeftOut),
                                             [&](const char* x) { return e == x; });
            // extensionOf returns only what follows the last dot, so an entry with a dot inside
            // could never match a file name.
            if (!leftOut && e.find('.') == std::string::npos)
                list.push_back(e);
        }
        std::sort(list.begin(), list.end());
        // unique removes only neighbouring duplicates, hence the sort before it. An importer that
        // lists 3ds itself would otherwise make it appear twice.
        list.erase(std::unique(list.begin(), list.end()), list.end());
        return list;
    }();
    return extensions;
}
