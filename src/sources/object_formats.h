// Which reader takes an object file: the first bytes decide where they tell a
// format apart, the name's extension where they do not. 3DS and ASC files go to
// our own readers; every other mesh format to the scene importer, named by the
// extension its importer knows. Also the extensions the object chooser lists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class ObjectFormat { Format3ds, FormatAsc, FormatScene, Unknown };

struct FormatChoice {
    ObjectFormat format = ObjectFormat::Unknown;
    // FormatScene: the extension the scene importer reads it by ("stl", "obj").
    std::string sceneExtension;
};

// How many first bytes the content tests look at; a shorter head is the whole file.
constexpr size_t formatHeadBytes = 4096;

// The format of a file of fileSize bytes whose first bytes are head (at least
// formatHeadBytes of them, or the whole file) and whose name is path.
FormatChoice chooseObjectFormat(std::span<const uint8_t> head, uint64_t fileSize, const std::string& path);

// The format the first bytes alone tell; Unknown when they tell none.
FormatChoice formatFromContent(std::span<const uint8_t> head, uint64_t fileSize);

// The extension of the last part of path, lower case, without the dot; "" when
// it has none.
std::string extensionOf(const std::string& path);

// A format's name for messages: "3DS", "ASC", "STL", "glTF", "COLLADA"...
std::string formatName(const FormatChoice& choice);

// Every extension the object readers open by name, lower case without the dot,
// sorted: 3ds, asc and the scene importer's, less the names other files use
// more often (xml, and raw for our RAW textures) and motion-only formats.
const std::vector<std::string>& meshFileExtensions();

// Whether the scene importer has a reader for this lower-case extension.
bool sceneExtensionKnown(const std::string& extension);
