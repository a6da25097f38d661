// The view: everything a picture is computed from, as one value. The
// centre of the view is two numbers of any precision, the scale is the
// distance between two neighbouring pels (pels are square), and the rest is
// the iteration limit, the colour mode and what is drawn. The image size is
// not part of the view: the same view on a larger image shows more of the
// plane at the same scale.
//
// Pel (column, row) of a cx x cy image, row 0 at the bottom, stands for
//   re = centre.re + (column - cx/2) * step, im = centre.im + (row - cy/2) * step,
// with step = scale, or -scale on an axis that is flipped (bounds typed in
// reverse mirror the picture). For a view that doubles can hold, the four
// double bounds (DoubleBoundsOf) are exactly the bounds the view was made
// from, so the double engine draws exactly the pels it always drew.
#pragma once

#include <cstdint>
#include <string>

#include "view/big_float.h"

enum class Fractal : std::uint8_t { kMandelbrot, kJulia };

// The iteration limit's range.
inline constexpr std::uint32_t kMaxIterations = 1'000'000'000;
// The antialiasing's range: 1 (off) to this many sub-points a side.
inline constexpr int kMaxAntialias = 4;

struct View {
    BigFloat re{64}, im{64};  // the centre
    BigFloat scale{0.01, 64};  // distance between two pels, > 0
    bool flipX = false, flipY = false;
    std::uint32_t iterations = 500;
    std::int16_t colors = 256;  // the colour mode: 2, 16 or 256
    Fractal fractal = Fractal::kMandelbrot;
    double juliaRe = 0, juliaIm = 0;  // the Julia set's constant
    // The colouring beyond the three table modes, in its one-line text form
    // (render/palette.h: "palette=classic density=32 ..."); empty: the
    // colour mode alone.
    std::string colouring;
    // Antialiasing: 1 is off, 2 to kMaxAntialias computes the pels where
    // the picture can alias again from n x n sub-points (render/antialias.h).
    std::uint8_t antialias = 1;
};

// Every field the same, bit for bit.
bool SameView(const View& a, const View& b);

// The precision a view of this centre and scale computes in: the bits from
// the centre's magnitude down to the scale, plus a margin of 96 bits, and
// never fewer than 64. It grows with depth and is never fixed.
long ViewPrecision(const BigFloat& re, const BigFloat& im, const BigFloat& scale);
// The view with its centre and scale rounded to ViewPrecision.
View Normalised(View view);

// Four bounds: the region of the plane an image shows, as the edges of its
// first and past-the-last columns and rows.
struct Region {
    BigFloat xLeft{64}, xRight{64}, yBottom{64}, yTop{64};
};
struct DoubleBounds {
    double xLeft, xRight, yBottom, yTop;
};

// The region view shows on a cx x cy image (computed exactly enough that
// rounding it to doubles gives the bounds the view came from).
Region RegionOf(const View& view, int cx, int cy);
DoubleBounds DoubleBoundsOf(const View& view, int cx, int cy);

// The view that shows region on a cx x cy image with square pels: the
// region is fully in view and centred, the other direction grows. The
// limit, colours and fractal come from base. A region without width or
// height (or not finite) gives false.
bool FitRegion(const Region& region, int cx, int cy, const View& base, View* pview);
bool FitDoubleBounds(const DoubleBounds& b, int cx, int cy, const View& base, View* pview);

// The point of pel position (x, y) of a cx x cy image (positions may be
// fractions of a pel: x = column + 0.5 is the middle of a pel).
BigFloat PelRe(const View& view, int cx, double x);
BigFloat PelIm(const View& view, int cy, double y);

// The moves of the wheel, the keys, a drag and a zoom selection. Pel
// positions are of a cx x cy image.
// Zoomed by factor (0.5: twice as close) about position (x, y), which
// shows the same point before and after.
View ZoomedAbout(const View& view, int cx, int cy, double x, double y, double factor);
// Moved by (dx, dy) pels: the point at position (x + dx, y + dy) comes to (x, y).
View MovedBy(const View& view, double dx, double dy);
// The rectangle between pel positions (x1, y1) and (x2, y2), fitted to the image.
View Selected(const View& view, int cx, int cy, double x1, double y1, double x2, double y2);

// The limits of navigation: a view wider than about 1e6 (in its larger
// direction) is out of reach above, a scale below 2^-kDeepestScaleExponent
// out of reach below. A move that would pass either is not made.
inline constexpr double kWidestView = 1e6;
inline constexpr std::int64_t kDeepestScaleExponent = 20000;  // about 1e-6020
bool TooWide(const View& view, int cx, int cy);
bool TooDeep(const View& view);

// The zoom of the location format: a view whose imaginary range is 4/Z
// high on an image cy rows high has zoom Z.
BigFloat ZoomOf(const View& view, int cy);
BigFloat ScaleOfZoom(const BigFloat& zoom, int cy, long prec);
