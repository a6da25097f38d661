// The kernel for AVX-512 (the foundation instructions): eight doubles per
// register, compares into mask registers. Its code lies in an "avx512f"
// target region opened after every include: called only where the
// processor has it. The foundation set includes fused multiply-add, which
// the compiler would otherwise be free to form from a product and a sum:
// -ffp-contract=off, which every unit is built with, forbids that.
#include <immintrin.h>

#include <cstdint>

#include "render/kernel_levels.h"
#include "render/mandel.h"
#include "render/shortcuts.h"

#pragma GCC push_options
#pragma GCC target("avx512f")

namespace kernel_avx512 {
namespace {

#include "render/kernel_lanes.h"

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
    static Mask Or(Mask a, Mask b) { return Mask(a | b); }
    static Mask And(Mask a, Mask b) { return Mask(a & b); }
    static bool Any(Mask m) { return m != 0; }
    static unsigned Bits(Mask m) { return m; }
};

}  // namespace

const LevelKernels kKernels = LevelEntries<Avx512, kAvx512Vectors, kAvx512Block, kAvx512Defers>::kTable;

}  // namespace kernel_avx512

#pragma GCC pop_options
