// One pel's count by perturbation: its difference eps from the reference
// orbit, iterated in doubles while |eps| is within their range and as a
// ComplexExp below it, skipping runs of steps through the table while
// |eps| is small, and rebased onto the orbit's start (eps := Z_m + eps,
// m := 0) when |Z_m + eps| < |eps| or at the orbit's end, so that no pel
// needs glitch detection. Shared by the scalar path and the lanes.
#pragma once

#include <cstdint>

#include "render/deep/bla.h"
#include "render/deep/deep.h"
#include "render/deep/floatexp.h"
#include "render/deep/reference.h"

// Steps (counted with the skipped ones) between two looks at the stop.
inline constexpr std::uint32_t kDeepPollSteps = 1u << 16;

// True when stop says to end.
bool DeepStopped(const DeepStop* stop);

// The count of the pel at delta from the reference point. When stop ends
// it first, sets *stopped and returns 0.
std::uint32_t PelCount(const ReferenceOrbit& orbit, const BlaTable& table, const ComplexExp& delta,
                       std::uint32_t limit, const DeepStop* stop, bool* stopped);
