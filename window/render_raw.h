// Raw data rendered from the command line (--render FILE.exr): each pel's
// count, smooth fraction and, with distance shading asked for, distance
// estimate, as the render engine computes them, in an OpenEXR file. No
// window, no bitmap and no colours.
#pragma once

#include <string>
#include <string_view>

#include "view/view.h"

// Whether the file name asks for raw data: it ends in ".exr", in any case.
bool IsRawFileName(std::string_view path);

struct RawRender {
    std::string error;  // "" when the file was written
    std::string note;   // something the user should know about a written file, or ""
};

// Computes view on a cx x cy image on the engine's threads (a view too
// deep for doubles through its deep frame) and writes path (formats/exr_file.h):
// N, the count; NF, mu - N, with the smooth value of render/smooth.h; DE,
// the distance estimate in plane units, when the view's colouring has
// distance shading on. The deep engine carries no derivative: a deep view
// has no DE (the note says so). Attributes: the view's text
// chunks as a saved picture has them, and Re, Im, Zoom, Scale (full
// precision), Fractal, Julia (the constant), DistanceUnit. On a terminal
// (progress true) standard error shows the progress while it takes longer
// than half a second.
RawRender RenderRawFile(const std::string& path, const View& view, int cx, int cy, bool progress);
