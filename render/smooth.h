// The smooth escape value and the distance estimate of a point: the scalar
// reference that every engine (each vector lane, the deep engine) reproduces
// bit for bit.
//
// The count is MandelIterate's: the same shortcuts, the same operations in
// the same order (exact IEEE doubles, no FMA). z_0 is the point c itself;
// each step forms yx = y*x, ysq = y*y, xsq = x*x, stops when xsq + ysq >= 4,
// else y = yx*2 + cim and x = (xsq - ysq) + cre. The count n is the number
// of completed steps; n == limit means "did not escape".
//
// The smooth value mu of an escaped point continues from the escaping
// iterate z_n (the first with xsq + ysq >= 4) with the same step, the bound
// 4 replaced by kSmoothRadiusSq = 2^64:
//     k = 0
//     loop: yx = y*x; ysq = y*y; xsq = x*x; s = xsq + ysq
//           if (s >= 2^64 or k == kSmoothMaxSteps) stop
//           y = yx*2 + cim; x = (xsq - ysq) + cre; k += 1
// and then, in double, with the C library's log2:
//     mu = double(n + k) + 2.0 - std::log2(std::log2(s))        (s finite)
//     mu = double(n)                                            (otherwise)
// (n + k is formed as a double sum double(n) + double(k); the terms are
// added left to right.) That is mu = m + 1 - log2(log2 |z_m|) with m = n + k:
// the renormalised count, which gains exactly 1 per step once |z| is large,
// so mu is the same continuous function on both sides of a count boundary
// (the step to the next count is what the extra steps make up for). Within
// count n it lies in about [n, n + 1]: near n + 1 where |z_n| just reached 2,
// near n where it is largest. From |z_n| >= 2 the radius 2^32 is reached in
// 4 or 5 steps except near the tip -2, where orbits linger at 2; the cap of
// kSmoothMaxSteps bounds that work. s is finite unless |c| is far beyond any
// view (about 1e150), and a NaN or infinite point gives mu = n.
//
// SmoothTail is that continuation alone, for an engine that found n and z_n
// itself; calling it (rather than inlining a copy) is what keeps every
// engine's mu bit-identical, the C library's log2 included.
//
// The distance estimate tracks dz = dz_n/dc beside z (dz_0 = 1, as z_0 = c):
// before each step, from the old x, y,
//     ndx = (x*dx - y*dy)*2.0 + 1.0;  ndy = (x*dy + y*dx)*2.0
// through the main loop and the extra steps alike (the extra steps sharpen
// it too). At the stop, with dsq = dx*dx + dy*dy,
//     d = std::sqrt(s) * std::log(s) / std::sqrt(dsq)
// which is 2|z| ln|z| / |dz|; no point of the set lies closer to c than d/4.
// d = 0 when dsq is not finite (the derivative overflowed: the point is far
// closer to the set than any double pel spacing) and for points inside;
// d = +infinity when s is not finite (mu = n there, as above).
//
// The Julia variant iterates z_0 = the point with a constant c (no shortcut
// regions: those are the Mandelbrot set's); its distance tracks dz/dz_0, so
// dz_0 = 1 and the "+ 1.0" of ndx is left out.
#pragma once

#include <cstdint>

inline constexpr double kSmoothRadiusSq = 18446744073709551616.0;  // 2^64
inline constexpr std::uint32_t kSmoothMaxSteps = 64;

struct EscapeValue {
    std::uint32_t count = 0;  // as MandelIterate; limit = did not escape
    double mu = 0;            // the smooth value; double(limit) when inside
    double distance = 0;      // the distance estimate (the *Distance calls only); 0 inside
};

// Count and smooth value of the Mandelbrot point c = (re, im).
EscapeValue MandelSmooth(double re, double im, std::uint32_t limit);
// ... and the distance estimate.
EscapeValue MandelSmoothDistance(double re, double im, std::uint32_t limit);

// The Julia set of c = (cre, cim) at the point z_0 = (re, im).
EscapeValue JuliaSmooth(double re, double im, double cre, double cim, std::uint32_t limit);
EscapeValue JuliaSmoothDistance(double re, double im, double cre, double cim, std::uint32_t limit);

// The continuation from the escaping iterate z_n = (x, y) of count n with
// constant c = (cre, cim): mu as defined above.
double SmoothTail(double x, double y, double cre, double cim, std::uint32_t n);

// The same with the derivative (dx, dy) at z_n; dzAdd is 1.0 for the
// Mandelbrot set (dz/dc) and 0.0 for a Julia set (dz/dz_0).
struct SmoothDistance {
    double mu;
    double distance;
};
SmoothDistance SmoothDistanceTail(double x, double y, double dx, double dy, double cre, double cim,
                                  double dzAdd, std::uint32_t n);
