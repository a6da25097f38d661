// The render engine: the counts of a pass computed ahead of the render
// thread by a pool of worker threads, in the order the render thread draws
// them, with the vector kernel. The render thread stays the one that draws;
// it takes each count from here instead of iterating, waiting (without
// spinning) when the workers have not got that far, and computing a chunk
// itself when no worker has taken it yet (with one computing thread there
// are no workers and it computes everything, chunk by chunk).
//
// The workers take the chunks in order as fast as they can, however far
// ahead of the drawing that is: a pass is computed in one burst on every
// core, after which the workers block and the render thread draws alone.
// (Spreading their work over the whole drawing, with a bounded lead ahead
// of it, made the default view's pass a fifth slower on the machine
// measured: the drawing then ran while every core was busy.) While the
// window thread holds the critical section (a dialog, a zoom selection) the
// workers finish the pass they are on and then block; a restart stops them
// within a chunk.
//
// A picture with no window is computed in a final-only engine (EngineMode):
// its passes have the 1-pel size alone, and the counts live in a ring of
// rows, so that the engine's memory stays small beside the picture's
// whatever its size. There the workers run at most the ring ahead of the
// drawing.
//
// Plain C++: the workers touch nothing of the platform. They compute from a
// copy of the job's fields that the render thread hands over at the start
// of each pass, and they look at the job's restart flag, read as a whole
// word like the render thread reads it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "render/kernel.h"
#include "render/pass_plan.h"

struct DeepFrame;

// The smooth value of deep pel (column, row) of frame (the frame's own
// column and row, flips applied) from its count n and its iterate at the
// escape step as DeepCounts gives them: SmoothTail with the pel's point in
// doubles as c (enough for the continuation: render/deep/deep.h); double(n)
// for a pel that did not escape (n == limit).
double DeepSmoothValue(const DeepFrame& frame, int column, int row, std::uint32_t n, std::uint32_t limit,
                       double escRe, double escIm);

// The fields a pass computes from, copied in the hold that prepares it. A
// view too deep for doubles comes with its deep frame (render/deep/deep.h),
// and its pels are computed from that instead of the bounds; a flipped axis
// (bounds typed in reverse) mirrors the frame's columns or rows.
struct PassFields {
    double xLeft, xRight, yBottom, yTop;
    std::uint32_t limit;
    std::shared_ptr<const DeepFrame> deep = nullptr;
    bool flipX = false, flipY = false;
    // A Julia set of this constant (z starts at the pel's point).
    bool julia = false;
    double juliaRe = 0, juliaIm = 0;
    // The smooth value of each escaping pel as well (RowSmooth), from its
    // iterate at the escape step (render/smooth.h).
    bool smooth = false;
    // The distance estimate of each escaping pel as well (RowDistance), in
    // plane units: the scalar reference's (MandelSmoothDistance,
    // JuliaSmoothDistance), 0 for a pel that did not escape. The deep engine
    // has no derivative: a deep pass's distances are +infinity (no shading).
    bool distance = false;
    // With smooth: RowSmooth holds each pel's fraction mu - count instead
    // of mu (formed in double; 0 for a pel that did not escape), which a
    // float keeps precisely at any count.
    bool fractions = false;
};

// What an engine's passes are. The window's are progressive (every block
// size, the counts of the whole picture kept). A picture with no window
// needs only its final pels: its passes can be of the 1-pel size alone, each
// pel computed from scratch in it (the same counts the progressive pass
// gives), with the counts and smooth values held for a band of rows at a
// time: row r in place r % ringRows. The workers then compute no row before
// the render thread is done with the one ringRows above it (RowDrawn); a
// worker that finds the ring full waits, without spinning, until half of it
// is free again, so that the workers refill it in bursts rather than being
// woken for every row drawn.
struct EngineMode {
    bool finalOnly = false;
    // For finalOnly: the rows held (0: kRingPels pels' worth). At least
    // twice the rows a chunk reaches beyond its first and one more, so that
    // the chunks the render thread awaits are never held by a waiting
    // worker; a picture of no more rows keeps them all.
    int ringRows = 0;
};

// The pels a final-only engine holds the counts of by default: 16 MB of
// counts (and as much of smooth values), 128 rows of the widest pictures,
// all the rows of a picture of up to 4 Mi pels. (On the machine measured,
// rings of 1 to 8 Mi pels gave the fastest passes of a 16384 x 16384
// picture; one of 200 Ki pels was a third slower, and one holding the whole
// picture three times slower, its counts no longer in the processor's
// caches while the render thread drew from them. bench/render_memory
// measures the pass.)
inline constexpr std::int64_t kRingPels = std::int64_t(4) << 20;

class RenderEngine {
public:
    // An engine for images of cxImage x cyImage pels, with `threads`
    // computing threads: the render thread and threads - 1 workers (1: the
    // render thread alone), making passes of the mode's kind.
    // restart is the job's flag: the workers stop a pass when it is set.
    // Null when the memory for the counts cannot be had.
    static std::unique_ptr<RenderEngine> Create(int cxImage, int cyImage, int threads,
                                                const std::atomic<std::uint16_t>* restart,
                                                EngineMode mode = {}, KernelLevel level = BestKernelLevel());
    // Stops the workers (within one look at their stop condition) and joins them.
    ~RenderEngine();
    RenderEngine(const RenderEngine&) = delete;
    RenderEngine& operator=(const RenderEngine&) = delete;

    // Render thread: starts computing a pass of these fields. Waits until
    // the workers have left the last pass (they stop within a chunk).
    void BeginPass(const PassFields& fields);

    // Render thread: makes the counts of the row of blocks of size s that
    // starts at row ready to read with RowCounts: its new points, and those
    // of the coarser sizes before it. False when the job's restart flag was
    // found set first; the pass is then to be abandoned.
    bool RowReady(int s, int row) {
        const std::int64_t last = LastChunkOfRow(plan_, s, row);
        while (chunk_ < last)
            if (!AwaitChunk(std::uint32_t(++chunk_))) return false;
        return true;
    }

    // The counts of row `row`, by column: the count of pel (column, row) is
    // there once RowReady has made its row ready in this pass (at this size
    // or a coarser one), and in a final-only engine until RowDrawn(row).
    const std::uint32_t* RowCounts(int row) const { return &counts_[PelOf(0, row)]; }
    // The smooth values of row `row` in a smooth pass, as RowCounts.
    const float* RowSmooth(int row) const { return &smooth_[PelOf(0, row)]; }
    // The distance estimates of row `row` in a distance pass, as RowCounts.
    const float* RowDistance(int row) const { return &distance_[PelOf(0, row)]; }

    // Render thread, final-only engine: it is done with rows 0 to row of
    // this pass (and reads them no more), so the workers may compute the
    // rows that take their places. Nothing when all the rows are held.
    void RowDrawn(int row);

    int Workers() const { return int(workers_.size()); }
    // The rows whose counts are held at once (the height but in a
    // final-only engine of a larger picture than its ring).
    int RingRows() const { return ringRows_; }
    // How often a worker has found the ring full and waited for the drawing
    // to free rows of it: for the tests and the benchmark.
    std::uint64_t RoomWaits() const { return roomWaits_.load(std::memory_order_relaxed); }
    int Width() const { return cx_; }
    int Height() const { return cy_; }

private:
    // One chunk's points, their pels and their counts.
    struct Batch {
        std::vector<double> re, im;
        std::vector<std::size_t> pel;
        std::vector<std::uint32_t> counts;
        std::vector<int> columns, rows;  // a deep pass's pels
        std::vector<double> escRe, escIm;  // a smooth pass's escape iterates
    };

    RenderEngine(int cxImage, int cyImage, int threads, const std::atomic<std::uint16_t>* restart,
                 EngineMode mode, KernelLevel level);
    // Where the counts of pel (column, row) are held.
    std::size_t PelOf(int column, int row) const {
        const int place = row < ringRows_ ? row : row % ringRows_;
        return std::size_t(place) * std::size_t(cx_) + std::size_t(column);
    }
    bool AwaitChunk(std::uint32_t j);
    bool AwaitRoom(std::uint32_t j, std::uint32_t pass);
    bool Compute(std::uint32_t j, const PassFields& f, std::uint32_t pass, Batch& b);
    void Work();
    void ComputeAhead(std::uint32_t pass, const PassFields& f, Batch& b);
    void WakeRenderThread();

    const int cx_, cy_;
    const PassPlan plan_;
    const int ringRows_;  // the rows held: cy_ but in a final-only engine
    const KernelFn kernel_;
    const EscapeKernelFn escapeKernel_;
    const JuliaKernelFn juliaKernel_;
    const std::atomic<std::uint16_t>* const restart_;
    std::vector<std::uint32_t> counts_;  // per pel
    std::vector<float> smooth_;          // per pel, made with the first smooth pass
    std::vector<float> distance_;        // per pel, made with the first distance pass
    std::unique_ptr<std::atomic<std::uint32_t>[]> done_;  // per chunk: the pass that completed it
    std::atomic<std::uint32_t> next_{0};                  // the next chunk nobody has taken
    std::atomic<std::uint32_t> passNow_{0};  // the pass being computed; its change stops the last one
    std::atomic<std::int64_t> waitingFor_{-1};  // the chunk the render thread waits for
    // A final-only engine's ring: the rows of the pass the render thread is
    // done with, the fewest a waiting worker needs (INT32_MAX: none waits),
    // the waits so far.
    std::atomic<std::int32_t> rowsDrawn_{0};
    std::atomic<std::int32_t> roomWanted_{INT32_MAX};
    std::atomic<std::uint64_t> roomWaits_{0};

    // The render thread's own.
    std::uint32_t pass_ = 0;
    PassFields fields_ = {};
    std::int64_t chunk_ = -1;  // the last chunk RowReady has awaited
    Batch own_;

    // Shared with the workers under m_.
    std::mutex m_;
    std::condition_variable cvWork_;   // workers: a pass is published, or the end
    std::condition_variable cvIdle_;   // render thread: no worker is in a pass any more
    std::condition_variable cvReady_;  // render thread: the chunk it waits for, or a restart
    std::condition_variable cvRoom_;   // workers: rows of the ring freed, or the pass left
    std::uint32_t published_ = 0;
    PassFields publishedFields_ = {};
    int busy_ = 0;  // workers inside a pass
    bool end_ = false;
    std::vector<std::thread> workers_;
};
