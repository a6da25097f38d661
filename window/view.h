// The view the client shows and its history (view.cpp), and the wheel and
// the keys that move it (navigate.cpp).
#pragma once

#include "platform/platform.h"
#include "view/view.h"
#include "window/core/view_history.h"

// The history of the one client window, and the view it started with.
extern VIEWHISTORY vhClient;
extern VIEW viewStartup;

// What changed the view: the specified actions (start-up, a zoom selection,
// the Options dialogs) and the added navigation (the wheel, the keys, a
// drag, the history, a resize, a location).
// kLive is a Julia constant that follows the pointer: its changes go into
// no history.
enum class ViewCause { kStart, kSelection, kDialog, kWheel, kKeys, kDrag, kHistory, kResize, kLocation, kLive };

// The view of the render job now (read inside the critical section).
View CurrentView();
// Creation: the start-up view is the job's view now; the history is empty.
void StartViewHistory(HWND hwnd);

// The one way the view changes. Records the view left in the history (not
// for the history's own moves, nor when the view stays the same), writes
// the view and everything derived from it for the image size into the
// job, and requests a new pass, all in one hold of the critical section.
// A move beyond the reachable views (view/view.h) is not made: it returns
// FALSE and shows a note in the status line.
BOOL SetView(HWND hwnd, const View& view, ViewCause cause);
// The image follows the client: a new image size keeps the view's centre
// and scale and starts a new pass (through SetView). Sizes without area
// are ignored.
void SetImageSize(HWND hwnd, LONG cx, LONG cy);
// What the last change was caused by (for the completion notice).
extern ViewCause causeLastChange;

// Enables Back, Forward and Default View as far as they can act.
void UpdateViewMenu(HWND hwnd);
// The View commands: Back, Forward, Default View, Full Screen, Julia Set,
// Boundary Detail.
MRESULT ViewCommand(HWND hwnd, USHORT idCommand);

// The mouse wheel: one notch away from the user zooms in by two about the
// point under the pointer, one towards the user zooms out; notches in
// quick succession are gathered and shown as one change when the wheel
// rests. Ignored during a selection.
MRESULT ClientWheel(HWND hwnd, MPARAM mp1, MPARAM mp2);
// View -> Julia Set (J): the Julia set of the point under the pointer (or
// of the view's centre when the pointer is outside), and back to the
// Mandelbrot view it came from.
void ToggleJulia(HWND hwnd);
// View -> Boundary Detail (B): distance shading on or off in the view's
// colouring, as one change of view (the history, one pass). Only a palette
// has it: for the colour modes alone the command is greyed and does nothing.
void ToggleDistance(HWND hwnd);
// In Julia mode, Shift + moving the pointer: the constant follows the point
// of the Mandelbrot view under the pointer.
void FollowJuliaConstant(HWND hwnd, LONG x, LONG y);
// The pointer's last place over the image (or -1, -1).
extern POINTL ptlPointer;

// WM_TIMER: the wheel has rested, or the size has settled.
MRESULT ClientTimer(HWND hwnd, MPARAM mp1);
// Shows the notches gathered so far at once (before any other change).
void FlushWheel(HWND hwnd);
// A key outside a selection: + and - zoom about the centre of the visible
// part, the arrow keys pan by a quarter of it. Returns 0.
MRESULT ClientKey(HWND hwnd, MPARAM mp1, MPARAM mp2);
