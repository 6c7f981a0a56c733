// Save As (the key S, with or without Ctrl): the save chooser in the folder of
// the object's file (or the current folder) with the object's name and its
// format's extension proposed; a name without a format we write is refused
// with a message naming those we do; an existing file is replaced only after
// "Replace NAME?" is confirmed; a failure says why in a message box and leaves
// the file there as it was. A saved model takes the file's name and loses its
// modified mark, and the status line says what was written where.
#pragma once

#include <string>

// The name the chooser proposes for the current model: its name's stem and its
// format's extension, or ".obj" for a format we do not write (or none).
std::string proposedSaveName();

// The folder the chooser starts in: that of the model's file, else the
// current folder.
std::string proposedSaveFolder();

void saveModelAs();
