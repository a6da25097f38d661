// The two regions inside the set whose points are given the limit without
// iterating: the disc of radius 0.625 about -0.125 within its box (part of
// the main cardioid; the box is part of the region, since the disc reaches
// past 0.25 where points such as 0.4 escape), else the disc of radius 0.25
// about -1 (the period-2 bulb). A point inside the first box is never
// offered to the second. All box bounds inclusive, the radius test strict.
//
// Static, so that every unit that iterates (MandelIterate and each
// instruction-set build of the vector kernel) has its own copy compiled
// with its own instruction set: one test, written once.
#pragma once

#include <cmath>

static inline bool InShortcutRegion(double re, double im) {
    if (re >= -0.75 && re <= 0.25 && im >= -0.625 && im <= 0.625) {
        double xs = re + 0.125;
        return std::sqrt(xs * xs + im * im) < 0.625;
    }
    if (re >= -1.25 && re <= -0.75 && im >= -0.25 && im <= 0.25) {
        double xs = re + 1.0;
        return std::sqrt(xs * xs + im * im) < 0.25;
    }
    return false;
}
