#include "render/deep/perturb.h"

namespace {

// |eps|^2 below which the difference is iterated as a ComplexExp: with
// every reference value at least 2^-400 (reference.h), each term of a step
// in doubles is then at least 2^-800, far from the doubles' underflow.
constexpr double kFloorSq = kDoubleFloor * kDoubleFloor;
// Within this of 4, |Z + eps|^2 from the rounded Z and the rounded sum
// cannot tell escape from not (their errors are below 2^-50 of 4).
constexpr double kNearFour = 0x1p-40;
constexpr FloatExp kBelowFour = {2.0 - 0x1p-41, 1}, kAboveFour = {1.0 + 0x1p-42, 2};

// |Z_m + eps|^2 >= 4 as (|Z_m|^2 - 4) + 2 Re(conj(Z_m) eps) + |eps|^2,
// the first term from the full-precision Z_m: exact to the doubles'
// rounding of the last two, whatever the rounding of Z_m and of the sum.
bool EscapesNearFour(const ReferenceOrbit& o, std::uint32_t m, const ComplexExp& eps) {
    FloatExp cross = Normalized(2.0 * (o.re[m] * eps.re + o.im[m] * eps.im), eps.e);
    FloatExp t = Add(Add(o.escape[m], cross), Norm(eps));
    return t.m >= 0.0;
}

// The escape test on a sum of squares wn of Z_m + eps.
bool Escapes(const ReferenceOrbit& o, std::uint32_t m, const FloatExp& wn, const ComplexExp& eps) {
    if (Less(wn, kBelowFour)) return false;
    if (!Less(wn, kAboveFour)) return true;
    return EscapesNearFour(o, m, eps);
}

// The level of the longest run from step m (1 <= m < length) valid for
// |eps|^2 = eps2 that keeps n within the limit, or -1 when no run of two
// steps or more is.
int LongestRun(const BlaTable& t, std::uint32_t m, std::uint32_t n, std::uint32_t limit,
               const FloatExp& eps2) {
    const std::uint32_t i0 = m - 1;
    int best = -1;
    const int levels = int(t.levels.size());
    for (int j = 1; j < levels && j < 32; ++j) {
        if ((i0 & ((std::uint32_t(1) << j) - 1)) != 0) break;
        const std::vector<BlaRun>& level = t.levels[std::size_t(j)];
        const std::uint32_t i = i0 >> j;
        if (i >= level.size()) break;
        if (std::uint64_t(n) + (std::uint64_t(1) << j) > limit) break;
        if (!Less(eps2, level[i].r2)) break;
        best = j;
    }
    return best;
}

// Brent's cycle detection over the states after each rebase: the state
// then is eps alone (m = 0), and the iteration from a state is a fixed
// function of it (no step depends on the count, but for runs that would
// pass the limit). A state seen before means the iteration as computed
// has entered a cycle and will never escape: iterating on to the limit
// would give the limit, so it is given now. The pels inside a minibrot
// come to such a cycle within some periods of their attracting cycle.
class CycleWatch {
public:
    bool Repeats(const ComplexExp& state) {
        if (seen_ == power_) {
            saved_ = state;
            power_ *= 2;
            seen_ = 0;
        }
        ++seen_;
        return state.re == saved_.re && state.im == saved_.im && state.e == saved_.e && seen_ > 1;
    }

private:
    ComplexExp saved_ = {0.0, 0.0, kZeroExp};
    std::uint64_t power_ = 1, seen_ = 1;
};

}  // namespace

bool DeepStopped(const DeepStop* stop) {
    if (stop == nullptr) return false;
    if (stop->restart != nullptr && stop->restart->load(std::memory_order_relaxed) != 0) return true;
    return stop->pass != nullptr && stop->pass->load(std::memory_order_relaxed) != stop->passOfBatch;
}

std::uint32_t PelCount(const ReferenceOrbit& orbit, const BlaTable& table, const ComplexExp& delta,
                       std::uint32_t limit, const DeepStop* stop, bool* stopped) {
    if (limit == 0) return 0;
    const double* zr = orbit.re.data();
    const double* zi = orbit.im.data();
    const double* pairR2 = table.pairR2.data();
    const std::uint32_t last = orbit.length;
    double dr, di;
    ToDoubles(delta, &dr, &di);

    // State: w_n = Z_m + eps is the pel's z_{n-1} (z_0 = the point = w_1,
    // since Z_1 = C and eps = delta there).
    ComplexExp eps = delta;
    std::uint32_t n = 1, m = 1;
    CycleWatch cycle;
    std::uint32_t pollAt = kDeepPollSteps;
    for (;;) {
        if (n >= pollAt) {
            if (DeepStopped(stop)) {
                *stopped = true;
                return 0;
            }
            pollAt = n + kDeepPollSteps;
        }
        double er, ei;
        ToDoubles(eps, &er, &ei);
        if (m < last && er * er + ei * ei >= kFloorSq) {
            // In doubles, step by step, until a skip may be had, the
            // difference falls below the doubles' floor, the orbit's end,
            // or a look at the stop is due.
            for (;;) {
                double wr = zr[m] + er, wi = zi[m] + ei;
                double wsq = wr * wr + wi * wi;
                if (wsq >= 4.0 - kNearFour) {
                    if (wsq >= 4.0 + kNearFour) return n - 1;
                    // As EscapesNearFour, in doubles where |Z_m|^2 - 4 is one.
                    double ed = orbit.escapeD[m];
                    if (ed == ed ? (ed + 2.0 * (zr[m] * er + zi[m] * ei)) + (er * er + ei * ei) >= 0.0
                                 : EscapesNearFour(orbit, m, ToComplexExp(er, ei)))
                        return n - 1;
                }
                if (n == limit) return limit;
                double esq = er * er + ei * ei;
                if (wsq < esq) {
                    er = wr;
                    ei = wi;
                    esq = wsq;
                    m = 0;
                    if (cycle.Repeats(ToComplexExp(er, ei))) return limit;
                } else if (esq < pairR2[m]) {
                    break;
                }
                if (esq < kFloorSq) break;
                double tr = 2.0 * zr[m] + er, ti = 2.0 * zi[m] + ei;
                double nr = (tr * er - ti * ei) + dr;
                double ni = (tr * ei + ti * er) + di;
                er = nr;
                ei = ni;
                ++m;
                ++n;
                if (m == last) break;
                if (n >= pollAt) {
                    if (DeepStopped(stop)) {
                        *stopped = true;
                        return 0;
                    }
                    pollAt = n + kDeepPollSteps;
                }
            }
            // On to one step below, which may skip, rebase or step.
            eps = ToComplexExp(er, ei);
        }

        ComplexExp w = m == last ? Add(orbit.last, eps) : Add(ToComplexExp(zr[m], zi[m]), eps);
        FloatExp wn = Norm(w);
        if (Escapes(orbit, m, wn, eps)) return n - 1;
        if (n == limit) return limit;
        FloatExp en = Norm(eps);
        if (m == last || Less(wn, en)) {
            eps = w;
            en = wn;
            m = 0;
            if (cycle.Repeats(eps)) return limit;
        }
        if (m >= 1) {
            int j = LongestRun(table, m, n, limit, en);
            if (j >= 1) {
                const BlaRun& run = table.levels[std::size_t(j)][(m - 1) >> j];
                eps = Add(Mul(run.a, eps), Mul(run.b, delta));
                m += std::uint32_t(1) << j;
                n += std::uint32_t(1) << j;
                continue;
            }
        }
        ComplexExp twoZ = ToComplexExp(2.0 * zr[m], 2.0 * zi[m]);
        eps = Add(Mul(Add(twoZ, eps), eps), delta);
        ++m;
        ++n;
    }
}
