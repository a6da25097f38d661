// KORVIDAX: an interactive viewer of the Mandelbrot set. Without options it
// opens its window at the default view; options start it at another view,
// limit or colour count, or render a picture to a PNG file with no window
// (korvidax --help lists them). The exit code is 0 when all went well, 1
// when the display cannot be opened or is lost or the picture cannot be
// written, and 2 for a mistake on the command line.
#include "window/start.h"

int main(int argc, char** argv) { return StartProgram(argc, argv); }
