// The lanes of each instruction-set level, for the dispatch in deep.cpp
// and nothing else. escRe, escIm (both null or both not) get each pel's
// escaping iterate, as PelCount's. Each is built in its own unit under its level's target
// pragma and may be called only where DeepLevelRuns says the level runs.
#pragma once

#include <cstdint>

#include "render/deep/perturb.h"

#if defined(__x86_64__)
bool DeepLanesAvx2(const ReferenceOrbit& orbit, const BlaTable& table, const ComplexExp* deltas, int n,
                   std::uint32_t limit, std::uint32_t* counts, double* escRe, double* escIm,
                   const DeepStop* stop);
bool DeepLanesAvx512(const ReferenceOrbit& orbit, const BlaTable& table, const ComplexExp* deltas, int n,
                     std::uint32_t limit, std::uint32_t* counts, double* escRe, double* escIm,
                   const DeepStop* stop);
#endif

// Vectors interleaved per level: one AVX-512 vector (eight lanes) was
// faster than two on every view of the benchmark; with more lanes, one of
// them leaves the vector loop more often.
inline constexpr int kDeepAvx2Vectors = 2;
inline constexpr int kDeepAvx512Vectors = 1;
