/*
 * Zooms and pans one axis by inverting or shifting the pel mapping.
 */
#include "window/core/view_moves.h"

PlaneRange ZoomAbout(double lower, double upper, std::int32_t position, int size, double factor) {
    double fixed = PelToPlane(position, lower, upper, size);
    double width = (upper - lower) * factor;
    // For 0 to 4, position 50 of 200 and factor 0.5: fixed is 1, width 2, newLower 0.5.
    double newLower = fixed - width * position / size;
    return {newLower, newLower + width};
}

PlaneRange PanBy(double lower, double upper, int cVisible, int size, double fraction) {
    double shift = (upper - lower) * cVisible / size * fraction;
    return {lower + shift, upper + shift};
}
