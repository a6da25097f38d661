// Escape-time iteration of one point of the Mandelbrot recurrence.
#pragma once

#include <cstdint>

// Steps of z <- z^2 + point (z starting at the point) before |z|^2 reaches
// 4, up to limit. limit means "did not escape" (the cardioid and bulb
// shortcuts return it at once). Thread-safe, no state.
std::uint32_t MandelIterate(double re, double im, std::uint32_t limit);
