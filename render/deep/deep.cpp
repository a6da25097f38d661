#include "render/deep/deep.h"

#include <algorithm>
#include <cmath>

#include "render/deep/perturb.h"
#include "render/deep/perturb_levels.h"

namespace {

// A reference point is kept for a new view while it lies within this many
// half-diagonals of the view's centre: pels far from it would skip less.
constexpr double kReuseDistance = 16.0;
// A table is kept while the view's largest delta is within this factor
// below the one it was built for (its radii are then at most this much
// too cautious).
constexpr double kTableReuseFactor = 16.0;

// The largest |coordinate| of the view (at least its centre's), rounded up.
void LargestCoordinate(mpfr_ptr out, mpfr_srcptr cre, mpfr_srcptr cim, mpfr_srcptr scale, int cx, int cy) {
    MpfrNumber a(64), b(64);
    mpfr_mul_d(a.get(), scale, 0.5 * cx, MPFR_RNDU);
    mpfr_abs(b.get(), cre, MPFR_RNDU);
    mpfr_add(a.get(), a.get(), b.get(), MPFR_RNDU);
    MpfrNumber c(64), d(64);
    mpfr_mul_d(c.get(), scale, 0.5 * cy, MPFR_RNDU);
    mpfr_abs(d.get(), cim, MPFR_RNDU);
    mpfr_add(c.get(), c.get(), d.get(), MPFR_RNDU);
    mpfr_max(out, a.get(), c.get(), MPFR_RNDU);
}

// The orbit of the pel of a coarse grid over the view that iterates
// longest with the given orbit as reference, when it iterates longer than
// that orbit lasts; null otherwise (or on a restart).
std::shared_ptr<const ReferenceOrbit> LongerReference(const DeepParams& p, DeepFrame& frame,
                                                      const std::shared_ptr<ReferenceOrbit>& first,
                                                      FloatExp halfDiagonal, int precision, std::uint32_t steps,
                                                      const std::atomic<std::uint16_t>* restart,
                                                      const std::function<void(double)>& progress) {
    BlaTable table;
    if (!BuildBla(*first, Add(Abs(frame.offset), halfDiagonal), p.blaTolerance, &table, restart)) return nullptr;
    frame.orbit = first;
    DeepStop stop = {restart, nullptr, 0};
    constexpr int kGrid = 16;
    std::uint32_t bestCount = first->length;
    int bestCol = -1, bestRow = -1;
    for (int gy = 0; gy < kGrid; ++gy)
        for (int gx = 0; gx < kGrid; ++gx) {
            int col = (2 * gx + 1) * p.cx / (2 * kGrid), row = (2 * gy + 1) * p.cy / (2 * kGrid);
            bool stopped = false;
            std::uint32_t count = PelCount(*first, table, PelDelta(frame, col, row), frame.limit, &stop, &stopped);
            if (stopped) return nullptr;
            if (count > bestCount) {
                bestCount = count;
                bestCol = col;
                bestRow = row;
            }
        }
    if (bestCol < 0) return nullptr;
    const mpfr_prec_t wp = std::max<mpfr_prec_t>(precision, mpfr_get_prec(p.scale) + 64);
    MpfrNumber re(wp), im(wp), t(mpfr_get_prec(p.scale) + 64);
    mpfr_mul_d(t.get(), p.scale, bestCol - 0.5 * p.cx, MPFR_RNDN);
    mpfr_add(re.get(), p.cre, t.get(), MPFR_RNDN);
    mpfr_mul_d(t.get(), p.scale, bestRow - 0.5 * p.cy, MPFR_RNDN);
    mpfr_add(im.get(), p.cim, t.get(), MPFR_RNDN);
    auto second = std::make_shared<ReferenceOrbit>(StartOrbit(re.get(), im.get(), precision));
    auto secondHalf = [&](double share) {
        if (progress) progress(0.5 + 0.5 * share);
    };
    if (!ExtendOrbit(*second, steps, restart, secondHalf)) return nullptr;
    if (second->length <= first->length && second->end == OrbitEnd::kEscaped) return nullptr;
    return second;
}

}  // namespace

bool NeedsDeep(mpfr_srcptr cre, mpfr_srcptr cim, mpfr_srcptr scale, int cx, int cy) {
    MpfrNumber big(64);
    LargestCoordinate(big.get(), cre, cim, scale, cx, cy);
    // floor(log2 big), no lower than the doubles' smallest normal exponent
    // (below it the spacing of doubles is fixed at 2^-1074).
    long e = mpfr_zero_p(big.get()) ? -1022 : std::max<long>(mpfr_get_exp(big.get()) - 1, -1022);
    return mpfr_cmp_ui_2exp(scale, 1, e - 46) < 0;
}

int DeepViewBits(mpfr_srcptr cre, mpfr_srcptr cim, mpfr_srcptr scale, int cx, int cy) {
    MpfrNumber big(64);
    LargestCoordinate(big.get(), cre, cim, scale, cx, cy);
    long eBig = std::max<long>(mpfr_get_exp(big.get()), 1);
    long eScale = mpfr_get_exp(scale);
    int side = std::max(std::max(cx, cy), 1);
    int sideBits = 0;
    while ((1L << sideBits) < side) ++sideBits;
    return int(eBig - eScale + 1) + sideBits;
}

ComplexExp PelDelta(const DeepFrame& f, int column, int row) {
    double dx = (2.0 * column - f.cx) * 0.5, dy = (2.0 * row - f.cy) * 0.5;
    return Add(f.offset, Normalized(dx * f.scale.m, dy * f.scale.m, f.scale.e));
}

void DeepPelPoint(const DeepFrame& f, int column, int row, double* re, double* im) {
    const double scale = ToDouble(f.scale);
    *re = f.centreRe + (column - 0.5 * f.cx) * scale;
    *im = f.centreIm + (row - 0.5 * f.cy) * scale;
}

std::shared_ptr<const DeepFrame> PrepareDeepFrame(const DeepParams& p, const DeepFrame* previous,
                                                  const std::atomic<std::uint16_t>* restart,
                                                  const std::function<void(double)>& progress) {
    auto frame = std::make_shared<DeepFrame>();
    frame->cx = p.cx;
    frame->cy = p.cy;
    frame->limit = p.limit;
    frame->scale = FromMpfr(p.scale);
    frame->centreRe = mpfr_get_d(p.cre, MPFR_RNDN);
    frame->centreIm = mpfr_get_d(p.cim, MPFR_RNDN);
    frame->precision = DeepViewBits(p.cre, p.cim, p.scale, p.cx, p.cy);
    // The orbit needs the view's bits and 64 more; it is computed with 32
    // more again, so that zooms in keep it until the view is 2^32 times
    // deeper.
    const int precision = frame->precision + 64;
    const int headroom = 32;

    // The half-diagonal, the largest distance of a pel from the centre.
    FloatExp halfDiagonal = Mul(frame->scale, ToFloatExp(0.5 * std::hypot(double(p.cx), double(p.cy))));

    // The offset of the centre from a reference point, exact to the
    // precision of both.
    auto offsetFrom = [&](const ReferenceOrbit& o) {
        mpfr_prec_t wp = std::max({mpfr_get_prec(p.cre), mpfr_get_prec(p.cim), mpfr_prec_t(o.precision)}) + 8;
        MpfrNumber dr(wp), di(wp);
        mpfr_sub(dr.get(), p.cre, o.cre.get(), MPFR_RNDN);
        mpfr_sub(di.get(), p.cim, o.cim.get(), MPFR_RNDN);
        return FromMpfr(dr.get(), di.get());
    };

    std::shared_ptr<const ReferenceOrbit> orbit;
    const std::uint32_t steps = std::min(std::max(p.limit, 1u), kMaxReferenceSteps);
    if (previous != nullptr && previous->orbit != nullptr && previous->orbit->precision >= precision) {
        ComplexExp offset = offsetFrom(*previous->orbit);
        if (!Less(Mul(halfDiagonal, ToFloatExp(kReuseDistance)), Abs(offset))) {
            const ReferenceOrbit& old = *previous->orbit;
            if (old.end == OrbitEnd::kLimit && old.length < steps) {
                auto longer = std::make_shared<ReferenceOrbit>(CopyOrbit(old));
                if (!ExtendOrbit(*longer, steps, restart, progress)) return nullptr;
                orbit = longer;
            } else {
                orbit = previous->orbit;
            }
            frame->offset = offset;
        }
    }
    if (orbit == nullptr) {
        // On the real axis when the view reaches it: real points then stay
        // exactly real (their differences from a real orbit have no
        // imaginary part to round), as they do in a direct iteration. Off
        // it, the antenna's pels would escape from the rounding of a part
        // that is exactly 0.
        MpfrNumber reach(64), zero(64);
        mpfr_mul_d(reach.get(), p.scale, 0.5 * p.cy, MPFR_RNDN);
        mpfr_set_zero(zero.get(), 1);
        bool onAxis = mpfr_cmpabs(p.cim, reach.get()) <= 0;
        auto fresh = std::make_shared<ReferenceOrbit>(StartOrbit(p.cre, onAxis ? zero.get() : p.cim, precision + headroom));
        auto firstHalf = [&](double share) {
            if (progress) progress(0.5 * share);
        };
        if (!ExtendOrbit(*fresh, steps, restart, firstHalf)) return nullptr;
        frame->offset = offsetFrom(*fresh);
        // A centre that escapes before the limit makes a short reference:
        // every pel that outlives it rebases at its end and goes on with
        // few skips. The pel of a coarse grid with the highest count lives
        // longer; its orbit is the reference then, if it is the longer one.
        if (!onAxis && fresh->end == OrbitEnd::kEscaped && fresh->length < steps) {
            std::shared_ptr<const ReferenceOrbit> better =
                LongerReference(p, *frame, fresh, halfDiagonal, precision + headroom, steps, restart, progress);
            if (better == nullptr && restart != nullptr && restart->load(std::memory_order_relaxed) != 0) return nullptr;
            if (better != nullptr) {
                frame->offset = offsetFrom(*better);
                fresh = std::const_pointer_cast<ReferenceOrbit>(better);
            }
        }
        if (progress) progress(1.0);
        orbit = fresh;
    }
    frame->orbit = orbit;

    FloatExp deltaMax = Add(Abs(frame->offset), halfDiagonal);
    if (previous != nullptr && previous->orbit == orbit && previous->table != nullptr &&
        previous->table->tolerance == p.blaTolerance && !Less(previous->table->deltaMax, deltaMax) &&
        !Less(Mul(deltaMax, ToFloatExp(kTableReuseFactor)), previous->table->deltaMax)) {
        frame->table = previous->table;
    } else {
        auto table = std::make_shared<BlaTable>();
        if (!BuildBla(*orbit, deltaMax, p.blaTolerance, table.get(), restart)) return nullptr;
        frame->table = table;
    }
    return frame;
}

bool DeepLevelRuns(DeepLevel level) {
    switch (level) {
    case DeepLevel::kScalar:
        return true;
#if defined(__x86_64__)
    case DeepLevel::kAvx2:
        return __builtin_cpu_supports("avx2");
    case DeepLevel::kAvx512:
        return __builtin_cpu_supports("avx512f");
#endif
    default:
        return false;
    }
}

DeepLevel BestDeepLevel() {
    static const DeepLevel best = [] {
        DeepLevel b = DeepLevel::kScalar;
        for (DeepLevel level : kDeepLevels)
            if (DeepLevelRuns(level)) b = level;
        return b;
    }();
    return best;
}

const char* DeepLevelName(DeepLevel level) {
    switch (level) {
    case DeepLevel::kAvx2:
        return "AVX2";
    case DeepLevel::kAvx512:
        return "AVX-512";
    default:
        return "scalar";
    }
}

bool DeepCountsAt(DeepLevel level, const DeepFrame& frame, const int* columns, const int* rows, int n,
                  std::uint32_t* counts, const DeepStop* stop, double* escRe, double* escIm) {
    const ReferenceOrbit& orbit = *frame.orbit;
    const BlaTable& table = *frame.table;
    if (!DeepLevelRuns(level)) level = DeepLevel::kScalar;
#if defined(__x86_64__)
    if (level != DeepLevel::kScalar) {
        constexpr int kBatch = 256;
        ComplexExp deltas[kBatch];
        for (int first = 0; first < n; first += kBatch) {
            if (DeepStopped(stop)) return false;
            const int k = std::min(kBatch, n - first);
            for (int i = 0; i < k; ++i) deltas[i] = PelDelta(frame, columns[first + i], rows[first + i]);
            double* re = escRe != nullptr ? escRe + first : nullptr;
            double* im = escIm != nullptr ? escIm + first : nullptr;
            bool done = level == DeepLevel::kAvx512
                            ? DeepLanesAvx512(orbit, table, deltas, k, frame.limit, counts + first, re, im, stop)
                            : DeepLanesAvx2(orbit, table, deltas, k, frame.limit, counts + first, re, im, stop);
            if (!done) return false;
        }
        return true;
    }
#endif
    for (int i = 0; i < n; ++i) {
        if (DeepStopped(stop)) return false;
        bool stopped = false;
        counts[i] = PelCount(orbit, table, PelDelta(frame, columns[i], rows[i]), frame.limit, stop, &stopped,
                             escRe != nullptr ? escRe + i : nullptr, escIm != nullptr ? escIm + i : nullptr);
        if (stopped) return false;
    }
    return true;
}

bool DeepCounts(const DeepFrame& frame, const int* columns, const int* rows, int n,
                std::uint32_t* counts, const DeepStop* stop, double* escRe, double* escIm) {
    return DeepCountsAt(BestDeepLevel(), frame, columns, rows, n, counts, stop, escRe, escIm);
}
