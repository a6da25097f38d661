#include "render/mandel.h"

#include <cmath>

#include "render/shortcuts.h"

std::uint32_t MandelIterate(double re, double im, std::uint32_t limit) {
    if (InShortcutRegion(re, im)) return limit;

    // A NaN part never escapes (every comparison with it is false), so the
    // loop would spin to the limit; answer with that count at once. Infinite
    // parts escape at count 0 by the loop's own test.
    if (std::isnan(re) || std::isnan(im)) return limit;

    // Each step: ysq = y*y, xsq = x*x; escape when xsq + ysq >= 4; then
    // y = (y*x)*2 + im and x = (xsq - ysq) + re from the same squares. The
    // product y*x is formed before the escape test (it is discarded when the
    // point escapes): that lets the compiler keep the x chain, the longest
    // dependency of the loop, free of register copies.
    double x = re, y = im;
    std::uint32_t n = 0;
    while (n < limit) {
        double yx = y * x;
        double ysq = y * y;
        double xsq = x * x;
        if (xsq + ysq >= 4.0) break;
        y = yx * 2.0 + im;
        x = (xsq - ysq) + re;
        ++n;
    }
    return n;
}
