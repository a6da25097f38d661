// The pels' plain steps (perturb.h) in vector lanes, written once over a
// vector type's handful of operations and compiled once per instruction
// set: included only by the perturb_<level>.cpp units, after their
// target pragma. Everything here has internal linkage. Each lane holds one
// pel at a plain step; a lane whose next step is not plain (or whose pel
// reaches the limit or the orbit's end) hands its pel to Advance, the
// scalar path, which does the rest of that step and hands it back at the
// next plain step, or is done with it; the lane then takes the next pel.
//
// A vector type V provides:
//   Reg, Idx, kWidth           kWidth doubles, kWidth int32 indices
//   Load, Store, Set1          aligned doubles
//   LoadIdx, StoreIdx, AddIdx  the indices
//   Gather(base, idx)          base[idx] lane by lane
//   Mul, Add, Sub              IEEE double arithmetic, lane by lane
//   GeBits, LtBits             the lanes where a >= b, a < b, as bits
//   OrderedBits                the lanes where neither a nor b is NaN
#pragma once

namespace {

// Lane steps between two looks at the stop.
constexpr std::int64_t kLanePollSteps = 4096;
constexpr std::int64_t kIdleEnd = INT64_MAX / 4;

// Runs the U interleaved vectors from step t until a lane's next step is
// not plain (returned in *pExits, one bit per lane, that step not taken)
// or until step deadline. A lane's state: (er, ei) the difference, m the
// reference step, and inc 1 (0 for an idle lane, which stays where it is:
// m = 0, eps = 1, delta = 0 never leaves).
template <class V, int U>
static inline std::int64_t RunPlainSteps(double* aer, double* aei, const double* adr, const double* adi,
                                         std::int32_t* am, const std::int32_t* ainc, const double* zr,
                                         const double* zi, const double* pairR2, const double* escapeD, std::int64_t t,
                                         std::int64_t deadline, std::uint64_t active, std::uint64_t* pExits) {
    constexpr int W = V::kWidth;
    typename V::Reg er[U], ei[U], dr[U], di[U];
    typename V::Idx m[U], inc[U];
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
        er[u] = V::Load(aer + u * W);
        ei[u] = V::Load(aei + u * W);
        dr[u] = V::Load(adr + u * W);
        di[u] = V::Load(adi + u * W);
        m[u] = V::LoadIdx(am + u * W);
        inc[u] = V::LoadIdx(ainc + u * W);
    }
    const typename V::Reg nearFour = V::Set1(4.0 - kNearFour), aboveFour = V::Set1(4.0 + kNearFour),
                          floorSq = V::Set1(kFloorSq), two = V::Set1(2.0), zero = V::Set1(0.0);
    std::uint64_t exits = 0;
    for (;;) {
        typename V::Reg gr[U], gi[U];
        std::uint64_t bits = 0;
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) {
            gr[u] = V::Gather(zr, m[u]);
            gi[u] = V::Gather(zi, m[u]);
            typename V::Reg pr = V::Gather(pairR2, m[u]);
            typename V::Reg wr = V::Add(gr[u], er[u]), wi = V::Add(gi[u], ei[u]);
            typename V::Reg wsq = V::Add(V::Mul(wr, wr), V::Mul(wi, wi));
            typename V::Reg esq = V::Add(V::Mul(er[u], er[u]), V::Mul(ei[u], ei[u]));
            std::uint64_t b = V::LtBits(wsq, esq) | V::LtBits(esq, pr) | V::LtBits(esq, floorSq);
            std::uint64_t near = V::GeBits(wsq, nearFour);
            if (near != 0) {
                // As the scalar path: (ed + 2 (Z.re er + Z.im ei)) + |eps|^2 >= 0
                // escapes; a lane whose ed is not a double (NaN) leaves.
                typename V::Reg ed = V::Gather(escapeD, m[u]);
                typename V::Reg cross = V::Add(V::Mul(gr[u], er[u]), V::Mul(gi[u], ei[u]));
                typename V::Reg sum = V::Add(V::Add(ed, V::Mul(two, cross)), esq);
                b |= near & (V::GeBits(wsq, aboveFour) | V::GeBits(sum, zero) | ~V::OrderedBits(ed, ed));
            }
            bits |= b << (u * W);
        }
        bits &= active;
        if (bits != 0) {
            exits = bits;
            break;
        }
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) {
            typename V::Reg tr = V::Add(V::Mul(two, gr[u]), er[u]);
            typename V::Reg ti = V::Add(V::Mul(two, gi[u]), ei[u]);
            typename V::Reg nr = V::Add(V::Sub(V::Mul(tr, er[u]), V::Mul(ti, ei[u])), dr[u]);
            typename V::Reg ni = V::Add(V::Add(V::Mul(tr, ei[u]), V::Mul(ti, er[u])), di[u]);
            er[u] = nr;
            ei[u] = ni;
            m[u] = V::AddIdx(m[u], inc[u]);
        }
        if (++t == deadline) break;
    }
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
        V::Store(aer + u * W, er[u]);
        V::Store(aei + u * W, ei[u]);
        V::StoreIdx(am + u * W, m[u]);
    }
    *pExits = exits;
    return t;
}

// DeepLanesFn for vector type V with U vectors interleaved.
template <class V, int U>
static bool DeepLanes(const ReferenceOrbit& orbit, const BlaTable& table, const ComplexExp* deltas, int n,
                      std::uint32_t limit, std::uint32_t* counts, double* escRe, double* escIm,
                      const DeepStop* stop) {
    constexpr int L = V::kWidth * U;
    static_assert(L <= 64, "lanes are reported as bits of one word");
    alignas(64) double aer[L], aei[L], adr[L], adi[L];
    alignas(64) std::int32_t am[L], ainc[L];
    std::int64_t aStart[L], aEnd[L];
    int aPel[L];
    PelState st[L];
    std::uint64_t active = 0;
    int next = 0;
    std::int64_t t = 0;
    bool stopped = false;
    const std::uint32_t last = orbit.length;

    auto finish = [&](int i, const PelState& s) {
        counts[i] = s.count;
        if (escRe != nullptr) {
            escRe[i] = s.zRe;
            escIm[i] = s.zIm;
        }
    };
    auto load = [&](int l) {
        const PelState& s = st[l];
        aer[l] = s.er;
        aei[l] = s.ei;
        adr[l] = s.dr;
        adi[l] = s.di;
        am[l] = std::int32_t(s.m);
        ainc[l] = 1;
        aStart[l] = t;
        aEnd[l] = t + std::int64_t(std::min(limit - s.n, last - s.m));
        active |= std::uint64_t(1) << l;
    };
    auto idle = [&](int l) {
        aer[l] = 1.0;
        aei[l] = adr[l] = adi[l] = 0.0;
        am[l] = ainc[l] = 0;
        aEnd[l] = kIdleEnd;
        aPel[l] = -1;
        active &= ~(std::uint64_t(1) << l);
    };
    // Gives lane l the next pel that comes to a plain step, or idles it.
    auto take = [&](int l) {
        while (next < n) {
            int i = next++;
            st[l] = StartPel(table, deltas[i]);
            PelRun r = Advance(orbit, table, limit, st[l], stop, true);
            if (r == PelRun::kStopped) {
                stopped = true;
                break;
            }
            if (r == PelRun::kDone) {
                finish(i, st[l]);
                continue;
            }
            aPel[l] = i;
            load(l);
            return;
        }
        idle(l);
    };
    // Lane l's pel on through the scalar path from where the lane left it.
    auto hand = [&](int l) {
        PelState& s = st[l];
        s.er = aer[l];
        s.ei = aei[l];
        s.m = std::uint32_t(am[l]);
        s.n += std::uint32_t(t - aStart[l]);
        ResumeInDoubles(s);
        PelRun r = Advance(orbit, table, limit, s, stop, true);
        if (r == PelRun::kStopped) {
            stopped = true;
        } else if (r == PelRun::kPlainStep) {
            load(l);
        } else {
            finish(aPel[l], s);
            take(l);
        }
    };

    for (int l = 0; l < L && !stopped; ++l) take(l);
    std::int64_t pollAt = kLanePollSteps;
    while (active != 0 && !stopped) {
        std::int64_t deadline = pollAt;
        for (int l = 0; l < L; ++l) deadline = std::min(deadline, aEnd[l]);
        std::uint64_t exits;
        if (deadline > t) {
            t = RunPlainSteps<V, U>(aer, aei, adr, adi, am, ainc, orbit.re.data(), orbit.im.data(),
                                    table.pairR2.data(), orbit.escapeD.data(), t, deadline, active, &exits);
        } else {
            exits = 0;
        }
        for (int l = 0; l < L && !stopped; ++l)
            if ((active >> l & 1) && ((exits >> l & 1) || aEnd[l] == t)) hand(l);
        if (t >= pollAt) {
            if (DeepStopped(stop)) return false;
            pollAt = t + kLanePollSteps;
        }
    }
    return !stopped;
}

}  // namespace
