// Another object at run time: the key O opens the object-file chooser, and a
// file dropped onto the window is opened the same way. A file that loads
// replaces the start-up file as the object of the "file" state of "cur object",
// which then shows "file"; a refused file changes nothing but shows its message.
#pragma once

#include <string>

#include "sources/file_dialogs.h"

// Reads and loads path as the new object file. False, with the reason in why
// and the mesh, the kept object file and every button as they were, when the
// file is refused. On success the object file it replaced goes to replaced
// when that is given.
bool openObjectFile(const std::string& path, std::string& why, ObjectFile* replaced = nullptr);

// openObjectFile as one undo step, then the panel on success or, on refusal, "Not an 3d object
// file or read error." with the file's name and the reason below it.
void openObjectAndReport(const std::string& path);

// Key O: the chooser, then openObjectAndReport; a cancel changes nothing.
void openObjectFromChooser();
