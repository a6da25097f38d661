#include "window/core/start_view.h"

#include "view/location.h"

bool StartViewOf(const StartRequest& request, int cx, int cy, const View& base, View* pview,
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
        if (TooWide(*pview, cx, cy) || TooDeep(*pview)) {
            *pmessage = "the view is beyond the views this program reaches";
            return false;
        }
        return true;
    case StartRequest::Kind::kCentre: {
        View v = base;
        const long prec0 = 64;
        v.scale = ScaleOfZoom(request.zoom, cy, prec0);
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
