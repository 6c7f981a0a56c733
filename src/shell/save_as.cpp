// The Save As dialogue: chooser, checks, the replace question, the write and
// its report. Owns nothing between saves.
#include "shell/save_as.h"

#include <filesystem>
#include <system_error>

#include "core/status.h"
#include "mesh/model.h"
#include "platform/platform.h"
#include "sources/file_dialogs.h"
#include "sources/save_model.h"

namespace fs = std::filesystem;

namespace {
// Runs the Save As dialogue from proposed folder and name to the written file. A bad name, a
// folder of that name or a declined replacement returns to the chooser; a cancel, a failed write
// or a finished save ends it. Only a finished save updates the model's record and posts the status
// line.
constexpr const char* defaultExtension = ".obj";

std::string folderOf(const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    std::error_code error;
    // A bare file name has no parent, so "." stands for the current folder: with /home/u current,
    // "a.obj" gives "/home/u/.", normalised to "/home/u/" and then stripped to "/home/u".
    const fs::path absolute = fs::absolute(parent.empty() ? fs::path(".") : parent, error);
    std::string folder = (error ? parent : absolute).lexically_normal().string();
    // The size test keeps the root folder "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
}  // namespace

std::string proposedSaveName()
{
    const fs::path name(currentModel.name.empty() ? std::string("object") : currentModel.name);
    SaveFormat format;
    if (saveFormatOf(name.string(), format))
        return name.string();
    // Just the last extension is dropped, so "a.b.xyz" becomes "a.b.obj" if .xyz cannot be saved.
    const std::string stem = name.has_extension() ? name.stem().string() : name.string();
    return (stem.empty() ? std::string("object") : stem) + defaultExtension;
}

std::string proposedSaveFolder()
{
    if (!currentModel.path.empty())
        return folderOf(currentModel.path);
    std::error_code error;
    const fs::path here = fs::current_path(error);
    return error ? std::string(".") : here.string();
}

void saveModelAs()
{
    std::string folder = proposedSaveFolder(), name = proposedSaveName(), path;
    // Each refusal or "keep" goes back to the chooser, as it was left.
    while (runSaveChooser(folder, name, path)) {
        const std::string fileName = fs::path(path).filename().string();
        const std::string where = folderOf(path);
        if (const std::string refusal = saveNameRefusal(path); !refusal.empty()) {
            platform::messageBox(("Cannot save " + fileName + ": " + refusal).c_str(), false);
            continue;
        }
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        // Checked before the replace question, so nobody is asked to replace a folder.
        if (fs::is_directory(status)) {
            platform::messageBox(("Cannot save " + fileName + " in " + where + ":\na folder has that name").c_str(),
                                 false);
            continue;
        }
        if (fs::exists(status) && !askToReplace(fileName))
            continue;
        SaveFormat format;
        // The result needs no test because saveNameRefusal has already turned away names without a
        // writable format.
        saveFormatOf(path, format);
        std::string why;
        if (!saveModelFile(path, format, why)) {
            platform::messageBox(("Cannot save " + fileName + " in " + where + ":\n" + why).c_str(), false);
            return;
        }
        markModelSaved(fileName, path);
        postStatus("Saved " + fileName + " in " + where);
        return;
    }
}
