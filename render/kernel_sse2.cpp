// The kernel for SSE2, which every x86-64 processor has: two doubles per
// register. The baseline of the build, so no target region.
#include <emmintrin.h>

#include <cstdint>

#include "render/kernel_levels.h"
#include "render/mandel.h"
#include "render/shortcuts.h"

namespace kernel_sse2 {
namespace {

#include "render/kernel_lanes.h"

// A comparison fills a lane with all ones or all zeros, so a Mask is a bit pattern for the bitwise
// helpers below, not a number to calculate with.
struct Sse2 {
    using Reg = __m128d;
    using Mask = __m128d;
    static constexpr int kWidth = 2;

    // The aligned load and store need p on a 16-byte boundary and can fault elsewhere.
    static Reg Load(const double* p) { return _mm_load_pd(p); }
    static void Store(double* p, Reg v) { _mm_store_pd(p, v); }
    static Reg Set1(double d) { return _mm_set1_pd(d); }
    static Reg Mul(Reg a, Reg b) { return _mm_mul_pd(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm_add_pd(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm_sub_pd(a, b); }
    static Mask Escaped(Reg sum, Reg four) { return _mm_cmpge_pd(sum, four); }
    // Differs from Escaped only when a part is NaN: true here, false there.
    static Mask NotBelow(Reg sum, Reg four) { return _mm_cmpnlt_pd(sum, four); }
    static Mask Equal(Reg a, Reg b) { return _mm_cmpeq_pd(a, b); }
    static Mask AtLeast(Reg a, Reg b) { return _mm_cmpge_pd(a, b); }
    // Set lanes of m take a, clear lanes take b; andnot inverts its first operand.
    static Reg Blend(Mask m, Reg a, Reg b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
    static Mask Or(Mask a, Mask b) { return _mm_or_pd(a, b); }
    static Mask And(Mask a, Mask b) { return _mm_and_pd(a, b); }
    static bool Any(Mask m) { return _mm_movemask_pd(m) != 0; }
    // Lane 0 is bit 0, so a mask set only in the upper lane gives 2.
    static unsigned Bits(Mask m) { return unsigned(_mm_movemask_pd(m)); }
};

}  // namespace

const LevelKernels kKernels = LevelEntries<Sse2, kSse2Vectors, kSse2Block, kSse2Defers>::kTable;

}  // namespace kernel_sse2
