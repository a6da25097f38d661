// Starting the program from its command line: the window at the view asked
// for, or a picture rendered to a file without one.
#pragma once

#include "window/core/command_line.h"

// Reads the command line and does what it asks. Returns the exit code: 0
// when all went well (--help and --version included), 1 when the display
// cannot be opened or is lost, or the picture cannot be written, 2 for a
// mistake on the command line (after one line on standard error that names
// the option and says what is wrong).
int StartProgram(int argc, const char* const* argv);

// Puts what the command line asks of the first picture into place before
// the window (or the picture) is made: the view into the render job, the
// iteration limit and the colour mode for the client's creation, and the
// number of computing threads into the environment (KORVIDAX_THREADS), where
// the render engine reads it.
void ApplyStartOptions(const CommandLine& cl);
