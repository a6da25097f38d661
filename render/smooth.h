// The smooth escape value and the distance estimate of a point: the scalar
// reference that every engine (each vector lane, the deep engine) reproduces
// bit for bit. Exact IEEE doubles throughout, no FMA, no library call but
// sqrt (exact everywhere), so a vector lane can repeat every operation.
//
// Count. MandelIterate's: the same shortcuts, the same operations in the
// same order. z_0 is the point c itself; each step forms yx = y*x,
// ysq = y*y, xsq = x*x, stops when xsq + ysq >= 4, else sets
// y = yx*2 + cim and x = (xsq - ysq) + cre. The count n is the number of
// completed steps; n == limit means "did not escape".
//
// Smooth value mu of an escaped point. From the escaping iterate z_n (the
// first with xsq + ysq >= 4) the same step goes on with the bound 4
// replaced by kSmoothRadiusSq = 2^64, counting the extra steps in k:
//     k = 0
//     loop: yx = y*x; ysq = y*y; xsq = x*x; s = xsq + ysq
//           if (s >= kSmoothRadiusSq || k == kSmoothMaxSteps) stop
//           y = yx*2 + cim; x = (xsq - ysq) + cre; k = k + 1
// then, left to right in double,
//     mu = double(n) + double(k) + 2.0 - SmoothLog2(SmoothLog2(s))  if s is finite
//     mu = double(n)                                                otherwise
// That is m + 1 - log2(log2 |z_m|) with m = n + k: the renormalised count,
// which gains exactly 1 per step once |z| is large, so it is the same
// continuous function on both sides of a count boundary (the extra steps
// make up for the one step more of the larger count). Within count n it
// lies in about [n, n + 1] (near n + 1 where |z_n| only just reached 2);
// near the tip -2, where orbits linger at |z| = 2, it can lie higher. From
// |z_n| >= 2 the radius 2^32 takes 4 or 5 steps except at that tip, whose
// work kSmoothMaxSteps bounds. s is finite unless |c| is beyond about 1e150.
//
// SmoothLog2(s), for a finite s >= 1 (never subnormal here), from s's bits:
//     e = double(int((bits >> 52) & 0x7ff) - 1023)
//     m = the double with s's fraction bits and the exponent field 0x3ff, in [1, 2)
//     if (m > kSqrt2) { m = m * 0.5; e = e + 1.0; }
//     u = (m - 1.0) / (m + 1.0)
//     w = u * u; w2 = w * w; w4 = w2 * w2; w8 = w4 * w4
//     with t[j] = kSmoothLog2Terms[j]:
//     a0 = t[0] + t[1] * w; a1 = t[2] + t[3] * w; a2 = t[4] + t[5] * w; a3 = t[6] + t[7] * w
//     b0 = a0 + a1 * w2; b1 = a2 + a3 * w2
//     p = (b0 + b1 * w4) + t[8] * w8
//     result = e + u * p
// the series 2 atanh(u) / ln 2 from u^1 to u^17, within 1e-15 of log2, its
// polynomial in w evaluated in pairs (so the dependent chain is four steps
// long, not nine). A library log2 would do as well here, but its vector
// and scalar versions differ in the last bits.
//
// SmoothTail is the continuation alone, for an engine that found n and z_n
// itself: it either calls it or repeats exactly these operations.
//
// Distance estimate. dz = dz_n/dc is tracked beside z (dz_0 = 1, as
// z_0 = c): before each step, from the old x, y, dx, dy,
//     ndx = (x*dx - y*dy)*2.0 + 1.0; ndy = (x*dy + y*dx)*2.0; dx = ndx; dy = ndy
// through the main loop and the extra steps alike (which sharpen it). At
// the stop, with dsq = dx*dx + dy*dy,
//     d = std::sqrt(s) * (SmoothLog2(s) * kLn2) / std::sqrt(dsq)
// which is 2|z| ln|z| / |dz|; no point of the set lies closer to c than
// d / 4. d = 0 when dsq is not finite (the derivative overflowed: the point
// is far closer to the set than any double pel spacing) and for a point
// that did not escape; d = +infinity when s is not finite.
//
// Julia sets. z_0 is the point and c a constant; no shortcut regions (those
// are the Mandelbrot set's); the distance tracks dz/dz_0, so dz_0 = 1 and
// ndx leaves out the "+ 1.0".
#pragma once

#include <cstdint>

inline constexpr double kSmoothRadiusSq = 18446744073709551616.0;  // 2^64
inline constexpr std::uint32_t kSmoothMaxSteps = 64;

inline constexpr double kLn2 = 0.69314718055994530942;
inline constexpr double kSqrt2 = 1.4142135623730951;
// 2 / (j ln 2) for j = 1, 3, ..., 17, each formed as 2.0 / (j * kLn2).
inline constexpr double kSmoothLog2Terms[9] = {
    2.0 / (1 * kLn2),  2.0 / (3 * kLn2),  2.0 / (5 * kLn2),  2.0 / (7 * kLn2), 2.0 / (9 * kLn2),
    2.0 / (11 * kLn2), 2.0 / (13 * kLn2), 2.0 / (15 * kLn2), 2.0 / (17 * kLn2)};

double SmoothLog2(double s);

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
// Mandelbrot set (dz/dc) and 0.0 for a Julia set (dz/dz_0). An engine that
// carries the derivative scaled, as the deep engine must (dz/dc overflows
// doubles long before its pels do), passes it so: with D = h * dz/dc for
// a pel spacing h (D_0 = h, D <- 2 z D + h), dx, dy = D and dzAdd = h (or
// 0.0 where h is below the doubles' range: |dz/dc| is then so large that
// the added 1 is lost in its rounding anyway), and the distance comes out
// in pels, d / h.
struct SmoothDistance {
    double mu;
    double distance;
};
SmoothDistance SmoothDistanceTail(double x, double y, double dx, double dy, double cre, double cim,
                                  double dzAdd, std::uint32_t n);
