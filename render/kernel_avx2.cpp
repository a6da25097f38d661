// The kernel for AVX2: four doubles per register. Its code lies in an
// "avx2" target region (no FMA) opened after every include: called only
// where the processor has AVX2.
#include <immintrin.h>

#include <cstdint>

#include "render/kernel_levels.h"
#include "render/mandel.h"
#include "render/shortcuts.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace kernel_avx2 {
namespace {

#include "render/kernel_lanes.h"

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
    static Mask Escaped(Reg sum, Reg four) { return _mm256_cmp_pd(sum, four, _CMP_GE_OQ); }
    static Mask NotBelow(Reg sum, Reg four) { return _mm256_cmp_pd(sum, four, _CMP_NLT_UQ); }
    static Mask Equal(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static Mask AtLeast(Reg a, Reg b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static Reg Blend(Mask m, Reg a, Reg b) { return _mm256_blendv_pd(b, a, m); }
    static Mask Or(Mask a, Mask b) { return _mm256_or_pd(a, b); }
    static Mask And(Mask a, Mask b) { return _mm256_and_pd(a, b); }
    static bool Any(Mask m) { return _mm256_movemask_pd(m) != 0; }
    static unsigned Bits(Mask m) { return unsigned(_mm256_movemask_pd(m)); }
};

}  // namespace

const LevelKernels kKernels = LevelEntries<Avx2, kAvx2Vectors, kAvx2Block, kAvx2Defers>::kTable;

}  // namespace kernel_avx2

#pragma GCC pop_options
