/*
 * Turns a start request into a view once the image size is known. StartViewOf puts the Julia
 * constant into a copy of the base view and passes that on to ViewOfRequest, which fits bounds or
 * a region, builds the view from centre and zoom, or has a location text parsed. A request that
 * gives no view ends in false.
 */
#include "window/core/start_view.h"

#include "view/location.h"

namespace {

bool ViewOfRequest(const StartRequest& request, int cx, int cy, const View& base, View* pview,
                   std::string* pmessage);

}  // namespace

bool StartViewOf(const StartRequest& request, int cx, int cy, const View& base, View* pview,
                 std::string* pmessage) {
    StartRequest r = request;
    View b = base;
    if (request.julia) {
        b.fractal = Fractal::kJulia;
        b.juliaRe = request.juliaRe;
        b.juliaIm = request.juliaIm;
        // Exact comparison with the default bounds of StartRequest: a Julia set asked for without
        // a view gets -2 to 2 instead. The same four numbers given as kBounds are replaced too.
        if (r.kind == StartRequest::Kind::kBounds && r.bounds.xLeft == -2.25 && r.bounds.xRight == 1.75 &&
            r.bounds.yBottom == -1.5 && r.bounds.yTop == 1.5)
            r.bounds = {-2.0, 2.0, -1.5, 1.5};
    }
    if (!ViewOfRequest(r, cx, cy, b, pview, pmessage)) return false;
    // Set once more because a location text may have chosen its own fractal; the requested
    // constant wins.
    if (request.julia) {
        pview->fractal = Fractal::kJulia;
        pview->juliaRe = request.juliaRe;
        pview->juliaIm = request.juliaIm;
    }
    return true;
}

namespace {

bool ViewOfRequest(const StartRequest& request, int cx, int cy, const View& base, View* pview,
                   std::string* pmessage) {
    switch (request.kind) {
    case StartRequest::Kind::kBounds:
        if (FitDoubleBounds(request.bounds, cx, cy, base, pview)) return true;
        *pmessage = "the view has no width or no height";
        return false;
    case StartRequest::Kind::kRegion:
        if (!FitRegion(request.region, cx, cy, base, pview)) {
            *pmessage = "the view has no width or no height";
            return false;
        }
        // *pview is already filled when this test fails, so the caller must check the result
        // before using it.
        if (TooWide(*pview, cx, cy) || TooDeep(*pview)) {
            *pmessage = "the view is beyond the views this program reaches";
            return false;
        }
        return true;
    case StartRequest::Kind::kCentre: {
        View v = base;
        const long prec0 = 64;
        v.scale = ScaleOfZoom(request.zoom, cy, prec0);
        // The precision depends on the scale and the scale is computed at a precision, so a first
        // scale at 64 serves to find prec and is then computed again.
        const long prec = ViewPrecision(request.re, request.im, v.scale);
        v.scale = ScaleOfZoom(request.zoom, cy, prec);
        v.re = request.re.WithPrecision(prec);
        v.im = request.im.WithPrecision(prec);
        v.flipX = v.flipY = false;
        if (TooDeep(v) || TooWide(v, cx, cy)) {
            *pmessage = "the zoom is beyond the views this program reaches";
            return false;
        }
        *pview = Normalised(v);
        return true;
    }
    case StartRequest::Kind::kLocation:
        return ParseLocation(request.location, cy, base, pview, pmessage);
    }
    return false;
}

}  // namespace
