// The first view, as the command line asks for it: four bounds of any
// precision fitted to the image (--view), a centre and a zoom (--center,
// --zoom), or a location text (--location); without any of them, the
// default bounds. The image size is known only once the window (or the
// picture) is made, so the request is kept and turned into a view then.
#pragma once

#include <string>

#include "view/view.h"

struct StartRequest {
    enum class Kind { kBounds, kRegion, kCentre, kLocation };
    Kind kind = Kind::kBounds;
    DoubleBounds bounds = {-2.25, 1.75, -1.5, 1.5};  // kBounds
    Region region;                                     // kRegion
    BigFloat re{64}, im{64}, zoom{64};                 // kCentre
    std::string location;                              // kLocation: the text
    // --julia RE IM: the Julia set of that constant (its default bounds
    // -2 2 -1.5 1.5 where no view is asked for).
    bool julia = false;
    double juliaRe = 0, juliaIm = 0;
};

// The view the request gives on a cx x cy image, with base's limit, colours
// and fractal (a location may set its own). False with *pmessage when it
// gives none (a region without area, a location that is not one).
bool StartViewOf(const StartRequest& request, int cx, int cy, const View& base, View* pview,
                 std::string* pmessage);
