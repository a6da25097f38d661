#include "render/deep/perturb.h"

#include <limits>

namespace {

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

// LongestRun on the runs in doubles, for |eps|^2 = esq.
int LongestRunD(const BlaTable& t, std::uint32_t m, std::uint32_t n, std::uint32_t limit, double esq) {
    const std::uint32_t i0 = m - 1;
    int best = -1;
    const int levels = int(t.levelsD.size());
    for (int j = 1; j < levels && j < 32; ++j) {
        if ((i0 & ((std::uint32_t(1) << j) - 1)) != 0) break;
        const std::vector<BlaRunD>& level = t.levelsD[std::size_t(j)];
        const std::uint32_t i = i0 >> j;
        if (i >= level.size()) break;
        if (std::uint64_t(n) + (std::uint64_t(1) << j) > limit) break;
        if (!(esq < level[i].r2)) break;
        best = j;
    }
    return best;
}

}  // namespace

bool DeepStopped(const DeepStop* stop) {
    if (stop == nullptr) return false;
    if (stop->restart != nullptr && stop->restart->load(std::memory_order_relaxed) != 0) return true;
    return stop->pass != nullptr && stop->pass->load(std::memory_order_relaxed) != stop->passOfBatch;
}

PelState StartPel(const BlaTable& table, const ComplexExp& delta) {
    PelState s;
    s.delta = delta;
    ToDoubles(delta, &s.dr, &s.di);
    ToDoubles(ComplexExp{delta.re, delta.im, delta.e - table.deltaExp}, &s.sr, &s.si);
    // w_n = Z_m + eps is the pel's z_{n-1} (z_0 = the point = w_1, since
    // Z_1 = C and eps = delta there).
    s.eps = delta;
    s.n = 1;
    s.m = 1;
    s.pollAt = kDeepPollSteps;
    return s;
}

PelRun Advance(const ReferenceOrbit& orbit, const BlaTable& table, std::uint32_t limit, PelState& s,
               const DeepStop* stop, bool atPlainStep) {
    if (limit == 0) {
        s.count = 0;
        s.zRe = s.zIm = std::numeric_limits<double>::quiet_NaN();
        return PelRun::kDone;
    }
    const double* zr = orbit.re.data();
    const double* zi = orbit.im.data();
    const double* pairR2 = table.pairR2.data();
    const std::uint32_t last = orbit.length;
    const double dr = s.dr, di = s.di;
    const ComplexExp delta = s.delta;
    ComplexExp eps = s.eps;
    std::uint32_t n = s.n, m = s.m;
    auto done = [&](std::uint32_t count) {
        s.count = count;
        s.zRe = s.zIm = std::numeric_limits<double>::quiet_NaN();
        return PelRun::kDone;
    };
    // Escaped at step n - 1 with z = (zRe, zIm).
    auto escaped = [&](double zRe, double zIm) {
        s.count = n - 1;
        s.zRe = zRe;
        s.zIm = zIm;
        return PelRun::kDone;
    };
    for (;;) {
        if (n >= s.pollAt) {
            if (DeepStopped(stop)) return PelRun::kStopped;
            s.pollAt = n + kDeepPollSteps;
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
                // Near 4 the escape is decided from |Z_m|^2 - 4; the lanes
                // do the same where it is a double, and leave the rest here.
                bool scalarOnly = false;
                if (wsq >= 4.0 - kNearFour) {
                    if (wsq >= 4.0 + kNearFour) return escaped(wr, wi);
                    double ed = orbit.escapeD[m];
                    scalarOnly = !(ed == ed);
                    if (!scalarOnly ? (ed + 2.0 * (zr[m] * er + zi[m] * ei)) + (er * er + ei * ei) >= 0.0
                                    : EscapesNearFour(orbit, m, ToComplexExp(er, ei)))
                        return escaped(wr, wi);
                }
                if (n == limit) return done(limit);
                double esq = er * er + ei * ei;
                if (wsq < esq) {
                    er = wr + orbit.reLow[m];
                    ei = wi + orbit.imLow[m];
                    esq = er * er + ei * ei;
                    m = 0;
                    if (s.cycle.Repeats(ToComplexExp(er, ei))) return done(limit);
                } else if (esq < pairR2[m]) {
                    int j = LongestRunD(table, m, n, limit, esq);
                    if (j < 1) break;
                    // The skip in doubles: eps' = A eps + (B 2^deltaExp)(delta 2^-deltaExp).
                    const BlaRunD& run = table.levelsD[std::size_t(j)][(m - 1) >> j];
                    double nr = (run.ar * er - run.ai * ei) + (run.br * s.sr - run.bi * s.si);
                    double ni = (run.ar * ei + run.ai * er) + (run.br * s.si + run.bi * s.sr);
                    er = nr;
                    ei = ni;
                    m += std::uint32_t(1) << j;
                    n += std::uint32_t(1) << j;
                    if (m == last) break;
                    continue;
                }
                if (esq < kFloorSq) break;
                if (atPlainStep && !scalarOnly) {  // the lanes take the plain steps
                    s.er = er;
                    s.ei = ei;
                    s.n = n;
                    s.m = m;
                    return PelRun::kPlainStep;
                }
                double tr = 2.0 * zr[m] + er, ti = 2.0 * zi[m] + ei;
                double nr = (tr * er - ti * ei) + dr;
                double ni = (tr * ei + ti * er) + di;
                er = nr;
                ei = ni;
                ++m;
                ++n;
                if (m == last) break;
                if (n >= s.pollAt) {
                    if (DeepStopped(stop)) return PelRun::kStopped;
                    s.pollAt = n + kDeepPollSteps;
                }
            }
            // On to one step below, which may skip, rebase or step.
            eps = ToComplexExp(er, ei);
        }

        ComplexExp w = m == last ? Add(orbit.last, eps) : Add(ToComplexExp(zr[m], zi[m]), eps);
        FloatExp wn = Norm(w);
        if (Escapes(orbit, m, wn, eps)) {
            double wr, wi;
            ToDoubles(w, &wr, &wi);
            return escaped(wr, wi);
        }
        if (n == limit) return done(limit);
        FloatExp en = Norm(eps);
        if (m == last || Less(wn, en)) {
            if (m < last) w = Add(w, ToComplexExp(orbit.reLow[m], orbit.imLow[m]));
            eps = w;
            en = Norm(w);
            m = 0;
            if (s.cycle.Repeats(eps)) return done(limit);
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

void ResumeInDoubles(PelState& s) { s.eps = ToComplexExp(s.er, s.ei); }

std::uint32_t PelCount(const ReferenceOrbit& orbit, const BlaTable& table, const ComplexExp& delta,
                       std::uint32_t limit, const DeepStop* stop, bool* stopped, double* escRe, double* escIm) {
    PelState s = StartPel(table, delta);
    if (Advance(orbit, table, limit, s, stop, false) == PelRun::kStopped) {
        *stopped = true;
        return 0;
    }
    if (escRe != nullptr) {
        *escRe = s.zRe;
        *escIm = s.zIm;
    }
    return s.count;
}
