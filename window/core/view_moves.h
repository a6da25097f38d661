// The arithmetic of the wheel and the keys: zooming one axis about a pel
// position and panning it. Positions are pels of the off-screen image as
// the plane mapping (plane.h) takes them.
#pragma once

#include <cstdint>

#include "window/core/plane.h"

// The range of one axis zoomed by factor (0.5: twice as close) about pel
// position: the point at that position before is, to the rounding of the
// mapping, at the same position after.
PlaneRange ZoomAbout(double lower, double upper, std::int32_t position, int size, double factor);

// The range of one axis moved by fraction of its width times
// cVisible / size, that is by that fraction of the part of it the client
// shows (cVisible of size pels). Positive moves the view towards the upper
// bound, so the picture moves the other way.
PlaneRange PanBy(double lower, double upper, int cVisible, int size, double fraction);
