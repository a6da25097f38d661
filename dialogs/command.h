// The WM_COMMAND case of the client window procedure: the four Options
// commands and their dialogs.
#pragma once

#include "platform/platform.h"

MRESULT ClientCommand(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
