// The kernel benchmark's references at each level, each in its own
// namespace and, for the wide sets, its own target region after every
// include, as the kernel units are built.
#include "bench/render/reference_kernel.h"

#include <cstdint>

#include "render/kernel.h"
#include "render/shortcuts.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace reference_portable {
namespace {

#include "bench/render/reference_lanes.h"

// The vector type V that RunLanes, IterateLanes and BareLoop are instantiated with, written in the
// compiler's vector extensions instead of intrinsics, so it needs no particular instruction set. A
// comparison yields a Mask whose lanes are 64-bit integers: -1 where true, 0 where false.
struct Portable {
    typedef double Reg __attribute__((vector_size(16)));
    typedef long long Mask __attribute__((vector_size(16)));
    static constexpr int kWidth = 2;

    // Copied with memcpy, so p needs no alignment here, unlike the aligned loads of the wide sets
    // below.
    static Reg Load(const double* p) {
        Reg r;
        __builtin_memcpy(&r, p, sizeof r);
        return r;
    }
    static void Store(double* p, Reg v) { __builtin_memcpy(p, &v, sizeof v); }
    static Reg Set1(double d) { return Reg{d, d}; }
    static Reg Mul(Reg a, Reg b) { return a * b; }
    static Reg Add(Reg a, Reg b) { return a + b; }
    static Reg Sub(Reg a, Reg b) { return a - b; }
    // An ordered comparison: a sum of exactly 4 escapes, a NaN sum does not. IterateLanes answers
    // NaN points before they reach a lane.
    static Mask Escaped(Reg sum, Reg four) { return sum >= four; }
    static Mask NotBelow(Reg sum, Reg four) { return ~(sum < four); }
    static Mask Equal(Reg a, Reg b) { return a == b; }
    static Mask AtLeast(Reg a, Reg b) { return a >= b; }
    static Reg Blend(Mask m, Reg a, Reg b) { return (Reg)(((Mask)a & m) | ((Mask)b & ~m)); }
    static Mask Or(Mask a, Mask b) { return a | b; }
    static bool Any(Mask m) { return (m[0] | m[1]) != 0; }
    // Lane 0 goes to bit 0, the order RunLanes relies on when it shifts each vector's bits by u *
    // W. A true lane is -1, so & 1 leaves one bit: the mask {0, -1} gives 2.
    static unsigned Bits(Mask m) {
        return unsigned(m[0] & 1) | unsigned(m[1] & 1) << 1;
    }
};

}  // namespace

// Four interleaved vectors of two doubles: 8 points are in flight at once.
KernelFn Kernel() { return IterateLanes<Portable, 4>; }
// Turns point-iterations into steps of all 8 lanes, rounding down: 1003 gives 125 steps, which is
// 1000 point-iterations, and fewer than 8 give none.
double Bare(std::uint64_t pointSteps) { return BareLoop<Portable, 4>(std::int64_t(pointSteps / (Portable::kWidth * 4))); }

}  // namespace reference_portable

#if defined(__x86_64__)
namespace reference_sse2 {
namespace {

#include "bench/render/reference_lanes.h"

// The same operations with intrinsics. Load and Store need 16-byte alignment; the callers' arrays
// are alignas(64) and are stepped by whole vectors, which keeps it. A Mask is a double register
// with all bits of a true lane set.
struct Sse2 {
    using Reg = __m128d;
    using Mask = __m128d;
    static constexpr int kWidth = 2;

    static Reg Load(const double* p) { return _mm_load_pd(p); }
    static void Store(double* p, Reg v) { _mm_store_pd(p, v); }
    static Reg Set1(double d) { return _mm_set1_pd(d); }
    static Reg Mul(Reg a, Reg b) { return _mm_mul_pd(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm_add_pd(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm_sub_pd(a, b); }
    static Mask Escaped(Reg sum, Reg four) { return _mm_cmpge_pd(sum, four); }
    static Mask NotBelow(Reg sum, Reg four) { return _mm_cmpnlt_pd(sum, four); }
    static Mask Equal(Reg a, Reg b) { return _mm_cmpeq_pd(a, b); }
    static Mask AtLeast(Reg a, Reg b) { return _mm_cmpge_pd(a, b); }
    static Reg Blend(Mask m, Reg a, Reg b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
    static Mask Or(Mask a, Mask b) { return _mm_or_pd(a, b); }
    static bool Any(Mask m) { return _mm_movemask_pd(m) != 0; }
    // Collects the lanes' sign bits, lane 0 lowest, as the portable Bits does.
    static unsigned Bits(Mask m) { return unsigned(_mm_movemask_pd(m)); }
};

}  // namespace

KernelFn Kernel() { return IterateLanes<Sse2, 4>; }
double Bare(std::uint64_t pointSteps) { return BareLoop<Sse2, 4>(std::int64_t(pointSteps / (Sse2::kWidth * 4))); }

}  // namespace reference_sse2
#endif

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace reference_avx2 {
namespace {

#include "bench/render/reference_lanes.h"

// Four lanes, 32-byte alignment. The lane templates are included again inside this target region
// so that they are compiled for AVX2 along with the intrinsics they inline; code from here may run
// only on a processor that has AVX2.
struct Avx2 {
    using Reg = __m256d;
    using Mask = __m256d;
    static constexpr int kWidth = 4;

    static Reg Load(const double* p) { return _mm256_load_pd(p); }
    static void Store(double* p, Reg v) { _mm256_store_pd(p, v); }
    static Reg Set1(double d) { return _mm256_set1_pd(d); }
    static Reg Mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
    // Ordered and quiet, so NaN compares false as it does at the other levels.
    static Mask Escaped(Reg sum, Reg four) { return _mm256_cmp_pd(sum, four, _CMP_GE_OQ); }
    static Mask NotBelow(Reg sum, Reg four) { return _mm256_cmp_pd(sum, four, _CMP_NLT_UQ); }
    static Mask Equal(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static Mask AtLeast(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static Reg Blend(Mask m, Reg a, Reg b) { return _mm256_blendv_pd(b, a, m); }
    static Mask Or(Mask a, Mask b) { return _mm256_or_pd(a, b); }
    static bool Any(Mask m) { return _mm256_movemask_pd(m) != 0; }
    static unsigned Bits(Mask m) { return unsigned(_mm256_movemask_pd(m)); }
};

}  // namespace

// 16 points in flight.
KernelFn Kernel() { return IterateLanes<Avx2, 4>; }
double Bare(std::uint64_t pointSteps) { return BareLoop<Avx2, 4>(std::int64_t(pointSteps / (Avx2::kWidth * 4))); }

}  // namespace reference_avx2
#pragma GCC pop_options
#endif

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx512f")
namespace reference_avx512 {
namespace {

#include "bench/render/reference_lanes.h"

// Eight lanes. Load and Store need 64-byte alignment, exactly what the callers' alignas(64) arrays
// give, so that alignment must not be lowered. Comparisons yield a bit mask, one bit per lane, not
// a vector.
struct Avx512 {
    using Reg = __m512d;
    using Mask = __mmask8;
    static constexpr int kWidth = 8;

    static Reg Load(const double* p) { return _mm512_load_pd(p); }
    static void Store(double* p, Reg v) { _mm512_store_pd(p, v); }
    static Reg Set1(double d) { return _mm512_set1_pd(d); }
    static Reg Mul(Reg a, Reg b) { return _mm512_mul_pd(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm512_add_pd(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm512_sub_pd(a, b); }
    static Mask Escaped(Reg sum, Reg four) { return _mm512_cmp_pd_mask(sum, four, _CMP_GE_OQ); }
    static Mask NotBelow(Reg sum, Reg four) { return _mm512_cmp_pd_mask(sum, four, _CMP_NLT_UQ); }
    static Mask Equal(Reg a, Reg b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static Mask AtLeast(Reg a, Reg b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    static Reg Blend(Mask m, Reg a, Reg b) { return _mm512_mask_blend_pd(m, b, a); }
    // The operands are promoted to int by |, hence the cast back.
    static Mask Or(Mask a, Mask b) { return Mask(a | b); }
    static bool Any(Mask m) { return m != 0; }
    // The mask already has lane 0 in bit 0.
    static unsigned Bits(Mask m) { return m; }
};

}  // namespace

// 32 points in flight, within the 64 that IterateLanes can report in one word.
KernelFn Kernel() { return IterateLanes<Avx512, 4>; }
// The step is 32 point-iterations wide, so more is lost to rounding: 1003 gives 31 steps, 992
// point-iterations.
double Bare(std::uint64_t pointSteps) { return BareLoop<Avx512, 4>(std::int64_t(pointSteps / (Avx512::kWidth * 4))); }

}  // namespace reference_avx512
#pragma GCC pop_options
#endif

// The level is tested before any wide function is called, because even the small Kernel()
// functions are compiled for their level's instructions.
KernelFn ReferenceKernelOf(KernelLevel level) {
    if (!KernelLevelRuns(level)) return reference_portable::Kernel();
    switch (level) {
#if defined(__x86_64__)
    case KernelLevel::kSse2:
        return reference_sse2::Kernel();
    case KernelLevel::kAvx2:
        return reference_avx2::Kernel();
    case KernelLevel::kAvx512:
        return reference_avx512::Kernel();
#endif
    // The portable level, and on other processors than x86-64 each level, since the cases above
    // are then compiled out.
    default:
        return reference_portable::Kernel();
    }
}

// Falls back to the portable loop under the same test as ReferenceKernelOf, so a level's reference
// and its bare loop have the same number of lanes and their times can be compared.
double BareLoopOf(KernelLevel level, std::uint64_t pointSteps) {
    const std::uint64_t steps = pointSteps;
    switch (KernelLevelRuns(level) ? level : KernelLevel::kPortable) {
#if defined(__x86_64__)
    case KernelLevel::kSse2:
        return reference_sse2::Bare(steps);
    case KernelLevel::kAvx2:
        return reference_avx2::Bare(steps);
    case KernelLevel::kAvx512:
        return reference_avx512::Bare(steps);
#endif
    default:
        return reference_portable::Bare(steps);
    }
}
