// Opening an object file while the program runs. The old file's bytes are set
// aside, not copied, while the new one is read and counted: the counting pass
// checks everything the filling pass reads and leaves the mesh alone when it
// refuses, so a refused file never leaves a half-replaced mesh behind.
#include "shell/open_object.h"

#include <cstdio>
#include <utility>

#include "mesh/normals.h"
#include "panel/buttons.h"
#include "panel/panel_draw.h"
#include "platform/platform.h"
#include "sources/file_dialogs.h"

namespace {
constexpr const char* objectRefusedMessage = "Not an 3d object file or read error.";
constexpr int fileState = 0;  // "file" of "cur object"
}  // namespace

bool openObjectFile(const std::string& path)
{
    ObjectFile previous = std::move(objectFile);
    objectFile = ObjectFile{};
    std::string why;
    if (!readObjectFile(path, why)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
        objectFile = std::move(previous);
        return false;
    }
    if (!loadObjectFile()) {
        objectFile = std::move(previous);
        return false;
    }
    refreshDerived();
    return true;
}

void openObjectAndReport(const std::string& path)
{
    if (!openObjectFile(path)) {
        platform::messageBox(objectRefusedMessage, false);
        return;
    }
    buttonTable[btnCurrentObject].state = fileState;
    drawPanel();
}

void openObjectFromChooser()
{
    std::string path;
    if (runFileChooser(ChooserKind::ObjectFile, path))
        openObjectAndReport(path);
}
