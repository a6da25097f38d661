// The points a pass computes, in the order the render thread draws them,
// cut into chunks for the workers. A pass visits the grid of each block
// size 64, 32, ..., 1; a grid point that is also a grid point of a coarser
// size has been computed there already (same point, same fields), so each
// size adds only its new points: every point of size 64, then at each
// smaller size s the grid points whose column or row is an odd multiple of
// s. Every pel of the image is a new point exactly once per pass.
#pragma once

#include <cstdint>
#include <vector>

#include "render/schedule.h"

// The grid point (column, row) of size s is new at that size.
constexpr bool IsNewAtSize(int s, int column, int row) {
    return s == kFirstBlockSize || ((column | row) & s) != 0;
}

// A run of consecutive new points of one size: the first point and the
// number of points. A chunk may cross rows but not sizes.
struct PassChunk {
    int s, row, column;
    int count;
};

struct PassPlan {
    int cxImage, cyImage;
    std::vector<PassChunk> chunks;
    // For each size (64 first) and each of its rows, the last chunk that
    // holds a new point of the row, or of an earlier row when the row has
    // none (-1 before the first chunk): the chunks to complete before the
    // row is drawn. The rows of size s start at firstRowOfSize[i] (i = 0
    // for size 64), one entry per row of blocks.
    std::vector<std::int32_t> lastChunkOfRow;
    std::int32_t firstRowOfSize[kBlockSizes];
    // A plan of the 1-pel size alone (MakeFinalPassPlan): its chunks' points
    // are every pel from the first on (ForEachPelOfChunk).
    bool finalOnly = false;
};

// The last chunk to complete before the row of blocks of size s starting
// at row (a multiple of s) is drawn.
inline std::int32_t LastChunkOfRow(const PassPlan& plan, int s, int row) {
    int i = 0;
    for (int t = kFirstBlockSize; t > s; t = NextBlockSize(t)) ++i;
    return plan.lastChunkOfRow[std::size_t(plan.firstRowOfSize[i] + row / s)];
}

// Chunks small enough to keep `threads` computing threads busy to the end
// of each size (the cost of a row varies a thousandfold across a view) and
// large enough that the kernel's lanes stay full and the hand-over costs
// little. Allocates; called once per image size.
PassPlan MakePassPlan(int cxImage, int cyImage, int threads);

// The plan of a pass of the 1-pel size alone, in which every pel is a new
// point, computed from scratch: for a picture whose coarse sizes nobody
// sees. Its chunks run over the pels row by row and may cross rows; only
// LastChunkOfRow(plan, 1, row) is asked of it. Chunks as MakePassPlan cuts
// them for the same number of points.
PassPlan MakeFinalPassPlan(int cxImage, int cyImage, int threads);

// Calls fn(column, row) for each point of the chunk, in order.
template <class Fn>
void ForEachPointOfChunk(const PassChunk& c, int cxImage, Fn fn) {
    int s = c.s, row = c.row, column = c.column;
    for (int k = 0; k < c.count; ++k) {
        fn(column, row);
        column += IsNewAtSize(s, 0, row) ? s : 2 * s;
        if (column >= cxImage) {
            // The next row with new points: every row of size s has some
            // (column 0 when the row is new, column s otherwise) unless the
            // image is at most s wide, where only the new rows do.
            do row += s;
            while (!IsNewAtSize(s, 0, row) && s >= cxImage);
            column = IsNewAtSize(s, 0, row) ? 0 : s;
        }
    }
}

// Calls fn(column, row) for each pel of a chunk of a final plan, in order:
// every column of each row from the chunk's first pel on.
template <class Fn>
void ForEachPelOfChunk(const PassChunk& c, int cxImage, Fn fn) {
    int row = c.row, column = c.column;
    for (int k = 0; k < c.count; ++k) {
        fn(column, row);
        if (++column == cxImage) {
            column = 0;
            ++row;
        }
    }
}

// The last row a chunk of a final plan reaches.
inline int LastRowOfFinalChunk(const PassChunk& c, int cxImage) {
    return c.row + int((std::int64_t(c.column) + c.count - 1) / cxImage);
}
