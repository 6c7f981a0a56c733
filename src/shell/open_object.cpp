// Opening an object file while the program runs. The old file's bytes are set
// aside, not copied, while the new one is read and counted: the counting pass
// checks everything the filling pass reads and leaves the mesh alone when it
// refuses, so a refused file never leaves a half-replaced mesh behind.
#include "shell/open_object.h"

#include <utility>

#include "mesh/normals.h"
#include "panel/buttons.h"
#include "panel/panel_draw.h"
#include "platform/platform.h"
#include "sources/file_dialogs.h"

namespace {
constexpr int fileState = 0;  // "file" of "cur object"
}  // namespace

bool openObjectFile(const std::string& path, std::string& why)
{
    ObjectFile previous = std::move(objectFile);
    objectFile = ObjectFile{};
    if (!readObjectFile(path, why) || !loadObjectFile(why)) {
        objectFile = std::move(previous);
        return false;
    }
    refreshDerived();
    return true;
}

void openObjectAndReport(const std::string& path)
{
    std::string why;
    if (!openObjectFile(path, why)) {
        platform::messageBox(objectRefusalText(path, why).c_str(), false);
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
