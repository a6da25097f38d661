// Choice of the kernel's instruction-set level at run time: the build stays
// portable (no -march), the processor decides.
#include "render/kernel.h"

#include "render/kernel_levels.h"

namespace {

// One total for the whole process: a kernel sums a batch's steps locally and adds them here once,
// as the batch ends or is stopped, so threads seldom contend for it.
std::atomic<std::uint64_t> cKernelSteps{0};

}  // namespace

// Relaxed order is enough: the atomic add loses no concurrent addition, and no other data is
// published through the total.
void AddKernelSteps(std::uint64_t steps) { cKernelSteps.fetch_add(steps, std::memory_order_relaxed); }

std::uint64_t KernelStepsRun() { return cKernelSteps.load(std::memory_order_relaxed); }

bool BatchStopped(const BatchStop* stop) {
    if (stop == nullptr) return false;
    if (stop->restart != nullptr && stop->restart->load(std::memory_order_relaxed) != 0) return true;
    // Tests for a different pass, not a later one, so a counter that wraps still ends the batch:
    // one made for pass 7 stops once 8 is read.
    return stop->pass != nullptr && stop->pass->load(std::memory_order_relaxed) != stop->passOfBatch;
}

bool KernelLevelRuns(KernelLevel level) {
    switch (level) {
    case KernelLevel::kPortable:
        return true;
#if defined(__x86_64__)
    case KernelLevel::kSse2:
        return true;  // part of x86-64
    case KernelLevel::kAvx2:
        return __builtin_cpu_supports("avx2");
    case KernelLevel::kAvx512:
        return __builtin_cpu_supports("avx512f");
#endif
    // Without x86-64 the wide levels end here, which keeps KernelsOf from looking for their
    // tables.
    default:
        return false;
    }
}

KernelLevel BestKernelLevel() {
    KernelLevel best = KernelLevel::kPortable;
    // Relies on kKernelLevels running from narrowest to widest, as the last level that runs wins:
    // with AVX2 but no AVX-512F, best ends as kAvx2.
    for (KernelLevel level : kKernelLevels)
        if (KernelLevelRuns(level)) best = level;
    return best;
}

namespace {

// The entry table of a level that runs here (another level gives the
// portable one's).
const LevelKernels& KernelsOf(KernelLevel level) {
    // Checked before any wide table is handed out, since its code would fault on a processor
    // lacking the instructions.
    if (!KernelLevelRuns(level)) return kernel_portable::kKernels;
    switch (level) {
#if defined(__x86_64__)
    case KernelLevel::kSse2:
        return kernel_sse2::kKernels;
    case KernelLevel::kAvx2:
        return kernel_avx2::kKernels;
    case KernelLevel::kAvx512:
        return kernel_avx512::kKernels;
#endif
    default:
        return kernel_portable::kKernels;
    }
}

}  // namespace

KernelFn KernelOf(KernelLevel level) { return KernelsOf(level).mandel; }
EscapeKernelFn EscapeKernelOf(KernelLevel level) { return KernelsOf(level).mandelToEscape; }
JuliaKernelFn JuliaKernelOf(KernelLevel level) { return KernelsOf(level).julia; }

const char* KernelLevelName(KernelLevel level) {
    switch (level) {
    case KernelLevel::kSse2:
        return "SSE2";
    case KernelLevel::kAvx2:
        return "AVX2";
    case KernelLevel::kAvx512:
        return "AVX-512";
    default:
        return "portable";
    }
}

// Answers for the level named without asking the processor, whereas KernelsOf falls back to
// portable, so pass a level that runs.
int KernelLanes(KernelLevel level) {
    switch (level) {
    case KernelLevel::kSse2:
        return 2 * kSse2Vectors;
    case KernelLevel::kAvx2:
        return 4 * kAvx2Vectors;
    case KernelLevel::kAvx512:
        return 8 * kAvx512Vectors;
    default:
        return 2 * kPortableVectors;
    }
}
