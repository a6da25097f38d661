// The deep engine: the counts of views too deep for doubles, each pel
// iterated as its difference from one reference orbit computed with MPFR,
// with runs of steps skipped through a bilinear approximation table.
//
// Geometry: an image of cx x cy pels, row 0 at the bottom; pel (column,
// row) stands for the point (cre + (column - cx/2) scale,
// cim + (row - cy/2) scale), exactly. A count means what MandelIterate's
// means: z starts at the point, the count is the number of steps taken
// before |z|^2 >= 4, and the limit means "did not escape" (no cap on steps
// or skips ever gives it).
//
// Plain C++ and MPFR: no platform, no threads of its own.
#pragma once

#include <mpfr.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "render/deep/bla.h"
#include "render/deep/floatexp.h"
#include "render/deep/reference.h"

struct DeepParams {
    mpfr_srcptr cre, cim;  // the centre
    mpfr_srcptr scale;     // the distance between two neighbouring pels
    int cx, cy;
    std::uint32_t limit;
    // The skipping table's tolerance (bla.h); the default was chosen by
    // measuring counts against direct MPFR iteration.
    double blaTolerance = kBlaTolerance;
};

// What ends DeepCounts early, read as the render engine's BatchStop reads
// (same fields): the job's restart flag found set, or the engine moved on
// from the pass the batch belongs to. Either pointer may be null.
struct DeepStop {
    const std::atomic<std::uint16_t>* restart;
    const std::atomic<std::uint32_t>* pass;
    std::uint32_t passOfBatch;
};

// Everything the pels of one view need: shared, read-only, by every thread
// that computes counts.
struct DeepFrame {
    std::shared_ptr<const ReferenceOrbit> orbit;
    std::shared_ptr<const BlaTable> table;
    ComplexExp offset;  // the centre minus the reference point
    double centreRe = 0, centreIm = 0;  // the centre rounded to doubles (DeepPelPoint)
    FloatExp scale;
    int cx, cy;
    std::uint32_t limit;
    int precision;  // what this view needs (DeepPrecision)
};

// True once pels can no longer be told apart well enough in doubles at the
// view's position: the distance between pels is below 64 units in the last
// place of the largest coordinate in the view (2^(e - 46) for a largest
// magnitude in [2^e, 2^(e+1))). Above it, the double engine's pel grid is
// within 1/128 of a pel of the exact one.
bool NeedsDeep(mpfr_srcptr cre, mpfr_srcptr cim, mpfr_srcptr scale, int cx, int cy);

// The bits that tell the view's pels apart: log2 of (largest coordinate
// magnitude, at least 1, over scale), rounded up, plus log2 of the larger
// side. The reference orbit is computed with 64 bits more, and 32 more for
// zooms into the view, and kept while it has at least the 64.
int DeepViewBits(mpfr_srcptr cre, mpfr_srcptr cim, mpfr_srcptr scale, int cx, int cy);

// Computes the reference orbit and the tables for a view, on the calling
// thread. Reuses previous's orbit when it still serves (enough precision,
// its point close to the new view, extended when the limit went up) and
// its table when that still holds. Returns null within a few milliseconds
// of restart reading non-zero. progress (if any) gets the share done.
std::shared_ptr<const DeepFrame> PrepareDeepFrame(const DeepParams& params, const DeepFrame* previous,
                                                  const std::atomic<std::uint16_t>* restart,
                                                  const std::function<void(double)>& progress);

// How the pels' plain steps in doubles are taken: one pel at a time, or
// several in vector lanes (the same counts, bit for bit). The widest level
// the processor runs is chosen at run time.
enum class DeepLevel { kScalar, kAvx2, kAvx512 };
inline constexpr DeepLevel kDeepLevels[] = {DeepLevel::kScalar, DeepLevel::kAvx2, DeepLevel::kAvx512};
bool DeepLevelRuns(DeepLevel level);
DeepLevel BestDeepLevel();
const char* DeepLevelName(DeepLevel level);

// counts[i] = the count of pel (columns[i], rows[i]) for i < n. Thread-safe:
// any number of threads may call it on one frame at once. Returns false
// when stop ended it first (counts are then incomplete). With escRe and
// escIm (both or neither; null costs nothing), also the pel's iterate at
// its escape step, z = Z_m + eps as the escape test formed it, rounded to
// doubles (|z| >= 2 there, well within their range), NaN for a pel that
// did not escape: the same bits at every level, as the counts.
bool DeepCounts(const DeepFrame& frame, const int* columns, const int* rows, int n,
                std::uint32_t* counts, const DeepStop* stop, double* escRe = nullptr, double* escIm = nullptr);
// The same at a given level (one that runs here; another gives the scalar one).
bool DeepCountsAt(DeepLevel level, const DeepFrame& frame, const int* columns, const int* rows, int n,
                  std::uint32_t* counts, const DeepStop* stop, double* escRe = nullptr,
                  double* escIm = nullptr);

// The point of pel (column, row) in doubles: the centre rounded to doubles
// plus (column - cx/2) scale, (row - cy/2) scale, as doubles. The pels of a
// deep view are not told apart by it; it is the constant c of the smooth
// value's continuation (smooth.h's SmoothTail from the escaping iterate):
// after the escape |z| is 2 ... 2^32, so c's bits below 2^-53 of it do
// not change that value's float.
void DeepPelPoint(const DeepFrame& frame, int column, int row, double* re, double* im);

// The offset of pel (column, row) from the reference point.
ComplexExp PelDelta(const DeepFrame& frame, int column, int row);
