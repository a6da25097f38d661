#include "render/mandel.h"

#include <cmath>
#include <limits>

#include "render/shortcuts.h"

namespace {

// The steps from (x, y) with constant (cr, ci), counted until |z|^2 >= 4 or
// the limit. Each step: ysq = y*y, xsq = x*x; escape when xsq + ysq >= 4;
// then y = (y*x)*2 + ci and x = (xsq - ysq) + cr from the same squares. The
// product y*x is formed before the escape test (it is discarded when the
// point escapes): that lets the compiler keep the x chain, the longest
// dependency of the loop, free of register copies.
//
// Periodicity: the orbit is compared with a checkpoint, an earlier iterate
// taken again at steps 1, 3, 7, 15, ... (gaps doubling, as in Brent's cycle
// test). An iterate equal to it repeats the orbit from there on forever,
// without escaping (the steps between them did not), so the count is the
// limit, which is what running on gives. Equal means equal as doubles: two
// iterates that differ in the sign of a zero part alone have orbits of
// equal magnitudes, so the same escape step.
std::uint32_t Orbit(double x, double y, double cr, double ci, std::uint32_t limit, double* pEscapeRe,
                    double* pEscapeIm) {
    double ckx = std::numeric_limits<double>::quiet_NaN(), cky = ckx;
    std::uint64_t checkpointAt = 1, gap = 1;
    std::uint32_t n = 0;
    while (n < limit) {
        double yx = y * x;
        double ysq = y * y;
        double xsq = x * x;
        if (xsq + ysq >= 4.0) {
            *pEscapeRe = x;
            *pEscapeIm = y;
            return n;
        }
        y = yx * 2.0 + ci;
        x = (xsq - ysq) + cr;
        ++n;
        if (x == ckx && y == cky) break;
        if (n == checkpointAt) {
            ckx = x;
            cky = y;
            gap *= 2;
            checkpointAt = n + gap;
        }
    }
    *pEscapeRe = *pEscapeIm = std::numeric_limits<double>::quiet_NaN();
    return limit;
}

}  // namespace

std::uint32_t MandelIterateToEscape(double re, double im, std::uint32_t limit, double* pEscapeRe,
                                    double* pEscapeIm) {
    // A NaN part never escapes (every comparison with it is false), so the
    // loop would spin to the limit; answer with that count at once. Infinite
    // parts escape at count 0 by the loop's own test.
    if (InShortcutRegion(re, im) || std::isnan(re) || std::isnan(im)) {
        *pEscapeRe = *pEscapeIm = std::numeric_limits<double>::quiet_NaN();
        return limit;
    }
    return Orbit(re, im, re, im, limit, pEscapeRe, pEscapeIm);
}

std::uint32_t MandelIterate(double re, double im, std::uint32_t limit) {
    double x, y;
    return MandelIterateToEscape(re, im, limit, &x, &y);
}

std::uint32_t JuliaIterate(double re, double im, double cre, double cim, std::uint32_t limit) {
    if (std::isnan(re) || std::isnan(im) || std::isnan(cre) || std::isnan(cim)) return limit;
    double x, y;
    return Orbit(re, im, cre, cim, limit, &x, &y);
}
