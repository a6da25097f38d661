// Choice of the kernel's instruction-set level at run time: the build stays
// portable (no -march), the processor decides.
#include "render/kernel.h"

#include "render/kernel_levels.h"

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
    default:
        return false;
    }
}

KernelLevel BestKernelLevel() {
    KernelLevel best = KernelLevel::kPortable;
    for (KernelLevel level : kKernelLevels)
        if (KernelLevelRuns(level)) best = level;
    return best;
}

KernelFn KernelOf(KernelLevel level) {
    if (!KernelLevelRuns(level)) return IteratePortable;
    switch (level) {
#if defined(__x86_64__)
    case KernelLevel::kSse2:
        return IterateSse2;
    case KernelLevel::kAvx2:
        return IterateAvx2;
    case KernelLevel::kAvx512:
        return IterateAvx512;
#endif
    default:
        return IteratePortable;
    }
}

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
