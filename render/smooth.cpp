/*
 * Turns one point of the plane into an escape count, a fractional count and, if asked, a distance
 * estimate. The four entry points at the end first settle the points that need no loop, then run
 * an escape loop that leaves the escaping iterate in its reference arguments. A tail carries on
 * from exactly that iterate to a far larger radius, where the logarithms are taken. The order and
 * grouping of the floating-point operations are part of the result, since other engines must match
 * it to the last bit.
 */
#include "render/smooth.h"

#include <bit>
#include <cmath>
#include <limits>

#include "render/shortcuts.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// For s = 2^64 the two logarithms give 64 and then 6, so mu = n + k - 4: four extra steps land on
// n, five on n + 1.
double MuOf(double s, std::uint32_t n, std::uint32_t k) {
    if (!std::isfinite(s)) return double(n);
    return double(n) + double(k) + 2.0 - SmoothLog2(SmoothLog2(s));
}

// The escape loop of MandelIterate with c = (cre, cim) and z_0 = (x, y):
// returns the count and leaves z (the escaping iterate, or the last one) in
// x, y.
std::uint32_t Escape(double& x, double& y, double cre, double cim, std::uint32_t limit) {
    std::uint32_t n = 0;
    while (n < limit) {
        double yx = y * x;
        double ysq = y * y;
        double xsq = x * x;
        // The test comes before the step, so a start with |z| >= 2 counts 0, and the iterate made
        // by the last permitted step goes untested.
        if (xsq + ysq >= 4.0) break;
        y = yx * 2.0 + cim;
        x = (xsq - ysq) + cre;
        ++n;
    }
    return n;
}

// The same loop with the derivative beside z.
std::uint32_t EscapeWithDerivative(double& x, double& y, double& dx, double& dy, double cre,
                                   double cim, double dzAdd, std::uint32_t limit) {
    std::uint32_t n = 0;
    while (n < limit) {
        double yx = y * x;
        double ysq = y * y;
        double xsq = x * x;
        if (xsq + ysq >= 4.0) break;
        // Both new components need the old dx, dy and the old x, y, so they are formed before any
        // of the four is overwritten.
        double ndx = (x * dx - y * dy) * 2.0 + dzAdd;
        double ndy = (x * dy + y * dx) * 2.0;
        dx = ndx;
        dy = ndy;
        y = yx * 2.0 + cim;
        x = (xsq - ysq) + cre;
        ++n;
    }
    return n;
}

EscapeValue Inside(std::uint32_t limit) {
    EscapeValue v;
    v.count = limit;
    v.mu = double(limit);
    return v;
}

}  // namespace

double SmoothLog2(double s) {
    // The stated steps in integer form, without a branch (whether m passes
    // kSqrt2 is a coin toss per point): m > kSqrt2 exactly when m's fraction
    // bits exceed kSqrt2's (same exponent); m * 0.5 is m with the exponent
    // field one lower, and e + 1.0 the integer one higher, both exact.
    constexpr std::uint64_t kFraction = 0x000fffffffffffffull;
    const std::uint64_t sqrt2Fraction = std::bit_cast<std::uint64_t>(kSqrt2) & kFraction;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(s);
    std::uint64_t fraction = bits & kFraction;
    std::uint64_t high = fraction > sqrt2Fraction ? 1 : 0;
    // For s = 12 = 1.5 * 2^3, 1.5 exceeds kSqrt2, so high = 1, e = 4, m = 0.75 and u = -1/7; the
    // sum comes to about 3.585.
    double e = double(int((bits >> 52) & 0x7ff) - 1023 + int(high));
    // Keeps m between about 0.707 and 1.414, hence |u| below 0.172, which is what lets nine terms
    // suffice.
    double m = std::bit_cast<double>(fraction | ((0x3ffull - high) << 52));
    const double* t = kSmoothLog2Terms;
    double u = (m - 1.0) / (m + 1.0);
    double w = u * u, w2 = w * w, w4 = w2 * w2, w8 = w4 * w4;
    double a0 = t[0] + t[1] * w, a1 = t[2] + t[3] * w, a2 = t[4] + t[5] * w, a3 = t[6] + t[7] * w;
    double b0 = a0 + a1 * w2, b1 = a2 + a3 * w2;
    double p = (b0 + b1 * w4) + t[8] * w8;
    return e + u * p;
}

double SmoothTail(double x, double y, double cre, double cim, std::uint32_t n) {
    std::uint32_t k = 0;
    double s;
    for (;;) {
        double yx = y * x;
        double ysq = y * y;
        double xsq = x * x;
        s = xsq + ysq;
        // The step cap also ends orbits that stand still: c = -2 goes to 2 and stays there with s
        // = 4, giving mu = 0 + 64 + 2 - 1 = 65.
        if (s >= kSmoothRadiusSq || k == kSmoothMaxSteps) break;
        y = yx * 2.0 + cim;
        x = (xsq - ysq) + cre;
        ++k;
    }
    return MuOf(s, n, k);
}

SmoothDistance SmoothDistanceTail(double x, double y, double dx, double dy, double cre, double cim,
                                  double dzAdd, std::uint32_t n) {
    std::uint32_t k = 0;
    double s;
    for (;;) {
        double yx = y * x;
        double ysq = y * y;
        double xsq = x * x;
        s = xsq + ysq;
        if (s >= kSmoothRadiusSq || k == kSmoothMaxSteps) break;
        double ndx = (x * dx - y * dy) * 2.0 + dzAdd;
        double ndy = (x * dy + y * dx) * 2.0;
        dx = ndx;
        dy = ndy;
        y = yx * 2.0 + cim;
        x = (xsq - ysq) + cre;
        ++k;
    }
    // Must precede SmoothLog2, which would read the exponent field of an infinity as the plain
    // number 1024.
    if (!std::isfinite(s)) return {double(n), kInfinity};
    double dsq = dx * dx + dy * dy;
    // SmoothLog2(s) * kLn2 is ln s = 2 ln|z|, which supplies the factor 2. dsq can overflow while
    // dx and dy are still finite, from about 1.3e154 on.
    double d = std::isfinite(dsq) ? std::sqrt(s) * (SmoothLog2(s) * kLn2) / std::sqrt(dsq) : 0.0;
    return {MuOf(s, n, k), d};
}

EscapeValue MandelSmooth(double re, double im, std::uint32_t limit) {
    // A NaN fails every comparison, so it would run the loop to the limit and end as inside
    // anyway; testing for it here saves those steps.
    if (InShortcutRegion(re, im) || std::isnan(re) || std::isnan(im)) return Inside(limit);
    double x = re, y = im;
    std::uint32_t n = Escape(x, y, re, im, limit);
    // Escape leaves x and y at an untested iterate in this case, so the tail is skipped. A limit
    // of 0 makes every point inside.
    if (n == limit) return Inside(limit);
    // For c = 1 the orbit 1, 2 stops at n = 1; five more steps reach about 2.1e11, and mu is about
    // 1.77.
    return {n, SmoothTail(x, y, re, im, n), 0.0};
}

EscapeValue MandelSmoothDistance(double re, double im, std::uint32_t limit) {
    if (InShortcutRegion(re, im) || std::isnan(re) || std::isnan(im)) return Inside(limit);
    double x = re, y = im, dx = 1.0, dy = 0.0;
    std::uint32_t n = EscapeWithDerivative(x, y, dx, dy, re, im, 1.0, limit);
    if (n == limit) return Inside(limit);
    // The tail continues the same recurrence, so it takes the derivative as the loop left it and
    // the same dzAdd.
    SmoothDistance t = SmoothDistanceTail(x, y, dx, dy, re, im, 1.0, n);
    return {n, t.mu, t.distance};
}

EscapeValue JuliaSmooth(double re, double im, double cre, double cim, std::uint32_t limit) {
    if (std::isnan(re) || std::isnan(im)) return Inside(limit);
    double x = re, y = im;
    std::uint32_t n = Escape(x, y, cre, cim, limit);
    if (n == limit) return Inside(limit);
    return {n, SmoothTail(x, y, cre, cim, n), 0.0};
}

EscapeValue JuliaSmoothDistance(double re, double im, double cre, double cim, std::uint32_t limit) {
    if (std::isnan(re) || std::isnan(im)) return Inside(limit);
    double x = re, y = im, dx = 1.0, dy = 0.0;
    std::uint32_t n = EscapeWithDerivative(x, y, dx, dy, cre, cim, 0.0, limit);
    if (n == limit) return Inside(limit);
    SmoothDistance t = SmoothDistanceTail(x, y, dx, dy, cre, cim, 0.0, n);
    return {n, t.mu, t.distance};
}
