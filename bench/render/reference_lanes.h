// The benchmark's references, compiled once per instruction set like the
// kernel (included by reference_kernel.cpp inside a level's namespace and
// target region, after every include): the lane loop as it was before
// periodicity and the deferred escape test (one escape test per step, every
// orbit run to its escape or its limit), and the bare loop, the same step on
// lanes that never leave. Included once per level, so no include guard.

// Steps between two looks at the batch's stop condition.
constexpr std::int64_t kStopPollSteps = 2048;
// The start step of an idle lane: it never reaches its limit.
constexpr std::int64_t kIdleLane = INT64_MAX / 4;

// Runs the U interleaved vectors of lanes from step t until a lane escapes
// (returned in *pEscaped, one bit per lane, that step's update not applied)
// or until step deadline is reached. The lanes' x and y are read from and
// written back to ax and ay: on return they hold the iterates at the top of
// the returned step. Each step, as MandelIterate does it: ysq = y*y,
// xsq = x*x, escape when xsq + ysq >= 4, then y = (y*x)*2 + im and
// x = (xsq - ysq) + re.
// No multiply and add may be fused (-ffp-contract=off for every unit).
template <class V, int U>
static inline std::int64_t RunLanes(double* ax, double* ay, const double* acr, const double* aci,
                                    std::int64_t t, std::int64_t deadline, std::uint64_t* pEscaped) {
    constexpr int W = V::kWidth;
    typename V::Reg x[U], y[U], cr[U], ci[U];
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
        x[u] = V::Load(ax + u * W);
        y[u] = V::Load(ay + u * W);
        cr[u] = V::Load(acr + u * W);
        ci[u] = V::Load(aci + u * W);
    }
    const typename V::Reg four = V::Set1(4.0), two = V::Set1(2.0);
    std::uint64_t escaped = 0;
    for (;;) {
        typename V::Reg yx[U], xsq[U], ysq[U];
        typename V::Mask m[U];
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) {
            yx[u] = V::Mul(y[u], x[u]);
            ysq[u] = V::Mul(y[u], y[u]);
            xsq[u] = V::Mul(x[u], x[u]);
            m[u] = V::Escaped(V::Add(xsq[u], ysq[u]), four);
        }
        typename V::Mask any = m[0];
#pragma GCC unroll 16
        for (int u = 1; u < U; ++u) any = V::Or(any, m[u]);
        if (V::Any(any)) {
#pragma GCC unroll 16
            for (int u = 0; u < U; ++u) escaped |= std::uint64_t(V::Bits(m[u])) << (u * W);
            break;
        }
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) {
            y[u] = V::Add(V::Mul(yx[u], two), ci[u]);
            x[u] = V::Add(V::Sub(xsq[u], ysq[u]), cr[u]);
        }
        if (++t == deadline) break;
    }
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
        V::Store(ax + u * W, x[u]);
        V::Store(ay + u * W, y[u]);
    }
    *pEscaped = escaped;
    return t;
}

// The kernel (KernelFn) for vector type V with U vectors interleaved. Each
// lane holds one point; a lane whose point escapes or reaches the limit
// takes the next point of the batch, so every lane iterates until the
// batch runs out. A lane's count is the number of steps since it took its
// point. Points that need no iterating are answered as they are taken:
// a shortcut region or a NaN part gives the limit, a point with
// re*re + im*im >= 4 (an infinite part included) gives 0.
template <class V, int U>
static bool IterateLanes(const double* re, const double* im, std::uint32_t* counts, int n,
                         std::uint32_t limit, const BatchStop* stop) {
    constexpr int L = V::kWidth * U;
    static_assert(L <= 64, "lanes are reported as bits of one word");
    if (limit == 0) {  // no step is taken; the shortcuts give the limit, 0 as well
        for (int i = 0; i < n; ++i) counts[i] = 0;
        return true;
    }

    alignas(64) double ax[L], ay[L], acr[L], aci[L];
    std::int64_t aStart[L];
    int aPoint[L];
    int next = 0, active = 0;
    std::int64_t t = 0;

    // Gives lane l the next point that needs iterating, or makes it idle (a
    // point at 0, which never escapes) when the batch has none left.
    auto take = [&](int l) -> bool {
        while (next < n) {
            int i = next++;
            double r = re[i], m = im[i];
            if (InShortcutRegion(r, m) || __builtin_isnan(r) || __builtin_isnan(m)) {
                counts[i] = limit;
                continue;
            }
            double msq = m * m, rsq = r * r;
            if (rsq + msq >= 4.0) {
                counts[i] = 0;
                continue;
            }
            ax[l] = acr[l] = r;
            ay[l] = aci[l] = m;
            aStart[l] = t;
            aPoint[l] = i;
            return true;
        }
        ax[l] = acr[l] = ay[l] = aci[l] = 0.0;
        aStart[l] = kIdleLane;
        aPoint[l] = -1;
        return false;
    };

    for (int l = 0; l < L; ++l) active += take(l);
    std::int64_t pollAt = kStopPollSteps;
    while (active > 0) {
        std::int64_t deadline = pollAt;
        for (int l = 0; l < L; ++l)
            if (aStart[l] + limit < deadline) deadline = aStart[l] + limit;

        std::uint64_t escaped;
        t = RunLanes<V, U>(ax, ay, acr, aci, t, deadline, &escaped);

        if (escaped != 0) {
            do {
                int l = __builtin_ctzll(escaped);
                escaped &= escaped - 1;
                counts[aPoint[l]] = std::uint32_t(t - aStart[l]);
                if (!take(l)) --active;
            } while (escaped != 0);
            continue;
        }
        // The deadline: lanes at their limit, or time to look at stop.
        for (int l = 0; l < L; ++l)
            if (aPoint[l] >= 0 && aStart[l] + limit == t) {
                counts[aPoint[l]] = limit;
                if (!take(l)) --active;
            }
        if (t == pollAt) {
            if (BatchStopped(stop)) return false;
            pollAt = t + kStopPollSteps;
        }
    }
    return true;
}

// The bare loop: U interleaved vectors of lanes stepping in-set points that
// never escape, the step and its escape test as the lane loop has them, for
// `steps` steps of every lane, with nothing else (no refills, no limits):
// the floor of the same number of point-iterations. Returns a sum of the
// iterates so the work cannot be optimised away.
template <class V, int U>
static double BareLoop(std::int64_t steps) {
    constexpr int W = V::kWidth;
    typename V::Reg x[U], y[U], cr[U], ci[U];
    alignas(64) double init[W];
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
        for (int k = 0; k < W; ++k) init[k] = -0.75 - 0.001 * (u * W + k);  // no repeat, no escape
        cr[u] = x[u] = V::Load(init);
        ci[u] = y[u] = V::Set1(0.0);
    }
    const typename V::Reg four = V::Set1(4.0), two = V::Set1(2.0);
    for (std::int64_t t = 0; t < steps; ++t) {
        typename V::Reg yx[U], xsq[U], ysq[U];
        typename V::Mask m[U];
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) {
            yx[u] = V::Mul(y[u], x[u]);
            ysq[u] = V::Mul(y[u], y[u]);
            xsq[u] = V::Mul(x[u], x[u]);
            m[u] = V::Escaped(V::Add(xsq[u], ysq[u]), four);
        }
        typename V::Mask any = m[0];
#pragma GCC unroll 16
        for (int u = 1; u < U; ++u) any = V::Or(any, m[u]);
        if (V::Any(any)) break;
#pragma GCC unroll 16
        for (int u = 0; u < U; ++u) {
            y[u] = V::Add(V::Mul(yx[u], two), ci[u]);
            x[u] = V::Add(V::Sub(xsq[u], ysq[u]), cr[u]);
        }
    }
    double sum = 0;
#pragma GCC unroll 16
    for (int u = 0; u < U; ++u) {
        V::Store(init, V::Add(x[u], y[u]));
        for (int k = 0; k < W; ++k) sum += init[k];
    }
    return sum;
}
