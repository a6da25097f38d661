// The progressive schedule: block sizes 64, 32, ..., 1; for each size the
// grid points (rows outer, columns inner, both ascending), each with its
// block clipped to the image, and after each row of blocks the band it
// belongs to. The render thread drives these; they know nothing of the
// platform.
#pragma once

#include <cstdint>

inline constexpr int kFirstBlockSize = 64;
inline constexpr int kBlockSizes = 7;  // 64, 32, 16, 8, 4, 2, 1

// Next block size after s (integer halving); 0 ends the pass.
constexpr int NextBlockSize(int s) { return s / 2; }

// The block of size s whose lower-left pel is (column, row), clipped to a
// cxImage x cyImage image: columns [x0, x1), rows [y0, y1).
struct Block {
    int x0, y0, x1, y1;
};
constexpr Block ClipBlock(int column, int row, int s, int cxImage, int cyImage) {
    return {column, row, column + s < cxImage ? column + s : cxImage,
            row + s < cyImage ? row + s : cyImage};
}

// The band copied to the window after the row of blocks starting at row,
// or an empty band (copy = false) when it starts at or above the visible
// part of the client (cyClient - cyStatus). Target rows [row, yTop), columns
// [0, cxClient).
struct Band {
    bool copy;
    int row, yTop, cxClient;
};
constexpr Band BandAfterRow(int row, int s, int cxClient, int cyClient, int cyStatus) {
    int visible = cyClient - cyStatus;
    if (!(row < visible)) return {false, row, row, cxClient};
    return {true, row, row + s < visible ? row + s : visible, cxClient};
}

// Number of grid points of one size, and of a whole pass (all seven sizes).
constexpr std::int64_t PointsAtSize(int s, int cxImage, int cyImage) {
    return std::int64_t((cxImage + s - 1) / s) * ((cyImage + s - 1) / s);
}
constexpr std::int64_t PointsPerPass(int cxImage, int cyImage) {
    std::int64_t n = 0;
    for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s)) n += PointsAtSize(s, cxImage, cyImage);
    return n;
}

// Visits the schedule as the render thread walks it, without drawing:
// point(s, column, row, block) for each grid point, band(s, row) after each
// row. Used by tests and by the bare-loop benchmark.
template <class PointFn, class BandFn>
void ForEachScheduledPoint(int cxImage, int cyImage, PointFn point, BandFn band) {
    for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s)) {
        for (int row = 0; row < cyImage; row += s) {
            for (int column = 0; column < cxImage; column += s)
                point(s, column, row, ClipBlock(column, row, s, cxImage, cyImage));
            band(s, row);
        }
    }
}
