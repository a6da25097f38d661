// Antialiasing: after a pass's single pels, the pels where the picture can
// alias (a count that differs from one of its eight neighbours') are
// computed again as the average colour of n x n sub-points, one in each
// cell of an n x n grid over the pel, at a fixed pseudo-random place inside
// its cell, so that a picture is the same every time it is drawn. Each
// sub-point goes through the pass's own kernel (with the smooth value when
// the colouring is smooth), so it gets exactly the colour a pel at that
// point would get.
//
// Plain C++, no platform. The rows are refined by worker threads of their
// own, in drawing order and as far ahead of the render thread as they get;
// the render thread draws a row's refined pels once the row is ready, and
// refines any row no worker has taken yet itself. A restart stops the
// workers within one batch of sub-points.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "render/engine.h"
#include "render/kernel.h"

struct ColourMap;

// n x n sub-points per pel: 2 to kMaxSupersample (1 is no antialiasing).
inline constexpr int kMaxSupersample = 4;

// What a refinement computes from: the pass's fields (double bounds, limit,
// Julia constant, smooth), n, and the colours: the palette's map, or (null)
// the 256-colour mode's table. refineAll refines every pel instead of those
// the neighbour test picks (for comparison in the benchmark).
struct RefineFields {
    PassFields pass;
    int n = 3;  // 1 to kMaxSupersample
    const ColourMap* map = nullptr;
    bool refineAll = false;
};

// The pel (column, row) of a cx-wide image, with rows below and above
// (null at the image's edges) as its neighbours: its count differs from one
// of theirs.
bool PelCanAlias(const std::uint32_t* below, const std::uint32_t* row, const std::uint32_t* above, int cx,
                 int column);

// The place of sub-point (i, j) (column i, row j of the n x n cells) of pel
// (column, row), in pels from the pel's own point: each coordinate in
// [-0.5, 0.5), inside cell i (or j), at an offset from a hash of the pel
// and the cell, in multiples of 2^-24 of a cell.
struct SubOffset {
    double dx, dy;
};
SubOffset SubPelOffset(int column, int row, int i, int j, int n);

// The point of pel position x (a column plus a sub-pel offset), as the
// render thread's PelToRe forms it for a whole column: difference,
// quotient, product, sum.
inline double SubPointRe(double xLeft, double xRight, int cx, double x) {
    return ((xRight - xLeft) / cx) * x + xLeft;
}
inline double SubPointIm(double yBottom, double yTop, int cy, double y) {
    return ((yTop - yBottom) / cy) * y + yBottom;
}

// The average of count colours 0x00RRGGBB, each channel rounded to nearest
// (halves up).
std::uint32_t BlendColours(const std::uint32_t* colours, int count);

// A refined pel's entry in RowColours: its colour with this bit set.
inline constexpr std::uint32_t kRefinedPel = 0x80000000u;

class Refinement {
public:
    // For images of cx x cy pels. Null when the memory cannot be had.
    static std::unique_ptr<Refinement> Create(int cx, int cy, KernelLevel level = BestKernelLevel());
    ~Refinement();  // ends the pass (End)
    Refinement(const Refinement&) = delete;
    Refinement& operator=(const Refinement&) = delete;

    // Render thread: starts refining the pels of a pass whose counts, row
    // after row (cx apiece), are at counts (the engine's, from RowCounts(0)
    // on), read-only until End, with `threads` computing threads: the
    // render thread and threads - 1 workers started now (as many as the
    // engine has). restart is the job's flag: set, it stops the pass. map,
    // if any, and the flag stay alive until End.
    void Begin(const RefineFields& fields, const std::uint32_t* counts, int threads,
               const std::atomic<std::uint16_t>* restart);
    // Render thread: row's refined colours are ready to read with
    // RowColours (rows come ready in any order; the render thread asks in
    // order). False when the restart flag was found set first.
    bool RowReady(int row);
    // Row's entries by column: kRefinedPel | the colour for a refined pel,
    // 0 for one left as it is.
    const std::uint32_t* RowColours(int row) const { return &colours_[std::size_t(row) * std::size_t(cx_)]; }
    // Render thread: waits for the workers to leave the pass (within a
    // batch once the restart flag is set).
    void End();

    // The pels refined by the last pass's rows that are ready.
    std::int64_t RefinedPels() const { return refined_.load(std::memory_order_relaxed); }
    int Width() const { return cx_; }
    int Height() const { return cy_; }

private:
    struct Batch {
        std::vector<double> re, im, escRe, escIm;
        std::vector<std::uint32_t> counts, colours;
        std::vector<int> columns;
    };

    Refinement(int cx, int cy, KernelLevel level);
    static Batch MakeBatch();
    void Work();
    bool RefineRow(int row, Batch& b);
    bool RefineBatch(int row, int pels, Batch& b);

    const int cx_, cy_;
    const KernelFn kernel_;
    const EscapeKernelFn escapeKernel_;
    const JuliaKernelFn juliaKernel_;
    std::vector<std::uint32_t> colours_;  // per pel
    std::unique_ptr<std::atomic<std::uint32_t>[]> done_;  // per row: the pass that completed it

    RefineFields fields_;
    const std::uint32_t* counts_ = nullptr;
    const std::atomic<std::uint16_t>* restart_ = nullptr;
    std::uint32_t pass_ = 0;
    std::atomic<std::uint32_t> passNow_{0};  // the pass being refined; 0 stops the workers
    std::atomic<int> next_{0};           // the next row nobody has taken
    std::atomic<std::uint32_t> progress_{0};  // bumped (and waited on) as rows complete or workers stop
    std::atomic<std::int64_t> refined_{0};
    Batch own_;
    std::vector<std::thread> workers_;
};
