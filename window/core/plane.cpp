/*
 * Sorts the two positions so that the smaller one gives the new lower bound.
 */
#include "window/core/plane.h"

PlaneRange ZoomRange(double lower, double upper, std::int32_t a, std::int32_t b, int size) {
    double width = upper - lower;
    std::int32_t lo = a < b ? a : b;
    std::int32_t hi = a < b ? b : a;
    return {lo * width / size + lower, hi * width / size + lower};
}
