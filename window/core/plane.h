// Pel positions of the client to points of the complex plane, as the
// pointer readout and the zoom compute them: the difference of the bounds,
// times the position, divided by the size of the off-screen image, plus the
// lower bound. Position `size` maps to the upper bound.
#pragma once

#include <cstdint>

inline double PelToPlane(std::int32_t position, double lower, double upper, int size) {
    return (upper - lower) * position / size + lower;
}

// The new range of one axis after a zoom to the pel positions a and b (in
// either order), computed from the old bounds: both new bounds use the old
// lower bound and the old width.
struct PlaneRange {
    double lower;
    double upper;
};
PlaneRange ZoomRange(double lower, double upper, std::int32_t a, std::int32_t b, int size);
