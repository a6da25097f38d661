// The kernel benchmark's references at each instruction-set level: the
// lane loop as it was before periodicity and the deferred escape test, and
// the bare loop of the same step (see reference_lanes.h).
#pragma once

#include <cstdint>

#include "render/kernel.h"

// The reference lane loop of a level that runs here (the portable one
// otherwise).
KernelFn ReferenceKernelOf(KernelLevel level);

// The bare loop of a level: `pointSteps` point-iterations spread over its
// lanes. Returns a sum of the iterates.
double BareLoopOf(KernelLevel level, std::uint64_t pointSteps);
