// The WM_COMMAND case of the client window procedure: the four Options
// commands and their dialogs.
#pragma once

#include "platform/platform.h"
#include "view/view.h"

// Where a confirmed dialog's view goes: the window's one function that
// changes the view, called while the render thread is still held.
using PFNSETVIEW = void (*)(HWND hwnd, const View& view);

// The Options commands. The three editing dialogs work on a copy of the
// job's view and hand the confirmed one to pfnSetView (nothing changes on
// Cancel); a null pfnSetView drops it.
MRESULT ClientCommand(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, PFNSETVIEW pfnSetView = nullptr);
