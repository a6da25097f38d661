// Texts of the status strip: the view line across the top of the client
// and the pointer readout after it. Both are formatted into a caller's
// buffer of fixed size and never beyond it.
#pragma once

#include <cstddef>

// The status text for the view, " Real: <xLeft>, <xRight>  Img: <yBottom>,
// <yTop>  ", each number fixed-point with 8 decimals in at least 11
// characters. Returns the number of characters the buffer holds (without
// the terminator); a text longer than the buffer is cut to fit.
int FormatStatusText(char* pszBuffer, std::size_t cbBuffer, double xLeft, double xRight,
                     double yBottom, double yTop);

// The pointer readout "Mou: <re>, <im>" with the same conversions. Returns
// the number of characters the buffer holds.
int FormatReadout(char* pszBuffer, std::size_t cbBuffer, double re, double im);

// The baseline of the status strip, in 16-bit arithmetic as the window
// keeps its sizes: cyClient - cyStatus + cyDescender.
short StatusBaseline(short cyClient, short cyStatus, short cyDescender);

#include <string>

#include "view/view.h"

// The status text of view on a cx x cy image: the ranges of its region with
// as many decimals as tell the two bounds of each range apart (8 at least:
// the text of FormatStatusText for every view doubles can hold), and once
// the view is less than 1e-6 high, its zoom ("Zoom 3.2E+57").
std::string ViewStatusText(const View& view, int cx, int cy);

// The pointer readout of pel position (x, y): "Mou: <re>, <im>" with as
// many decimals as tell the point apart from its neighbouring pels' (8 at
// least, as FormatReadout).
std::string ViewReadout(const View& view, int cx, int cy, int x, int y);
