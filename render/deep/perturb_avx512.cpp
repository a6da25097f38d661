// The lanes for AVX-512 (the foundation instructions): eight pels per
// register, gathers of the reference by each lane's step, compares into
// mask registers. Compiled under a target pragma placed after every
// include, so that nothing of a shared header is built with these
// instructions; called only where the processor has them.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "render/deep/perturb.h"
#include "render/deep/perturb_levels.h"

#if defined(__x86_64__)
#pragma GCC target("avx512f")
#include "render/deep/perturb_lanes.h"

namespace {

struct Avx512 {
    using Reg = __m512d;
    using Idx = __m256i;
    static constexpr int kWidth = 8;

    static Reg Load(const double* p) { return _mm512_load_pd(p); }
    static void Store(double* p, Reg v) { _mm512_store_pd(p, v); }
    static Reg Set1(double d) { return _mm512_set1_pd(d); }
    static Idx LoadIdx(const std::int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static void StoreIdx(std::int32_t* p, Idx v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
    static Idx AddIdx(Idx a, Idx b) { return _mm256_add_epi32(a, b); }
    static Reg Gather(const double* base, Idx i) {
        return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), __mmask8(0xff), i, base, 8);
    }
    static Reg Mul(Reg a, Reg b) { return _mm512_mul_pd(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm512_add_pd(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm512_sub_pd(a, b); }
    static std::uint64_t GeBits(Reg a, Reg b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
    static std::uint64_t LtBits(Reg a, Reg b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static std::uint64_t OrderedBits(Reg a, Reg b) { return _mm512_cmp_pd_mask(a, b, _CMP_ORD_Q); }
};

}  // namespace

bool DeepLanesAvx512(const ReferenceOrbit& orbit, const BlaTable& table, const ComplexExp* deltas, int n,
                     std::uint32_t limit, std::uint32_t* counts, double* escRe, double* escIm,
                     const DeepStop* stop) {
    return DeepLanes<Avx512, kDeepAvx512Vectors>(orbit, table, deltas, n, limit, counts, escRe, escIm, stop);
}
#endif
