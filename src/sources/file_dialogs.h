// The object-file and texture-file choosers and the start-up object file, kept
// in memory for the "file" state of "cur object".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ObjectFormat { Format3ds, FormatAsc };

struct ObjectFile {
    std::string path;
    std::vector<uint8_t> data;
    ObjectFormat format = ObjectFormat::Format3ds;
};

extern ObjectFile objectFile;

enum class ChooseResult { Chosen, Cancelled, Unreadable };

// Start-up: lets the user choose the object file (or takes givenPath when it is
// not empty) and reads it into objectFile.
ChooseResult chooseObjectFile(const std::string& givenPath);

// Loads the mesh from objectFile (count, allocate, fill); false when refused.
bool loadObjectFile();
