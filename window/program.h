// The body of the program's entry function, kept in the window library so
// that tests can run the whole start-up, loop and shut-down in-process.
#pragma once

// Joins the window system, registers the client class, creates the frame
// window, runs the message loop until the window is closed and tears
// everything down again. Returns the exit code: 0 on every path once the
// window system is joined (a refused window included); 1 after one line on
// standard error when the display cannot be opened. A display lost while
// the loop runs ends the process with exit code 1 (the platform's doing).
int ProgramMain();
