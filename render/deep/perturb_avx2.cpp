// The lanes for AVX2: four pels per register, gathers of the reference by
// each lane's step. Compiled under a target pragma placed after every
// include, so that nothing of a shared header is built with these
// instructions; called only where the processor has them.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "render/deep/perturb.h"
#include "render/deep/perturb_levels.h"

#if defined(__x86_64__)
#pragma GCC target("avx2")
#include "render/deep/perturb_lanes.h"

namespace {

struct Avx2 {
    using Reg = __m256d;
    using Idx = __m128i;
    static constexpr int kWidth = 4;

    static Reg Load(const double* p) { return _mm256_load_pd(p); }
    static void Store(double* p, Reg v) { _mm256_store_pd(p, v); }
    static Reg Set1(double d) { return _mm256_set1_pd(d); }
    static Idx LoadIdx(const std::int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static void StoreIdx(std::int32_t* p, Idx v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static Idx AddIdx(Idx a, Idx b) { return _mm_add_epi32(a, b); }
    static Reg Gather(const double* base, Idx i) {
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, i, all, 8);
    }
    static Reg Mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
    static std::uint64_t GeBits(Reg a, Reg b) { return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_GE_OQ))); }
    static std::uint64_t LtBits(Reg a, Reg b) { return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ))); }
    static std::uint64_t OrderedBits(Reg a, Reg b) { return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_ORD_Q))); }
};

}  // namespace

bool DeepLanesAvx2(const ReferenceOrbit& orbit, const BlaTable& table, const ComplexExp* deltas, int n,
                   std::uint32_t limit, std::uint32_t* counts, double* escRe, double* escIm,
                   const DeepStop* stop) {
    return DeepLanes<Avx2, kDeepAvx2Vectors>(orbit, table, deltas, n, limit, counts, escRe, escIm, stop);
}
#endif
