// Stand-ins for the window, panel and chooser routines that the reader units
// name but never call on a fuzz input (the chooser and the panel redraw).
#include <string>

#include "panel/panel_draw.h"
#include "platform/platform.h"
#include "sources/file_dialogs.h"

namespace platform {
void pumpEvents() {}
void messageBox(const char*, bool) {}
void fileWritten(const std::string&) {}
}  // namespace platform

void drawPanel() {}

bool runFileChooser(ChooserKind, std::string&) { return false; }
