#include "view/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bits below the scale that a view keeps: enough that a view made from
// double bounds whose width is up to 2^40 times their magnitude rounds back
// to exactly those doubles, and that pel positions far off the centre stay
// exact.
constexpr std::int64_t kPrecisionMargin = 96;

// Bits beyond the view's own precision for the edges of its region, so
// that rounding them to doubles is exact for a view that came from doubles.
constexpr long kRegionExtraBits = 64;

BigFloat StepX(const View& v) {
    BigFloat s = v.scale;
    if (v.flipX) mpfr_neg(s.get(), s.get(), MPFR_RNDN);
    return s;
}

BigFloat StepY(const View& v) {
    BigFloat s = v.scale;
    if (v.flipY) mpfr_neg(s.get(), s.get(), MPFR_RNDN);
    return s;
}

// centre + (position - size/2) * step, at prec bits.
BigFloat Along(const BigFloat& centre, const BigFloat& step, int size, double position, long prec) {
    // position - size/2 is exact in double for every image up to 2^31 pels
    // and positions given to a 1/2^20 of a pel.
    const double offset = position - double(size) / 2;
    BigFloat d = MulD(step, offset, prec);
    return Add(centre, d, prec);
}

}  // namespace

bool SameView(const View& a, const View& b) {
    return Identical(a.re, b.re) && Identical(a.im, b.im) && Identical(a.scale, b.scale) &&
           a.flipX == b.flipX && a.flipY == b.flipY && a.iterations == b.iterations &&
           a.colors == b.colors && a.fractal == b.fractal &&
           std::memcmp(&a.juliaRe, &b.juliaRe, sizeof(double)) == 0 &&
           std::memcmp(&a.juliaIm, &b.juliaIm, sizeof(double)) == 0 && a.colouring == b.colouring &&
           a.antialias == b.antialias;
}

long ViewPrecision(const BigFloat& re, const BigFloat& im, const BigFloat& scale) {
    std::int64_t top = 1;
    if (!re.IsZero()) top = std::max(top, re.Exponent());
    if (!im.IsZero()) top = std::max(top, im.Exponent());
    const std::int64_t bits = top - scale.Exponent() + kPrecisionMargin;
    return long(std::max<std::int64_t>(64, bits));
}

View Normalised(View view) {
    const long prec = ViewPrecision(view.re, view.im, view.scale);
    view.re = view.re.WithPrecision(prec);
    view.im = view.im.WithPrecision(prec);
    view.scale = view.scale.WithPrecision(prec);
    return view;
}

Region RegionOf(const View& view, int cx, int cy) {
    const long prec = view.re.Precision() + kRegionExtraBits;
    const BigFloat sx = StepX(view), sy = StepY(view);
    return {Along(view.re, sx, cx, 0, prec), Along(view.re, sx, cx, cx, prec),
            Along(view.im, sy, cy, 0, prec), Along(view.im, sy, cy, cy, prec)};
}

DoubleBounds DoubleBoundsOf(const View& view, int cx, int cy) {
    const Region r = RegionOf(view, cx, cy);
    return {r.xLeft.ToDouble(), r.xRight.ToDouble(), r.yBottom.ToDouble(), r.yTop.ToDouble()};
}

bool FitRegion(const Region& region, int cx, int cy, const View& base, View* pview) {
    const BigFloat* all[4] = {&region.xLeft, &region.xRight, &region.yBottom, &region.yTop};
    long prec = 64;
    for (const BigFloat* b : all) {
        if (!b->IsFinite()) return false;
        prec = std::max(prec, b->Precision());
    }
    if (cx <= 0 || cy <= 0) return false;
    // Enough bits that the sums and differences of the bounds are exact
    // for bounds of similar magnitude (the only ones that make a view).
    prec += 64;
    const BigFloat width = Abs(Sub(region.xRight, region.xLeft, prec));
    const BigFloat height = Abs(Sub(region.yTop, region.yBottom, prec));
    if (width.IsZero() || height.IsZero()) return false;
    const BigFloat sx = DivD(width, cx, prec), sy = DivD(height, cy, prec);
    View v = base;
    v.scale = Compare(sx, sy) >= 0 ? sx : sy;
    v.re = DivD(Add(region.xLeft, region.xRight, prec), 2, prec);
    v.im = DivD(Add(region.yBottom, region.yTop, prec), 2, prec);
    v.flipX = Compare(region.xRight, region.xLeft) < 0;
    v.flipY = Compare(region.yTop, region.yBottom) < 0;
    *pview = Normalised(v);
    return pview->scale.Sign() > 0;
}

bool FitDoubleBounds(const DoubleBounds& b, int cx, int cy, const View& base, View* pview) {
    const Region r = {BigFloat(b.xLeft, 53), BigFloat(b.xRight, 53), BigFloat(b.yBottom, 53),
                      BigFloat(b.yTop, 53)};
    return FitRegion(r, cx, cy, base, pview);
}

BigFloat PelRe(const View& view, int cx, double x) {
    return Along(view.re, StepX(view), cx, x, view.re.Precision() + kRegionExtraBits);
}

BigFloat PelIm(const View& view, int cy, double y) {
    return Along(view.im, StepY(view), cy, y, view.im.Precision() + kRegionExtraBits);
}

View ZoomedAbout(const View& view, int cx, int cy, double x, double y, double factor) {
    // The fixed point p = c + (x - cx/2) * s stays: c' = p - (x - cx/2) * s'.
    const long prec = view.re.Precision() + 64;
    View v = view;
    v.scale = MulD(view.scale, factor, prec);
    View vs = v;  // for the new steps' signs
    const BigFloat px = PelRe(view, cx, x), py = PelIm(view, cy, y);
    v.re = Sub(px, MulD(StepX(vs), x - double(cx) / 2, prec), prec);
    v.im = Sub(py, MulD(StepY(vs), y - double(cy) / 2, prec), prec);
    return Normalised(v);
}

View MovedBy(const View& view, double dx, double dy) {
    const long prec = view.re.Precision() + 64;
    View v = view;
    v.re = Add(view.re, MulD(StepX(view), dx, prec), prec);
    v.im = Add(view.im, MulD(StepY(view), dy, prec), prec);
    return Normalised(v);
}

View Selected(const View& view, int cx, int cy, double x1, double y1, double x2, double y2) {
    const double lx = std::min(x1, x2), hx = std::max(x1, x2);
    const double ly = std::min(y1, y2), hy = std::max(y1, y2);
    const long prec = view.re.Precision() + 64;
    View v = view;
    v.re = PelRe(view, cx, (lx + hx) / 2);
    v.im = PelIm(view, cy, (ly + hy) / 2);
    const double factor = std::max((hx - lx) / cx, (hy - ly) / cy);
    v.scale = MulD(view.scale, factor, prec);
    return Normalised(v);
}

bool TooWide(const View& view, int cx, int cy) {
    const double width = view.scale.ToDouble() * double(std::max(cx, cy));
    return !(width <= kWidestView);
}

bool TooDeep(const View& view) { return view.scale.Exponent() < -kDeepestScaleExponent; }

BigFloat ZoomOf(const View& view, int cy) {
    // Z = 4 / (scale * cy), with bits to spare so that reading Z back gives
    // the same scale (ScaleOfZoom).
    const long prec = view.scale.Precision() + 64;
    BigFloat four(4.0, prec);
    return Div(four, MulD(view.scale, cy, prec), prec);
}

BigFloat ScaleOfZoom(const BigFloat& zoom, int cy, long prec) {
    const long work = std::max(prec, zoom.Precision()) + 64;
    BigFloat four(4.0, work);
    return Div(four, MulD(zoom, cy, work), work).WithPrecision(prec);
}
