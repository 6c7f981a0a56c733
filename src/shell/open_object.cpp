// Opening an object file while the program runs. The old file's bytes are set
// aside, not copied, while the new one is read and counted: the counting pass
// checks everything the filling pass reads and leaves the mesh alone when it
// refuses, so a refused file never leaves a half-replaced mesh behind.
#include "shell/open_object.h"

#include <filesystem>
#include <utility>

#include "mesh/normals.h"
#include "panel/buttons.h"
#include "panel/panel_draw.h"
#include "panel/undo.h"
#include "platform/platform.h"
#include "sources/file_dialogs.h"

namespace {
constexpr int fileState = 0;  // "file" of "cur object"
}  // namespace

bool openObjectFile(const std::string& path, std::string& why, ObjectFile* replaced)
{
    ObjectFile previous = std::move(objectFile);
    objectFile = ObjectFile{};
    if (!readObjectFile(path, why) || !loadObjectFile(why)) {
        objectFile = std::move(previous);
        return false;
    }
    refreshDerived();
    if (replaced)
        *replaced = std::move(previous);
    return true;
}

void openObjectAndReport(const std::string& path)
{
    std::string why;
    beginMeshChange("open " + std::filesystem::path(path).filename().string());
    ObjectFile replaced;
    const bool opened = openObjectFile(path, why, &replaced);
    if (opened) {
        keepReplacedObjectFile(std::move(replaced));
        buttonTable[btnCurrentObject].state = fileState;
    }
    endMeshChange();
    if (!opened) {
        platform::messageBox(objectRefusalText(path, why).c_str(), false);
        return;
    }
    drawPanel();
}

void openObjectFromChooser()
{
    std::string path;
    if (runFileChooser(ChooserKind::ObjectFile, path))
        openObjectAndReport(path);
}
