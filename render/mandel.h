// Escape-time iteration of one point, of the Mandelbrot recurrence and of a
// Julia set's: the scalar reference every vector kernel matches count for
// count.
#pragma once

#include <cstdint>

// Steps of z <- z^2 + point (z starting at the point) before |z|^2 reaches
// 4, up to limit. limit means "did not escape" (the cardioid and bulb
// shortcuts return it at once, and so does an orbit found to repeat an
// earlier iterate bit for bit). Thread-safe, no state.
std::uint32_t MandelIterate(double re, double im, std::uint32_t limit);

// The same count, and in *pEscapeRe, *pEscapeIm the iterate at the escape
// step (the z whose |z|^2 >= 4 ended the iteration; the point itself for a
// count of 0). A point that does not escape (the count is the limit) gives
// NaN for both.
std::uint32_t MandelIterateToEscape(double re, double im, std::uint32_t limit, double* pEscapeRe,
                                    double* pEscapeIm);

// Steps of z <- z^2 + c, z starting at the point (re, im) and c the Julia
// constant (cre, cim), before |z|^2 reaches 4, up to limit: the same step
// operations as MandelIterate, without its interior shortcuts (they hold
// for the Mandelbrot set alone). A NaN part gives the limit; an orbit that
// repeats an earlier iterate gives it too.
std::uint32_t JuliaIterate(double re, double im, double cre, double cim, std::uint32_t limit);
