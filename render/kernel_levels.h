// The kernels of each instruction-set level, for the dispatch in kernel.cpp
// and nothing else. Each level is built in its own unit, kernel_<level>.cpp,
// whose code for a wide set lies in a `#pragma GCC target` region opened
// after every include and in a namespace of its own; the unit's one external
// name is its table. A level's kernels may be called only where
// KernelLevelRuns says the level runs.
#pragma once

#include "render/kernel.h"

struct LevelKernels {
    KernelFn mandel;
    EscapeKernelFn mandelToEscape;
    JuliaKernelFn julia;
};

// Adds a batch's steps to KernelStepsRun (once per batch).
void AddKernelSteps(std::uint64_t steps);

namespace kernel_portable {
extern const LevelKernels kKernels;
}
#if defined(__x86_64__)
namespace kernel_sse2 {
extern const LevelKernels kKernels;
}
namespace kernel_avx2 {
extern const LevelKernels kKernels;
}
namespace kernel_avx512 {
extern const LevelKernels kKernels;
}
#endif

// Vectors interleaved per level: enough independent chains to cover the
// latency of a step (measured in bench/render/kernel_bench).
inline constexpr int kPortableVectors = 4;
inline constexpr int kSse2Vectors = 4;
inline constexpr int kAvx2Vectors = 4;
inline constexpr int kAvx512Vectors = 4;
// Steps per block: in a run without escapes the escape test is taken once
// per block (the rest deferred, see kernel_lanes.h). Measured with
// bench/render/kernel_bench on the seahorse view (short orbits, no interior:
// a failed deferred block costs most there) and the heavy view: 8 for
// AVX-512 (4 was slower on both, 16 no faster), 16 for the two-wide and
// four-wide levels (8 left them 8 to 13 % slower than before on the
// seahorse view, 32 no faster). Each divides kCheckpointEvery.
inline constexpr int kPortableBlock = 16;
inline constexpr int kSse2Block = 16;
inline constexpr int kAvx2Block = 16;
inline constexpr int kAvx512Block = 8;
inline constexpr bool kPortableDefers = true;
inline constexpr bool kSse2Defers = true;
inline constexpr bool kAvx2Defers = true;
inline constexpr bool kAvx512Defers = true;
