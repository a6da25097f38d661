// Locations as text: the form deep-zoom programs share (lines "Re: <n>",
// "Im: <n>", "Zoom: <Z>", "Iterations: <n>"; other lines ignored), with the
// lines this program adds ("Colors: <n>", "Colouring: <text>", "Julia: <re>
// <im>", "Antialias: <n>" when on; the colouring's text is checked by
// whoever draws it). Zoom Z shows an imaginary range 4/Z high, so the scale
// depends on the image's height.
#pragma once

#include <string>
#include <string_view>

#include "view/view.h"

// The location of view on an image cy rows high, one "Key: value" line
// each, numbers at full precision.
std::string FormatLocation(const View& view, int cy);

// Reads a location: Re, Im and Zoom are needed, Iterations, Colors, Julia and
// Antialias are optional (the limit, colours, fractal and antialiasing of
// base stay otherwise; a location without Julia is of the Mandelbrot set).
// False with *pmessage set (one sentence) when the text is not a location
// or a value is bad; *pview is then untouched.
bool ParseLocation(std::string_view text, int cy, const View& base, View* pview, std::string* pmessage);

// The location text a file holds: a PNG file this program saved carries it
// in its "Location" text chunk; any other file is taken as the text itself.
// A PNG without that chunk gives "".
std::string LocationTextOf(std::string_view fileBytes);
