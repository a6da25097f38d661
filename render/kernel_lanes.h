// The lane-refilling iteration, written once over a vector type's handful
// of operations and compiled once per instruction set. Included only by the
// kernel_<level>.cpp units, inside the level's namespace and its target
// region, after every other include: it includes nothing itself, so every
// inline function of a header (the standard library's included) is compiled
// before the region opens, for the processor the whole program is built
// for, and only the code written here takes the level's instructions. It
// calls no function of another header but static ones and out-of-line ones
// (BatchStopped, the scalar iteration), so a wide unit defines no weak
// symbol that the linker could pick for a caller built for a narrower set
// (tests/render checks the objects for that).
//
// Needs, included before: <cstdint>, render/kernel_levels.h,
// render/mandel.h, render/shortcuts.h.
//
// A vector type V provides:
//   Reg, Mask, kWidth        a register of kWidth doubles, a lane mask
//   Load, Store              aligned, kWidth doubles
//   Set1, Mul, Add, Sub      IEEE double arithmetic, lane by lane
//   Escaped(sum, four)       the lanes where sum >= four (ordered compare)
//   NotBelow(sum, four)      the lanes where !(sum < four): escaped, or NaN
//   Equal(a, b), AtLeast(a, b)  a == b, a >= b (ordered compares)
//   Blend(m, a, b)           a in the lanes of m, b in the others
//   Or, Any, Bits            mask union, "some lane set", the lanes as bits
#pragma once

// Steps between two looks at the batch's stop condition.
constexpr std::int64_t kStopPollSteps = 2048;
// The start step of an idle lane: it never reaches its limit.
constexpr std::int64_t kIdleLane = INT64_MAX / 4;

// Periodicity (as in MandelIterate): each lane keeps a checkpoint, an
// earlier iterate of its point, and compares its iterate with it at the end
// of every block of steps; an equal iterate means the orbit repeats forever
// without escaping, so the lane's count is the limit. A lane takes its
// first checkpoint kFirstCheckpointGap steps after its start, then again
// after gaps doubling each time (Brent's cycle test). The checkpoints of
// all lanes are looked at together, at the steps that are multiples of
// kCheckpointEvery (a multiple of every level's block length), and so are
// their iterates compared with them; until a batch has found its first
// repeating orbit, only every kCheckpointEveryUntilFound steps (a batch of
// boundary points, with no interior, then pays little for the test).
constexpr double kFirstCheckpointGap = 32;
constexpr std::int64_t kCheckpointEvery = 32;
constexpr std::int64_t kCheckpointEveryUntilFound = 128;

// Deferred escape: in a run of blocks without escapes, a block's steps are
// taken without the escape test, and a lane that escaped in it is found at
// the block's end: its |z|^2 is then >= 4 or NaN. That holds because a
// point with |c| <= 1.9975 (|c|^2 < kDeferredBelow) cannot come back:
// from |z| >= 2, |z^2 + c| >= |z|^2 - |c| >= |z| + 0.0025, a margin some
// 1e12 times the rounding of a step, and an overflow gives an infinity or a
// NaN, which stays one. The block is then run again from its saved start
// with the test at every step, which finds the escape step exactly (the
// same operations in the same order). Points of the Mandelbrot set with
// |c|^2 from kDeferredBelow to 4 are iterated by the scalar reference; a
// Julia constant that large turns the deferral off.
constexpr double kDeferredBelow = 3.99;
// Steps tested one by one without an escape before blocks are deferred:
// after an escape another lane often follows soon, and a deferred block in
// which a lane escapes costs the block twice.
constexpr std::int64_t kTestedStepsBeforeDeferring = 128;

// The lanes' points and state, by lane.
template <int L>
struct LaneArrays {
    alignas(64) double x[L], y[L];      // the iterate
    alignas(64) double cr[L], ci[L];    // the constant (the point, for the Mandelbrot set)
    alignas(64) double ckx[L], cky[L];  // the checkpoint (NaN: none yet, or an idle lane)
    alignas(64) double ckAt[L], ckGap[L];  // the step of the next checkpoint, and its gap
    std::int64_t start[L];                 // the step at which the lane took its point
    int point[L];                          // the point's index in the batch, -1 idle
};

// What ended a run of the lanes, at step t: lanes that escaped (their
// iterate is that of the escape step, its update not applied) and lanes
// whose orbit repeated; neither when the deadline came.
struct RunEnd {
    std::int64_t t;
    std::uint64_t escaped, cycled;
};

// The run's mode, kept across runs of one batch.
struct RunMode {
    std::int64_t testedSteps;  // steps tested without an escape
    std::int64_t checkpoints;  // steps between two looks at the checkpoints (a power of two)
};

// Runs the U interleaved vectors of lanes from step t, tested step by step
// or in deferred blocks of K steps, until a lane escapes, an orbit repeats,
// or step deadline. The
// lanes' x and y are read from and written back to a: on return they hold
// the iterates at step t of the result. Each step, as MandelIterate does
// it: ysq = y*y, xsq = x*x, escape when xsq + ysq >= 4, then
// y = (y*x)*2 + ci and x = (xsq - ysq) + cr. No multiply and add may be
// fused (-ffp-contract=off for every unit). With kDeferred false every step
// is tested.
template <class V, int U, int K, bool kDeferred>
__attribute__((always_inline)) static inline RunEnd RunLanes(LaneArrays<V::kWidth * U>& a,
                                                             std::int64_t t, std::int64_t deadline,
                                                             RunMode* mode) {
    using Reg = typename V::Reg;
    using Mask = typename V::Mask;
    constexpr int W = V::kWidth;
    Reg x[U], y[U], cr[U], ci[U];
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
        x[u] = V::Load(a.x + u * W);
        y[u] = V::Load(a.y + u * W);
        cr[u] = V::Load(a.cr + u * W);
        ci[u] = V::Load(a.ci + u * W);
    }
    const Reg four = V::Set1(4.0);
    Reg two = V::Set1(2.0);
#if defined(__x86_64__)
    // Hidden from the optimiser, so that (y*x)*2 stays a multiply: it would
    // become y*x + y*x, the same value, but on the adders, which the step
    // already loads more than the multipliers.
    asm("" : "+x"(two));
#endif
    RunEnd end = {t, 0, 0};

    // One tested step of every vector: the lanes that escape at step t (no
    // update applied), or 0 and the step taken.
    auto testedStep = [&]() -> std::uint64_t {
        Reg yx[U], xsq[U], ysq[U];
        Mask m[U];
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) {
            yx[u] = V::Mul(y[u], x[u]);
            ysq[u] = V::Mul(y[u], y[u]);
            xsq[u] = V::Mul(x[u], x[u]);
            m[u] = V::Escaped(V::Add(xsq[u], ysq[u]), four);
        }
        Mask any = m[0];
#pragma GCC unroll 16
        for (int u = 1; u < U; ++u) any = V::Or(any, m[u]);
        if (V::Any(any)) {
            std::uint64_t escaped = 0;
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) escaped |= std::uint64_t(V::Bits(m[u])) << (u * W);
            return escaped;
        }
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) {
            y[u] = V::Add(V::Mul(yx[u], two), ci[u]);
            x[u] = V::Add(V::Sub(xsq[u], ysq[u]), cr[u]);
        }
        return 0;
    };

    for (;;) {
        // Blocks end where t is a multiple of K, whenever the lanes were
        // taken, so that every lane is looked at once per K steps.
        if (kDeferred && mode->testedSteps >= kTestedStepsBeforeDeferring && t % K == 0 &&
            t + K <= deadline) {
            Reg x0[U], y0[U];
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) {
                x0[u] = x[u];
                y0[u] = y[u];
            }
#pragma GCC unroll 16
            for (int k = 0; k < K; ++k) {
#pragma GCC unroll 16
                for (int u = 0; u < U; ++u) {
                    Reg yx = V::Mul(y[u], x[u]);
                    Reg ysq = V::Mul(y[u], y[u]);
                    Reg xsq = V::Mul(x[u], x[u]);
                    y[u] = V::Add(V::Mul(yx, two), ci[u]);
                    x[u] = V::Add(V::Sub(xsq, ysq), cr[u]);
                }
            }
            Mask out = V::NotBelow(V::Add(V::Mul(x[0], x[0]), V::Mul(y[0], y[0])), four);
#pragma GCC unroll 16
            for (int u = 1; u < U; ++u)
                out = V::Or(out, V::NotBelow(V::Add(V::Mul(x[u], x[u]), V::Mul(y[u], y[u])), four));
            if (V::Any(out)) {
                // Some lane escaped in the block: take it again, tested.
#pragma GCC unroll 16
                for (int u = 0; u < U; ++u) {
                    x[u] = x0[u];
                    y[u] = y0[u];
                }
                mode->testedSteps = 0;
                continue;
            }
            t += K;
        } else {
            // Tested steps up to the next comparison with the checkpoints:
            // a block is looked at only to see whether it may be deferred.
            const std::int64_t from = t;
            std::int64_t until = (t | (mode->checkpoints - 1)) + 1;
            if (until > deadline) until = deadline;
            while (t < until && (end.escaped = testedStep()) == 0) ++t;
            if (end.escaped != 0) {
                mode->testedSteps = 0;
                break;
            }
            mode->testedSteps += t - from;
        }

        if ((t & (mode->checkpoints - 1)) != 0) {
            if (t == deadline) break;
            continue;
        }
        // Every mode->checkpoints steps: an iterate equal to its lane's
        // checkpoint? (x first; y is looked at only for the lanes where x
        // is equal.)
        Mask same = V::Equal(x[0], V::Load(a.ckx));
#pragma GCC unroll 16
        for (int u = 1; u < U; ++u) same = V::Or(same, V::Equal(x[u], V::Load(a.ckx + u * W)));
        if (V::Any(same)) {
            std::uint64_t cycled = 0;
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) {
                V::Store(a.x + u * W, x[u]);
                V::Store(a.y + u * W, y[u]);
            }
            for (int l = 0; l < W * U; ++l)
                if (a.x[l] == a.ckx[l] && a.y[l] == a.cky[l]) cycled |= std::uint64_t(1) << l;
            if (cycled != 0) {
                end.cycled = cycled;
                break;
            }
        }
        // New checkpoints for the lanes whose time has come.
        {
            const Reg now = V::Set1(double(t));
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) {
                const Reg at = V::Load(a.ckAt + u * W);
                const Mask due = V::AtLeast(now, at);
                if (!V::Any(due)) continue;
                V::Store(a.ckx + u * W, V::Blend(due, x[u], V::Load(a.ckx + u * W)));
                V::Store(a.cky + u * W, V::Blend(due, y[u], V::Load(a.cky + u * W)));
                const Reg gap = V::Load(a.ckGap + u * W);
                const Reg nextGap = V::Blend(due, V::Add(gap, gap), gap);
                V::Store(a.ckGap + u * W, nextGap);
                V::Store(a.ckAt + u * W, V::Blend(due, V::Add(now, nextGap), at));
            }
        }
        if (t == deadline) break;
    }
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
        V::Store(a.x + u * W, x[u]);
        V::Store(a.y + u * W, y[u]);
    }
    end.t = t;
    return end;
}

// The kernel for vector type V with U vectors interleaved in blocks of K
// steps. Each lane holds one point; a lane whose point escapes, repeats or
// reaches the limit takes the next point of the batch, so every lane
// iterates until the batch runs out. A lane's count is the number of steps
// since it took its point. Points that need no iterating are answered as
// they are taken: for the Mandelbrot set a shortcut region or a NaN part
// gives the limit, for a Julia set a NaN part; a point with
// re*re + im*im >= 4 (an infinite part included) gives 0. escRe and escIm,
// when not null, get each point's iterate at its escape step (NaN for the
// points that reach the limit), as MandelIterateToEscape gives it.
template <class V, int U, int K, bool kDeferred, bool kJulia>
static bool IterateLanes(const double* re, const double* im, double jcr, double jci,
                         std::uint32_t* counts, double* escRe, double* escIm, int n,
                         std::uint32_t limit, const BatchStop* stop) {
    constexpr int L = V::kWidth * U;
    static_assert(L <= 64, "lanes are reported as bits of one word");
    const double nan = __builtin_nan("");
    auto answer = [&](int i, std::uint32_t count, double ex, double ey) {
        counts[i] = count;
        if (escRe != nullptr) {
            escRe[i] = ex;
            escIm[i] = ey;
        }
    };
    if (limit == 0) {  // no step is taken; the shortcuts give the limit, 0 as well
        for (int i = 0; i < n; ++i) answer(i, 0, nan, nan);
        return true;
    }
    const bool julia = kJulia;
    if (julia && (__builtin_isnan(jcr) || __builtin_isnan(jci))) {
        for (int i = 0; i < n; ++i) answer(i, limit, nan, nan);
        return true;
    }

    LaneArrays<L> a;
    int next = 0, active = 0;
    std::int64_t t = 0;
    std::uint64_t steps = 0;  // the steps taken for points (idle lanes not counted)
    std::int64_t pollAt = kStopPollSteps;
    // The next step at which a lane reaches its limit or the stop is looked
    // at, or earlier: a lane that leaves can only make it later, so it is
    // made again only when it comes (and a lane taken lowers it).
    std::int64_t deadline = pollAt;

    // Gives lane l the next point that needs iterating, or makes it idle (a
    // point at 0, which never escapes, with no checkpoint) when the batch
    // has none left.
    auto take = [&](int l) __attribute__((always_inline)) -> bool {
        while (next < n) {
            int i = next++;
            double r = re[i], m = im[i];
            if ((!julia && InShortcutRegion(r, m)) || __builtin_isnan(r) || __builtin_isnan(m)) {
                answer(i, limit, nan, nan);
                continue;
            }
            double msq = m * m, rsq = r * r;
            if (rsq + msq >= 4.0) {
                answer(i, 0, r, m);
                continue;
            }
            if (kDeferred && !julia && rsq + msq >= kDeferredBelow) {
                double ex, ey;
                std::uint32_t count = MandelIterateToEscape(r, m, limit, &ex, &ey);
                answer(i, count, ex, ey);
                steps += count;
                continue;
            }
            a.x[l] = r;
            a.y[l] = m;
            // A Julia set's constant, lane by lane: an idle lane keeps 0,
            // so that it never escapes.
            a.cr[l] = julia ? jcr : r;
            a.ci[l] = julia ? jci : m;
            a.ckx[l] = a.cky[l] = nan;
            a.ckAt[l] = double(t) + kFirstCheckpointGap;
            a.ckGap[l] = kFirstCheckpointGap;
            a.start[l] = t;
            a.point[l] = i;
            if (t + limit < deadline) deadline = t + limit;
            return true;
        }
        a.x[l] = a.y[l] = a.cr[l] = a.ci[l] = 0.0;
        a.ckx[l] = a.cky[l] = nan;
        a.ckAt[l] = __builtin_inf();
        a.ckGap[l] = kFirstCheckpointGap;
        a.start[l] = kIdleLane;
        a.point[l] = -1;
        return false;
    };
    // Lane l's point is done at step `at`: its count and its escape iterate.
    auto leave = [&](int l, std::uint32_t count, std::int64_t at, double ex, double ey)
                     __attribute__((always_inline)) {
        answer(a.point[l], count, ex, ey);
        steps += std::uint64_t(at - a.start[l]);
        if (!take(l)) --active;
    };

    for (int l = 0; l < L; ++l) active += take(l);
    RunMode mode = {0, kCheckpointEveryUntilFound};
    bool stopped = false;
    while (active > 0) {
        const RunEnd end = RunLanes<V, U, K, kDeferred>(a, t, deadline, &mode);
        t = end.t;
        for (std::uint64_t e = end.escaped; e != 0; e &= e - 1) {
            const int l = __builtin_ctzll(e);
            if (a.point[l] >= 0) leave(l, std::uint32_t(t - a.start[l]), t, a.x[l], a.y[l]);
        }
        if (end.cycled != 0) mode.checkpoints = kCheckpointEvery;
        for (std::uint64_t c = end.cycled; c != 0; c &= c - 1) {
            const int l = __builtin_ctzll(c);
            if (a.point[l] >= 0) leave(l, limit, t, nan, nan);
        }
        if (t < deadline) continue;
        // The deadline: lanes at their limit, or time to look at stop.
        for (int l = 0; l < L; ++l)
            if (a.point[l] >= 0 && a.start[l] + limit == t) leave(l, limit, t, nan, nan);
        if (t == pollAt) {
            if (BatchStopped(stop)) {
                stopped = true;
                break;
            }
            pollAt = t + kStopPollSteps;
        }
        deadline = pollAt;
        for (int l = 0; l < L; ++l)
            if (a.start[l] + limit < deadline) deadline = a.start[l] + limit;
    }
    AddKernelSteps(steps);
    return !stopped;
}

// A level's entry table: its lanes V, U vectors interleaved, blocks of K
// steps, the escape test deferred or not.
template <class V, int U, int K, bool kDefers>
struct LevelEntries {
    static bool Mandel(const double* re, const double* im, std::uint32_t* counts, int n,
                       std::uint32_t limit, const BatchStop* stop) {
        return IterateLanes<V, U, K, kDefers, false>(re, im, 0.0, 0.0, counts, nullptr, nullptr, n,
                                                     limit, stop);
    }
    static bool MandelToEscape(const double* re, const double* im, std::uint32_t* counts,
                               double* escRe, double* escIm, int n, std::uint32_t limit,
                               const BatchStop* stop) {
        return IterateLanes<V, U, K, kDefers, false>(re, im, 0.0, 0.0, counts, escRe, escIm, n,
                                                     limit, stop);
    }
    static bool Julia(const double* re, const double* im, double cre, double cim,
                      std::uint32_t* counts, double* escRe, double* escIm, int n,
                      std::uint32_t limit, const BatchStop* stop) {
        if (kDefers && cre * cre + cim * cim < kDeferredBelow)
            return IterateLanes<V, U, K, kDefers, true>(re, im, cre, cim, counts, escRe, escIm, n,
                                                        limit, stop);
        return IterateLanes<V, U, K, false, true>(re, im, cre, cim, counts, escRe, escIm, n, limit,
                                                  stop);
    }
    static constexpr LevelKernels kTable = {Mandel, MandelToEscape, Julia};
};
