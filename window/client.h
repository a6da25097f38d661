// The client window of the frame: its procedure and the window thread's
// anchor block.
#pragma once

#include "platform/platform.h"

// The window thread's anchor block, written once by main.
extern HAB hab;

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
