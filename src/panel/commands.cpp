// Owns the command settings and dispatches the pending command.
#include "panel/commands.h"

#include "panel/buttons.h"

CommandSettings commandSettings;

void dispatchCommand()
{
    pendingCommand = 0;
}
