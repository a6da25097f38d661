// Pel-to-plane mapping of the render thread: the point a pel stands for,
// computed as difference, quotient, product, sum, each rounded to double.
// (The pointer readout and the zoom use another order of operations, with
// other roundings: view/view.h.)
#pragma once

inline double PelToRe(double xLeft, double xRight, int cxImage, int column) {
    return ((xRight - xLeft) / cxImage) * column + xLeft;
}

inline double PelToIm(double yBottom, double yTop, int cyImage, int row) {
    return ((yTop - yBottom) / cyImage) * row + yBottom;
}
