#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>
#include <algorithm>
#include <cstdio>

#include "render/mandel.h"
#include "render/smooth.h"

namespace {

// The points of a grid over [x0, x1] x [y0, y1], cx by cy.
template <class Fn>
void ForEachGridPoint(double x0, double x1, double y0, double y1, int cx, int cy, Fn fn) {
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) fn(x0 + (x1 - x0) * i / (cx - 1), y0 + (y1 - y0) * j / (cy - 1));
}

struct Region {
    const char* name;
    double x0, x1, y0, y1;
    std::uint32_t limit;
};

// The default view (both shortcut regions inside it), a view on the
// boundary with long escapes, and the tip of the needle near -2.
constexpr Region kRegions[] = {
    {"default view", -2.25, 1.75, -1.5, 1.5, 500},
    {"seahorse valley", -0.7453, -0.7433, 0.1127, 0.1142, 3000},
    {"needle tip", -2.01, -1.99, -0.01, 0.01, 1000},
};

TEST(MandelSmooth, CountsAreMandelIteratesOnDenseGrids) {
    for (const Region& r : kRegions) {
        int differ = 0, distanceDiffer = 0;
        ForEachGridPoint(r.x0, r.x1, r.y0, r.y1, 401, 301, [&](double re, double im) {
            std::uint32_t expected = MandelIterate(re, im, std::uint16_t(r.limit));
            if (MandelSmooth(re, im, r.limit).count != expected) ++differ;
            if (MandelSmoothDistance(re, im, r.limit).count != expected) ++distanceDiffer;
        });
        EXPECT_EQ(differ, 0) << r.name;
        EXPECT_EQ(distanceDiffer, 0) << r.name;
    }
}

TEST(MandelSmooth, EdgeCasesFollowMandelIterate) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double re, im;
        std::uint32_t limit;
    };
    const Case cases[] = {
        {0.0, 0.0, 500},     // cardioid shortcut
        {-1.0, 0.0, 500},    // bulb shortcut
        {-0.75, 0.0, 500},   // on the boundary between them: the loop runs to the limit
        {2.0, 0.0, 500},     // |z|^2 = 4 escapes at once
        {0.4, 0.0, 3},       // capped at the limit
        {0.3, 0.2, 0},       // limit 0
        {kNaN, 0.0, 500},    // a NaN never escapes
        {kInf, 0.0, 500},    // an infinity escapes at 0
        {0.0, -kInf, 500},
    };
    for (const Case& c : cases) {
        std::uint32_t expected = MandelIterate(c.re, c.im, std::uint16_t(c.limit));
        EscapeValue v = MandelSmooth(c.re, c.im, c.limit);
        EscapeValue d = MandelSmoothDistance(c.re, c.im, c.limit);
        EXPECT_EQ(v.count, expected) << c.re << ", " << c.im;
        EXPECT_EQ(d.count, expected) << c.re << ", " << c.im;
        if (expected == c.limit) {
            EXPECT_EQ(v.mu, double(c.limit));
            EXPECT_EQ(d.distance, 0.0);
        } else {
            EXPECT_FALSE(std::isnan(v.mu)) << c.re << ", " << c.im;
        }
    }
    // Beyond any view: |z|^2 overflows, so mu falls back to the count and
    // the distance is infinite.
    EscapeValue far = MandelSmoothDistance(1e200, 0.0, 100);
    EXPECT_EQ(far.count, 0u);
    EXPECT_EQ(far.mu, 0.0);
    EXPECT_EQ(far.distance, kInf);
}

// Every engine reproduces mu by running its own escape loop to (n, z_n) and
// calling the tail; the distance variant gives the same mu; and the
// Mandelbrot iteration is the Julia iteration with z_0 = c.
TEST(MandelSmooth, EveryRouteToMuGivesTheSameBits) {
    int escaped = 0;
    for (const Region& r : kRegions) {
        ForEachGridPoint(r.x0, r.x1, r.y0, r.y1, 121, 91, [&](double re, double im) {
            EscapeValue v = MandelSmooth(re, im, r.limit);
            if (v.count == r.limit) return;
            ++escaped;
            // An engine's own loop (here written as the kernels write it:
            // all three products before the test).
            double x = re, y = im;
            for (std::uint32_t n = 0; n < v.count; ++n) {
                double yx = y * x, ysq = y * y, xsq = x * x;
                y = yx * 2.0 + im;
                x = (xsq - ysq) + re;
            }
            ASSERT_GE(x * x + y * y, 4.0);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(SmoothTail(x, y, re, im, v.count)),
                      std::bit_cast<std::uint64_t>(v.mu));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(MandelSmoothDistance(re, im, r.limit).mu),
                      std::bit_cast<std::uint64_t>(v.mu));
            EscapeValue j = JuliaSmooth(re, im, re, im, r.limit);
            EXPECT_EQ(j.count, v.count);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(j.mu), std::bit_cast<std::uint64_t>(v.mu));
        });
    }
    EXPECT_GT(escaped, 10000);
}

// The tail as a vector kernel would run it: two lanes in lockstep (GCC's
// portable vector types, SSE2's width), each lane taking its extra steps under a mask
// until all have stopped, then SmoothLog2 on whole vectors (the exponent
// and fraction split by integer operations on the bits). Every lane's mu
// equals the scalar reference's bits: the definition needs nothing a lane
// cannot do.
using V2 = double __attribute__((vector_size(16)));
using I2 = std::int64_t __attribute__((vector_size(16)));

V2 Select(I2 mask, V2 a, V2 b) { return (V2)(((I2)a & mask) | ((I2)b & ~mask)); }

V2 Log2Lanes(V2 s) {
    I2 bits = (I2)s;
    V2 e = __builtin_convertvector(((bits >> 52) & 0x7ff) - 1023, V2);
    V2 m = (V2)((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    I2 high = m > kSqrt2;
    m = Select(high, m * 0.5, m);
    e = Select(high, e + 1.0, e);
    const double* t = kSmoothLog2Terms;
    V2 u = (m - 1.0) / (m + 1.0);
    V2 w = u * u, w2 = w * w, w4 = w2 * w2, w8 = w4 * w4;
    V2 a0 = t[0] + t[1] * w, a1 = t[2] + t[3] * w, a2 = t[4] + t[5] * w, a3 = t[6] + t[7] * w;
    V2 b0 = a0 + a1 * w2, b1 = a2 + a3 * w2;
    V2 p = (b0 + b1 * w4) + t[8] * w8;
    return e + u * p;
}

V2 SmoothTailLanes(V2 x, V2 y, V2 cre, V2 cim, V2 n) {
    V2 k = {0, 0}, s;
    for (;;) {
        V2 yx = y * x, ysq = y * y, xsq = x * x;
        s = xsq + ysq;
        I2 going = (s < kSmoothRadiusSq) & (k < double(kSmoothMaxSteps));
        bool any = false;
        for (int lane = 0; lane < 2; ++lane) any = any || going[lane];
        if (!any) break;
        y = Select(going, yx * 2.0 + cim, y);
        x = Select(going, (xsq - ysq) + cre, x);
        k = Select(going, k + 1.0, k);
    }
    return n + k + 2.0 - Log2Lanes(Log2Lanes(s));  // every s here is finite
}

TEST(MandelSmooth, ALaneByLaneEvaluationGivesTheSameBits) {
    int lanes = 0;
    for (const Region& r : kRegions) {
        V2 x, y, cre, cim, n;
        double mu[2];
        int filled = 0;
        ForEachGridPoint(r.x0, r.x1, r.y0, r.y1, 97, 73, [&](double re, double im) {
            EscapeValue v = MandelSmooth(re, im, r.limit);
            if (v.count == r.limit) return;
            double zx = re, zy = im;
            for (std::uint32_t i = 0; i < v.count; ++i) {
                double yx = zy * zx, ysq = zy * zy, xsq = zx * zx;
                zy = yx * 2.0 + im;
                zx = (xsq - ysq) + re;
            }
            x[filled] = zx, y[filled] = zy, cre[filled] = re, cim[filled] = im, n[filled] = double(v.count);
            mu[filled] = v.mu;
            if (++filled < 2) return;
            filled = 0;
            V2 got = SmoothTailLanes(x, y, cre, cim, n);
            for (int lane = 0; lane < 2; ++lane, ++lanes)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(got[lane]), std::bit_cast<std::uint64_t>(mu[lane]))
                    << r.name << " lane " << lane << ": " << got[lane] << " against " << mu[lane];
        });
    }
    EXPECT_GT(lanes, 5000);
}

// Along fine lines that cross many count boundaries, mu changes across a
// boundary (neighbouring points with counts n and n + 1) by no more than it
// changes between the neighbouring points of the same count on either side:
// it is continuous there, where a count, or a formula without the
// correction for the extra steps, jumps by about 1. Only boundaries where
// the line is fine enough to show it count (mu changes by less than 0.01 per
// step beside them).
TEST(MandelSmooth, ContinuousAcrossCountBoundaries) {
    struct Line {
        const char* name;
        double re0, im0, re1, im1;
    };
    const Line lines[] = {
        {"towards the seahorse valley", -0.80, 0.30, -0.75, 0.05},
        {"right of the cusp", 1.50, 0.10, 0.26, 0.001},
        {"above the bulb", -1.30, 1.00, -1.30, 0.10},
        {"beside the needle", -2.5, 0.01, -1.5, 0.01},
    };
    constexpr int kSteps = 100000;
    constexpr std::uint32_t kLimit = 20000;
    for (const Line& l : lines) {
        std::vector<EscapeValue> v(kSteps + 1);
        for (int s = 0; s <= kSteps; ++s) {
            double t = double(s) / kSteps;
            v[std::size_t(s)] = MandelSmooth(l.re0 + (l.re1 - l.re0) * t, l.im0 + (l.im1 - l.im0) * t, kLimit);
        }
        int crossings = 0;
        double worstRatio = 0;
        for (std::size_t s = 1; s + 2 < v.size(); ++s) {
            const EscapeValue &a = v[s - 1], &b = v[s], &c = v[s + 1], &d = v[s + 2];
            if (b.count == kLimit || c.count == kLimit) continue;
            bool crossing = b.count + 1 == c.count || c.count + 1 == b.count;
            if (!crossing || a.count != b.count || c.count != d.count) continue;
            double before = std::fabs(b.mu - a.mu), after = std::fabs(d.mu - c.mu);
            double across = std::fabs(c.mu - b.mu);
            if (std::max(before, after) > 0.01) continue;
            ++crossings;
            worstRatio = std::max(worstRatio, across / (std::max(before, after) + 1e-12));
        }
        EXPECT_GT(crossings, 10) << l.name;
        EXPECT_LT(worstRatio, 2.0) << l.name;
        std::printf("%s: %d boundaries, the step across at most %.3f times the larger step beside it\n",
                    l.name, crossings, worstRatio);
    }
}

TEST(MandelSmooth, DistanceEstimateBracketsKnownDistances) {
    // The true distance lies between d / 4 and d for the Mandelbrot set
    // (whose rightmost point is 0.25 and leftmost -2), ...
    struct Case {
        double re, im, distance;
    };
    for (const Case& c : {Case{2.0, 0.0, 1.75}, Case{-3.0, 0.0, 1.0}, Case{-2.1, 0.0, 0.1}}) {
        double d = MandelSmoothDistance(c.re, c.im, 1000).distance;
        EXPECT_LE(d / 4, c.distance) << c.re;
        EXPECT_GE(d, c.distance) << c.re;
    }
    // ... and for the Julia set of c = 0 (the unit circle) the estimate at
    // z_0 = r is 2 r ln r whatever the number of steps.
    for (double r : {1.5, 2.5, 10.0, 1000.0}) {
        EscapeValue v = JuliaSmoothDistance(r, 0.0, 0.0, 0.0, 100);
        EXPECT_NEAR(v.distance, 2 * r * std::log(r), 1e-12 * r * std::log(r)) << r;
    }
    // Beside the needle (the real segment [-2, -1.75] is in the set) the
    // distance is at most im, so d / 4 must be too.
    for (double im = 0.5; im > 1e-6; im *= 0.5) {
        double d = MandelSmoothDistance(-1.9, im, 100000).distance;
        EXPECT_GT(d, 0.0) << im;
        EXPECT_LE(d / 4, im) << im;
    }
}

TEST(SmoothLog2, WithinOneInTheFifteenthDigitOfLog2) {
    // Powers of two exactly, and values about the kSqrt2 switch, within
    // each binade and across the range the smooth value meets (1 to 2^130)
    // and beyond.
    for (int e = 0; e <= 1000; e += 7) {
        EXPECT_EQ(SmoothLog2(std::ldexp(1.0, e)), double(e));
        for (double m : {1.0000001, 1.25, 1.4142135623730950, 1.4142135623730951, 1.4142135623730954, 1.7,
                         1.9999999999999998}) {
            double s = std::ldexp(m, e);
            EXPECT_NEAR(SmoothLog2(s), std::log2(s), 1e-15 * std::max(1.0, double(e))) << s;
        }
    }
    for (double s = 1.0; s < 1e40; s *= 1.0009765625 + 1e-9)
        ASSERT_NEAR(SmoothLog2(s), std::log2(s), 1e-15 * std::max(1.0, std::log2(s))) << s;
}

// The derivative carried scaled by a pel spacing h, as the deep engine
// carries it: with h a power of two every operation scales exactly, so the
// distance comes out in pels, d / h, to the bit.
TEST(MandelSmooth, AScaledDerivativeGivesTheDistanceInPels) {
    const double h = std::ldexp(1.0, -40);
    int checked = 0;
    ForEachGridPoint(-0.7453, -0.7433, 0.1127, 0.1142, 61, 47, [&](double re, double im) {
        EscapeValue v = MandelSmoothDistance(re, im, 3000);
        if (v.count == 3000) return;
        double x = re, y = im, dx = h, dy = 0.0;
        for (std::uint32_t n = 0; n < v.count; ++n) {
            double yx = y * x, ysq = y * y, xsq = x * x;
            double ndx = (x * dx - y * dy) * 2.0 + h, ndy = (x * dy + y * dx) * 2.0;
            dx = ndx, dy = ndy;
            y = yx * 2.0 + im;
            x = (xsq - ysq) + re;
        }
        SmoothDistance t = SmoothDistanceTail(x, y, dx, dy, re, im, h, v.count);
        EXPECT_EQ(t.distance, std::ldexp(v.distance, 40)) << re << ", " << im;
        EXPECT_EQ(t.mu, v.mu);
        ++checked;
    });
    EXPECT_GT(checked, 1000);
}

TEST(JuliaSmooth, KnownCountsAndSmoothValues) {
    // c = 0: |z_n| = r^(2^n), so the count is the first n with r^(2^(n+1)) >= 4
    // and mu = 1 - log2(log2 r) exactly where the steps start at |z| >= 2.
    for (double r : {1.5, 3.0, 100.0}) {
        EscapeValue v = JuliaSmooth(r, 0.0, 0.0, 0.0, 100);
        std::uint32_t n = 0;
        while (std::pow(r, std::ldexp(2.0, int(n))) < 4.0) ++n;
        EXPECT_EQ(v.count, n) << r;
        EXPECT_NEAR(v.mu, 1.0 - std::log2(std::log2(r)), 1e-12) << r;
    }
    EXPECT_EQ(JuliaSmooth(0.5, 0.0, 0.0, 0.0, 100).count, 100u);  // inside the circle
    EXPECT_EQ(JuliaSmooth(0.0, 0.0, 0.0, 0.0, 100).mu, 100.0);
}

}  // namespace
