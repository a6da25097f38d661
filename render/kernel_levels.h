// The kernel of each instruction-set level, for the dispatch in kernel.cpp
// and nothing else. Each is built in its own unit with that level's compiler
// flags and may be called only where KernelLevelRuns says the level runs.
#pragma once

#include "render/kernel.h"

bool IteratePortable(const double* re, const double* im, std::uint32_t* counts, int n,
                     std::uint32_t limit, const BatchStop* stop);
#if defined(__x86_64__)
bool IterateSse2(const double* re, const double* im, std::uint32_t* counts, int n,
                 std::uint32_t limit, const BatchStop* stop);
bool IterateAvx2(const double* re, const double* im, std::uint32_t* counts, int n,
                 std::uint32_t limit, const BatchStop* stop);
bool IterateAvx512(const double* re, const double* im, std::uint32_t* counts, int n,
                   std::uint32_t limit, const BatchStop* stop);
#endif

// Vectors interleaved per level: enough independent chains to cover the
// latency of a step (measured in bench/render/kernel_bench).
inline constexpr int kPortableVectors = 4;
inline constexpr int kSse2Vectors = 4;
inline constexpr int kAvx2Vectors = 4;
inline constexpr int kAvx512Vectors = 4;
