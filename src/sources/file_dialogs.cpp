// Placeholder chooser: takes the given path or the scripted answer and reads the
// whole file. Loading builds no mesh yet.
#include "sources/file_dialogs.h"

#include <fstream>
#include <iterator>

#include "mesh/mesh_store.h"
#include "platform/platform.h"

ObjectFile objectFile;

ChooseResult chooseObjectFile(const std::string& givenPath)
{
    std::string path = givenPath;
    if (path.empty() && !platform::takeScriptedDialogAnswer(path))
        return ChooseResult::Cancelled;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ChooseResult::Unreadable;
    objectFile.path = path;
    objectFile.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return ChooseResult::Chosen;
}

bool loadObjectFile()
{
    mesh.vertexCount = 0;
    mesh.faceCount = 0;
    allocateStore();
    return true;
}
