// The vector iteration kernel: the counts of a batch of points, each exactly
// the count MandelIterate (or JuliaIterate) gives (same shortcuts, same IEEE
// operations in the same order, NaN parts the limit, infinite parts 0, an
// orbit that repeats the limit), computed several points per vector
// register with each lane refilled as its point escapes.
// One build per instruction-set level; the widest the processor runs is
// chosen at run time.
#pragma once

#include <atomic>
#include <cstdint>

// What ends a batch early: the job's restart flag found set, or the engine
// moved on from the pass the batch belongs to. Either pointer may be null.
struct BatchStop {
    const std::atomic<std::uint16_t>* restart;
    const std::atomic<std::uint32_t>* pass;
    std::uint32_t passOfBatch;
};

// Out of line, in the unit built for every processor: the kernels of the
// wide instruction sets call it and instantiate nothing of <atomic>.
bool BatchStopped(const BatchStop* stop);

// Writes counts[i] = MandelIterate(re[i], im[i], limit) for i < n. Returns
// false when stop ended the batch first; counts are then incomplete.
using KernelFn = bool (*)(const double* re, const double* im, std::uint32_t* counts, int n,
                          std::uint32_t limit, const BatchStop* stop);

// The same counts, and in escapeRe[i], escapeIm[i] each point's iterate at
// its escape step, as MandelIterateToEscape gives them (NaN for a point
// whose count is the limit): what a smooth colouring continues from.
using EscapeKernelFn = bool (*)(const double* re, const double* im, std::uint32_t* counts,
                                double* escapeRe, double* escapeIm, int n, std::uint32_t limit,
                                const BatchStop* stop);

// Writes counts[i] = JuliaIterate(re[i], im[i], cre, cim, limit) for i < n,
// and, when escapeRe and escapeIm are not null, each point's iterate at its
// escape step (NaN for a point whose count is the limit). Returns false when
// stop ended the batch first.
using JuliaKernelFn = bool (*)(const double* re, const double* im, double cre, double cim,
                               std::uint32_t* counts, double* escapeRe, double* escapeIm, int n,
                               std::uint32_t limit, const BatchStop* stop);

enum class KernelLevel { kPortable, kSse2, kAvx2, kAvx512 };
inline constexpr KernelLevel kKernelLevels[] = {KernelLevel::kPortable, KernelLevel::kSse2,
                                                KernelLevel::kAvx2, KernelLevel::kAvx512};

// The level is built into this program and the processor has its instructions.
bool KernelLevelRuns(KernelLevel level);
// The widest level that runs here.
KernelLevel BestKernelLevel();
// The kernels of a level that runs here (another level gives the portable
// one's).
KernelFn KernelOf(KernelLevel level);
EscapeKernelFn EscapeKernelOf(KernelLevel level);
JuliaKernelFn JuliaKernelOf(KernelLevel level);
const char* KernelLevelName(KernelLevel level);
// Points in flight at once in a level's kernel (lanes per vector times the
// vectors interleaved): a batch shorter than this leaves lanes idle.
int KernelLanes(KernelLevel level);

// The steps the kernels have iterated for points in this process, summed
// over the threads (a lane with no point left in its batch is not counted):
// the work periodicity and the shortcuts leave, for the benchmarks.
std::uint64_t KernelStepsRun();
