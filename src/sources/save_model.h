// Save As: the current mesh as the user modelled it, in the model's own
// coordinates (the frame loading and the operations since have composed, see
// mesh/model.h), in the format the file name's extension names: 3DS and ASC
// by our own writers, OBJ, binary STL, binary PLY and GLB by the scene
// library's exporter, OFF by our own (the library exports none). Faces keep
// their order and winding; texture coordinates, as the current mapping
// projects them, go where the format has room for them (OBJ, PLY, GLB, 3DS).
// The file is written through a temporary beside it and renamed over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"
#include "core/vector.h"

enum class SaveFormat : uint8_t { Format3ds, FormatAsc, FormatObj, FormatStl, FormatPly, FormatGlb, FormatOff };

struct SaveFormatInfo {
    SaveFormat format;
    const char* extension;  // lower case, without the dot
    const char* name;       // for messages: "Wavefront OBJ"
};

// Every format Save As writes, in the order the messages name them.
const std::vector<SaveFormatInfo>& saveFormats();

// The format path's extension (any case) names; false when it names none.
bool saveFormatOf(const std::string& path, SaveFormat& format);
const SaveFormatInfo& saveFormatInfo(SaveFormat format);

// ".3ds, .asc, .obj, .stl, .ply, .glb and .off"
std::string savedExtensionsText();

// Why path is refused for its name: "unknown extension .xyz" or "no
// extension", then the extensions we write. Empty when it names a format.
std::string saveNameRefusal(const std::string& path);

// The current mesh as it is saved: positions in the model's own coordinates
// (non-finite ones as 0), the faces whose corners all exist, per vertex a unit
// normal from the faces that use it and the texture coordinates of the
// current mapping (u, v with v upwards).
struct ModelMesh {
    std::vector<Vec3> positions;
    std::vector<Face> faces;
    std::vector<Vec3> normals;
    std::vector<float> texCoords;
};
ModelMesh currentModelMesh();

// The bytes of a model file; false with the reason in why. name is the
// object's name inside the file where the format names objects.
bool modelFileBytes(const ModelMesh& model, SaveFormat format, const std::string& name, std::vector<uint8_t>& bytes,
                    std::string& why);

// The current mesh into path in format, replacing what is there (through a
// symbolic link, the file it names). False with the reason in why (the
// system's own, "Permission denied", "No space left on device", "Is a
// directory"), path as it was.
bool saveModelFile(const std::string& path, SaveFormat format, std::string& why);
