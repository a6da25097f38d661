// KORVIDAX: an interactive viewer of the Mandelbrot set. No arguments, no
// environment, no files; the exit code is always 0.
#include "window/program.h"

int main() { return ProgramMain(); }
