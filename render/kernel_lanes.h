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
//   Or, And, Any, Bits       mask union and intersection, "some lane set",
//                            the lanes as bits
#pragma once

// Steps between two looks at the batch's stop condition.
constexpr std::int64_t kStopPollSteps = 2048;
// The start step of an idle lane: it never reaches its limit.
constexpr std::int64_t kIdleLane = INT64_MAX / 4;

// Periodicity (as in MandelIterate): each lane keeps a checkpoint, an
// earlier iterate of its point, and compares its iterate with it; an equal
// iterate means the orbit repeats forever without escaping, so the lane's
// count is the limit. The lanes are compared together, at steps that are
// multiples of a power of two, so a cycle of period p is found once a
// checkpoint lies a multiple of p and of that spacing behind: with
// comparisons every 8th step, 24 steps for period 3; every 32nd, 96.
// - Until a batch has found its first repeating orbit, the comparisons come
//   every kCompareEveryUntilFound steps (a batch of boundary points, with no
//   interior, then pays little for the test), and the checkpoints are taken
//   as in Brent's cycle test: the first kFirstCheckpointGap steps after the
//   lane's start, then after gaps doubling each time, so that any period is
//   found in the end.
// - Once it has found one, every kCompareEvery steps and at the end of each
//   deferred block, and a gap doubles only once the lane has run
//   kGapGrowsAtAge times it: the checkpoint is taken again every gap, so it
//   lies not far behind the step at which the orbit began to repeat (most
//   orbits of a view's interior repeat after a few hundred steps, with a
//   period of a few steps), and the gap still grows with the orbit's age,
//   so that any period is found in the end. A lane found repeating keeps
//   iterating, as it cannot escape, until the next multiple of kLeaveEvery:
//   the lanes found in that stretch leave the vectors together.
// Checkpoints are taken at the multiples of kCheckpointEvery (a multiple of
// every level's block length) where they are due.
constexpr double kFirstCheckpointGap = 32;
constexpr std::int64_t kCheckpointEvery = 32;
constexpr std::int64_t kCompareEveryUntilFound = 128;
constexpr std::int64_t kCompareEvery = 8;
constexpr double kGapGrowsAtAge = 4;
constexpr std::int64_t kLeaveEvery = 32;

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
    alignas(64) double born[L];            // the step at which the lane took its point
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
    bool found;                // the batch has found a repeating orbit
};

// Runs the U interleaved vectors of lanes from step t, tested step by step
// or in deferred blocks of K steps, until a lane escapes, orbits are found
// repeating (kFound: the batch's mode once it has found one), or step
// deadline. The lanes' x and y are read from and written back to a: on
// return they hold
// the iterates at step t of the result. Each step, as MandelIterate does
// it: ysq = y*y, xsq = x*x, escape when xsq + ysq >= 4, then
// y = (y*x)*2 + ci and x = (xsq - ysq) + cr. No multiply and add may be
// fused (-ffp-contract=off for every unit). With kDeferred false every step
// is tested.
template <class V, int U, int K, bool kDeferred, bool kFound>
__attribute__((always_inline)) static inline RunEnd RunLanes(LaneArrays<V::kWidth * U>& a,
                                                             std::int64_t t, std::int64_t deadline,
                                                             RunMode* mode) {
    using Reg = typename V::Reg;
    using Mask = typename V::Mask;
    constexpr int W = V::kWidth;
    constexpr std::int64_t kCompares = kFound ? kCompareEvery : kCompareEveryUntilFound;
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
    std::uint64_t cycled = 0;  // the lanes found repeating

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

    // At a comparison step: the lanes whose iterate equals their
    // checkpoint join `cycled`, and the lanes whose time has come take a new
    // checkpoint. True when the lanes found repeating are to leave now.
    auto look = [&]() __attribute__((always_inline)) -> bool {
        // An iterate equal to its lane's checkpoint? (x alone first; both
        // parts only when some lane's x is equal.)
        Mask same = V::Equal(x[0], V::Load(a.ckx));
#pragma GCC unroll 16
        for (int u = 1; u < U; ++u) same = V::Or(same, V::Equal(x[u], V::Load(a.ckx + u * W)));
        if (V::Any(same)) {
            // A lane found takes no checkpoint again, so it is found once.
            const Reg none = V::Set1(__builtin_nan("")), never = V::Set1(__builtin_inf());
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) {
                const Reg ckx = V::Load(a.ckx + u * W), cky = V::Load(a.cky + u * W);
                const Mask found = V::And(V::Equal(x[u], ckx), V::Equal(y[u], cky));
                if (!V::Any(found)) continue;
                cycled |= std::uint64_t(V::Bits(found)) << (u * W);
                V::Store(a.ckx + u * W, V::Blend(found, none, ckx));
                V::Store(a.cky + u * W, V::Blend(found, none, cky));
                V::Store(a.ckAt + u * W, V::Blend(found, never, V::Load(a.ckAt + u * W)));
            }
        }
        if (cycled != 0 && (!kFound || (t & (kLeaveEvery - 1)) == 0)) return true;
        // New checkpoints for the lanes whose time has come.
        if ((t & (kCheckpointEvery - 1)) == 0) {
            const Reg now = V::Set1(double(t));
            const Reg grows = V::Set1(kGapGrowsAtAge);
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) {
                const Reg at = V::Load(a.ckAt + u * W);
                const Mask due = V::AtLeast(now, at);
                if (!V::Any(due)) continue;
                V::Store(a.ckx + u * W, V::Blend(due, x[u], V::Load(a.ckx + u * W)));
                V::Store(a.cky + u * W, V::Blend(due, y[u], V::Load(a.cky + u * W)));
                const Reg gap = V::Load(a.ckGap + u * W);
                Reg nextGap = V::Blend(due, V::Add(gap, gap), gap);
                if (kFound) {
                    const Mask old = V::AtLeast(V::Sub(now, V::Load(a.born + u * W)), V::Mul(gap, grows));
                    nextGap = V::Blend(old, nextGap, gap);
                }
                V::Store(a.ckGap + u * W, nextGap);
                V::Store(a.ckAt + u * W, V::Blend(due, V::Add(now, nextGap), at));
            }
        }
        return false;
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
            if (kFound) {
                // Compared at every block's end.
                if (look() || t == deadline) break;
                continue;
            }
        } else {
            // Tested steps up to the next comparison with the checkpoints:
            // a block is looked at only to see whether it may be deferred.
            const std::int64_t from = t;
            std::int64_t until = (t | (kCompares - 1)) + 1;
            if (until > deadline) until = deadline;
            std::uint64_t escaped = 0;
            while (t < until && (escaped = testedStep()) == 0) ++t;
            if (escaped != 0) {
                end.escaped = escaped;
                mode->testedSteps = 0;
                break;
            }
            mode->testedSteps += t - from;
        }

        if ((t & (kCompares - 1)) != 0) {
            if (t == deadline) break;
            continue;
        }
        if (look()) break;
        if (t == deadline) break;
    }
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
        V::Store(a.x + u * W, x[u]);
        V::Store(a.y + u * W, y[u]);
    }
    end.t = t;
    end.cycled = cycled;
    return end;
}

// The first phase of a batch is inlined into the kernel's entry. Not in an
// AddressSanitizer build: there the locals of an inlined function's scope
// are poisoned and unpoisoned, which needs a cleanup on the way of an
// exception from any call made in the scope (a debug build calls the
// shortcut test), and with it the weak reference to the exception
// personality that a wide unit may not define; out of line they are the
// function's own.
#if defined(__SANITIZE_ADDRESS__)
#define KORVIDAX_LANES_PHASE __attribute__((noinline)) static
#else
#define KORVIDAX_LANES_PHASE __attribute__((always_inline)) static inline
#endif

// A batch's lanes and where it stands: what its runs before its first
// repeating orbit hand to those after.
template <int L>
struct LaneBatch {
    LaneArrays<L> a;
    int next, active;  // the batch's next point to take, the lanes with a point
    std::int64_t t, pollAt, deadline;
    std::uint64_t steps;  // the steps taken for points (idle lanes not counted)
    RunMode mode;
};

template <class V, int U, int K, bool kDeferred, bool kJulia>
static bool IterateFoundLanes(const double* re, const double* im, double jcr, double jci,
                              std::uint32_t* counts, double* escRe, double* escIm, int n,
                              std::uint32_t limit, const BatchStop* stop,
                              LaneBatch<V::kWidth * U>& b);

// The batch's runs from b on, until its end (true) or its stop (false);
// with kFound false, until it finds its first repeating orbit, from where
// IterateFoundLanes goes on. The runs after it are out of line: their code
// and registers are kept apart from those of a batch that finds none,
// whose loop (a batch of boundary points meets an escape every few steps,
// and pays for every instruction around one) stays as it was.
template <class V, int U, int K, bool kDeferred, bool kJulia, bool kFound>
KORVIDAX_LANES_PHASE bool IterateLanesFrom(
    const double* re, const double* im, double jcr, double jci, std::uint32_t* counts, double* escRe,
    double* escIm, int n, std::uint32_t limit, const BatchStop* stop, LaneBatch<V::kWidth * U>& b) {
    constexpr int L = V::kWidth * U;
    const double nan = __builtin_nan("");
    auto answer = [&](int i, std::uint32_t count, double ex, double ey) {
        counts[i] = count;
        if (escRe != nullptr) {
            escRe[i] = ex;
            escIm[i] = ey;
        }
    };
    const bool julia = kJulia;
    LaneArrays<L>& a = b.a;
    int next = b.next, active = b.active;
    std::int64_t t = b.t, pollAt = b.pollAt;
    // The next step at which a lane reaches its limit or the stop is looked
    // at, or earlier: a lane that leaves can only make it later, so it is
    // made again only when it comes (and a lane taken lowers it).
    std::int64_t deadline = b.deadline;
    std::uint64_t steps = b.steps;
    RunMode mode = b.mode;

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
            a.born[l] = double(t);
            a.start[l] = t;
            a.point[l] = i;
            if (t + limit < deadline) deadline = t + limit;
            return true;
        }
        a.x[l] = a.y[l] = a.cr[l] = a.ci[l] = 0.0;
        a.ckx[l] = a.cky[l] = nan;
        a.ckAt[l] = __builtin_inf();
        a.ckGap[l] = kFirstCheckpointGap;
        a.born[l] = 0.0;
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

    if (!kFound)
        for (int l = 0; l < L; ++l) active += take(l);
    bool stopped = false;
    while (active > 0) {
        if (!kFound && mode.found) {
            b.next = next;
            b.active = active;
            b.t = t;
            b.pollAt = pollAt;
            b.deadline = deadline;
            b.steps = steps;
            b.mode = mode;
            return IterateFoundLanes<V, U, K, kDeferred, kJulia>(re, im, jcr, jci, counts, escRe, escIm, n,
                                                                limit, stop, b);
        }
        const RunEnd end = RunLanes<V, U, K, kDeferred, kFound>(a, t, deadline, &mode);
        t = end.t;
        for (std::uint64_t e = end.escaped; e != 0; e &= e - 1) {
            const int l = __builtin_ctzll(e);
            if (a.point[l] >= 0) leave(l, std::uint32_t(t - a.start[l]), t, a.x[l], a.y[l]);
        }
        if (end.cycled != 0) mode.found = true;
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

template <class V, int U, int K, bool kDeferred, bool kJulia>
__attribute__((noinline)) static bool IterateFoundLanes(const double* re, const double* im, double jcr,
                                                        double jci, std::uint32_t* counts, double* escRe,
                                                        double* escIm, int n, std::uint32_t limit,
                                                        const BatchStop* stop, LaneBatch<V::kWidth * U>& b) {
    return IterateLanesFrom<V, U, K, kDeferred, kJulia, true>(re, im, jcr, jci, counts, escRe, escIm, n, limit,
                                                               stop, b);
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

    LaneBatch<L> b;
    b.next = b.active = 0;
    b.t = b.steps = 0;
    b.pollAt = b.deadline = kStopPollSteps;
    b.mode = {0, false};
    return IterateLanesFrom<V, U, K, kDeferred, kJulia, false>(re, im, jcr, jci, counts, escRe, escIm, n, limit,
                                                                stop, b);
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
