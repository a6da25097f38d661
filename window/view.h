// The view the client shows and its history (view.cpp), and the wheel and
// the keys that move it (navigate.cpp).
#pragma once

#include "platform/platform.h"
#include "window/core/view_history.h"

// The history of the one client window, and the view it started with.
extern VIEWHISTORY vhClient;
extern VIEW viewStartup;

// The view of the render job now (read inside the critical section).
VIEW CurrentView();
// Creation: the start-up view is the job's view now; the history is empty.
void StartViewHistory(HWND hwnd);
// A handler that may have changed the view has run: if the view is not
// viewBefore any more, viewBefore goes into the history.
void NoteViewChange(HWND hwnd, const VIEW& viewBefore);
// Shows view: writes it into the job and requests a new pass exactly as a
// confirmed dialog does (flag, semaphore, repaint, all inside the critical
// section).
void ShowView(HWND hwnd, const VIEW& view);
// Goes to view as a change of its own: the view left goes into the
// history. Nothing happens when view is the view shown.
void ChangeView(HWND hwnd, const VIEW& view);
// Enables Back, Forward and Default View as far as they can act.
void UpdateViewMenu(HWND hwnd);
// The View commands: Back, Forward, Default View.
MRESULT ViewCommand(HWND hwnd, USHORT idCommand);

// The mouse wheel: one notch away from the user zooms in by two about the
// point under the pointer, one towards the user zooms out; notches in
// quick succession are gathered and shown as one change when the wheel
// rests. Ignored during a selection.
MRESULT ClientWheel(HWND hwnd, MPARAM mp1, MPARAM mp2);
// WM_TIMER: the wheel has rested.
MRESULT ClientTimer(HWND hwnd, MPARAM mp1);
// Shows the notches gathered so far at once (before any other change).
void FlushWheel(HWND hwnd);
// A key outside a selection: + and - zoom about the centre of the visible
// part, the arrow keys pan by a quarter of it. Returns 0.
MRESULT ClientKey(HWND hwnd, MPARAM mp1, MPARAM mp2);
