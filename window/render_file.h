// A picture rendered from the command line, with no window.
#pragma once

#include "platform/platform.h"

// Computes the view the render job holds (its four bounds) as a picture of
// cx x cy pels with the iteration limit and the colour mode asked for (0:
// the most colours offered), with the render thread as the window has it,
// and writes it to pszFile as a PNG with the view's text chunks. On a
// terminal, standard error shows the progress while the picture takes
// longer than half a second. A name ending in .exr (any case) gets the raw
// data of window/render_raw.h instead. Returns the exit code: 0 when the
// file is written, 1 (after one line on standard error) when it cannot be.
int RenderToFile(PCSZ pszFile, LONG cx, LONG cy, ULONG ulIterations, SHORT sColors);
