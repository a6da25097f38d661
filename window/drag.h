// Drag to zoom (drag.cpp): a press, a movement with button 1 held and the
// release mark the zoom rectangle.
#pragma once

#include "platform/platform.h"

// WM_BUTTON1DOWN outside a selection: the press a drag may start from.
void DragPress(MPARAM mp1);
// WM_MOUSEMOVE, before the selection's own handling: starts the selection
// once the pointer has moved far enough from the press.
void DragMove(HWND hwnd, MPARAM mp1);
// WM_BUTTON1UP: ends a dragged selection with its zoom; always passed on.
MRESULT ClientButton1Up(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// A key cancelled the selection, or the window goes: no drag is held any more.
void DragCancel();
