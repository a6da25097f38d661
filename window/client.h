// The client window of the frame: its procedure and the window thread's
// anchor block.
#pragma once

#include <string>

#include "platform/platform.h"
#include "window/core/start_view.h"

// The window thread's anchor block, written once by main.
extern HAB hab;

// The iteration limit and the colour mode the client starts with: 500 and
// 0 (the display's own choice) unless the command line asks for others.
// Read at creation; a mode the display does not offer gives the most
// colours it offers below that.
extern ULONG ulStartIterations;
extern SHORT sStartColors;
// The first view the command line asks for (the job's bounds by default).
extern StartRequest startRequest;
// The limit was given on the command line: it holds over a location's.
extern BOOL fStartIterationsGiven;
// The colouring the command line asks for (a palette's text form), or "".
extern std::string startColouring;
// --supersample: 0 when not given, else 1 (off) to 4: the first view's
// antialiasing, and the N that View -> Antialias turns on (3 when not 2 to 4).
extern int startSupersample;

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
