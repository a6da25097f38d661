// The vector kernels at every instruction-set level this processor runs
// (the Mandelbrot counts, the counts with the escape iterates, the Julia
// counts), against a plain loop written here: the recurrence step by step,
// with no periodicity test and no deferred escape test. Every count and
// every escape iterate must be identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "render/kernel.h"
#include "render/mandel.h"
#include "render/shortcuts.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Plain {
    std::uint32_t count;
    double x, y;  // the iterate at the escape step; NaN when the count is the limit
};

// The recurrence z <- z^2 + c from z, one test per step, to the limit.
Plain PlainLoop(double x, double y, double cr, double ci, std::uint32_t limit) {
    std::uint32_t n = 0;
    while (n < limit) {
        double ysq = y * y, xsq = x * x;
        if (xsq + ysq >= 4.0) return {n, x, y};
        y = (y * x) * 2.0 + ci;
        x = (xsq - ysq) + cr;
        ++n;
    }
    return {limit, kNaN, kNaN};
}

// The Mandelbrot count as MandelIterate defines it: the shortcut regions
// (checked against the plain loop in mandel_test) and NaN parts give the
// limit, everything else runs the plain loop.
Plain PlainMandel(double re, double im, std::uint32_t limit) {
    if (InShortcutRegion(re, im) || std::isnan(re) || std::isnan(im)) return {limit, kNaN, kNaN};
    return PlainLoop(re, im, re, im, limit);
}

Plain PlainJulia(double re, double im, double cr, double ci, std::uint32_t limit) {
    if (std::isnan(re) || std::isnan(im) || std::isnan(cr) || std::isnan(ci)) return {limit, kNaN, kNaN};
    return PlainLoop(re, im, cr, ci, limit);
}

bool SameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<KernelLevel> LevelsHere() {
    std::vector<KernelLevel> v;
    for (KernelLevel level : kKernelLevels)
        if (KernelLevelRuns(level)) v.push_back(level);
    return v;
}

// Julia constants: connected sets with attracting cycles of several periods
// (their interiors repeat), a dendrite and a set of dust (no interior),
// 0 (orbits fall to 0 through the subnormals), and constants of |c| near
// and beyond 2, where the escape test cannot be deferred.
struct Constant {
    double re, im;
};
constexpr Constant kJuliaConstants[] = {
    {-1.0, 0.0}, {-0.123, 0.745}, {-0.8, 0.156}, {0.285, 0.01}, {0.0, 1.0}, {0.3, 0.5},
    {0.0, 0.0}, {-1.9975, 0.0}, {1.4, 1.41}, {-2.1, 0.0}, {3.0, -1.0},
};

// One batch through every kernel of the level: the Mandelbrot counts, the
// same with escape iterates, and the Julia counts of each constant. Returns
// the number of mismatches (the first few reported).
class Kernel : public ::testing::TestWithParam<KernelLevel> {
protected:
    int Mismatches(const std::vector<double>& re, const std::vector<double>& im, std::uint32_t limit,
                   const char* what, bool julia = true) {
        const int n = int(re.size());
        int wrong = 0;
        auto check = [&](const char* kernel, std::size_t i, const Plain& want, std::uint32_t count,
                         const double* ex, const double* ey) {
            bool same = count == want.count &&
                        (ex == nullptr || (SameDouble(ex[i], want.x) && SameDouble(ey[i], want.y)));
            if (!same && wrong++ < 5)
                ADD_FAILURE() << what << ", " << kernel << ": point " << i << " (" << re[i] << ", "
                              << im[i] << ") limit " << limit << ": " << count << " ("
                              << (ex ? ex[i] : 0.0) << ", " << (ey ? ey[i] : 0.0) << "), expected "
                              << want.count << " (" << want.x << ", " << want.y << ")";
        };
        std::vector<std::uint32_t> counts(re.size(), 0xBEEF), counts2(re.size(), 0xBEEF);
        std::vector<double> ex(re.size(), -7.0), ey(re.size(), -7.0);
        EXPECT_TRUE(KernelOf(GetParam())(re.data(), im.data(), counts.data(), n, limit, nullptr));
        EXPECT_TRUE(EscapeKernelOf(GetParam())(re.data(), im.data(), counts2.data(), ex.data(),
                                               ey.data(), n, limit, nullptr));
        for (std::size_t i = 0; i < re.size(); ++i) {
            Plain want = PlainMandel(re[i], im[i], limit);
            check("counts", i, want, counts[i], nullptr, nullptr);
            check("counts to escape", i, want, counts2[i], ex.data(), ey.data());
        }
        if (!julia) return wrong;
        for (const Constant& c : kJuliaConstants) {
            EXPECT_TRUE(JuliaKernelOf(GetParam())(re.data(), im.data(), c.re, c.im, counts.data(),
                                                  ex.data(), ey.data(), n, limit, nullptr));
            for (std::size_t i = 0; i < re.size(); ++i)
                check(("Julia " + std::to_string(c.re) + " " + std::to_string(c.im)).c_str(), i,
                      PlainJulia(re[i], im[i], c.re, c.im, limit), counts[i], ex.data(), ey.data());
        }
        return wrong;
    }
};

// The points worth a look one by one: both shortcut boxes at and next to
// their edges, the escape boundary, the ring |c| near 2, non-finite parts,
// subnormal and huge values, points whose orbits repeat after a few steps.
std::vector<std::pair<double, double>> EdgePoints() {
    const double up = 1.0, down = -1.0;
    auto next = [](double v, double toward) { return std::nextafter(v, toward * kInf); };
    std::vector<std::pair<double, double>> v = {
        {-0.75, 0.0}, {0.25, 0.0}, {-0.75, 0.625}, {0.25, -0.625}, {-0.125, 0.625},
        {next(-0.75, down), 0.0}, {next(0.25, up), 0.0}, {0.0, next(0.625, up)},
        {-1.25, 0.0}, {-1.0, 0.25}, {-1.0, -0.25}, {next(-1.25, down), 0.0}, {-1.0, next(0.25, up)},
        {-0.75, 0.25}, {next(-0.75, down), 0.1}, {0.4, 0.0}, {-0.5, 0.6}, {-0.1, 0.64},
        {-2.0, 0.0}, {2.0, 0.0}, {0.0, 2.0}, {0.0, -2.0}, {next(-2.0, up), 0.0}, {next(2.0, down), 0.0},
        {-1.9975, 0.0}, {-1.9, 0.0}, {-1.99, 0.001}, {1.997, 0.1}, {-1.41, 1.41}, {0.0, 1.9976},
        {1.0, 0.0}, {0.5, 0.0}, {-1.5, 0.5}, {0.0, 1.0}, {0.0, 0.0}, {-1.75, 0.0}, {-0.1226, 0.7449},
        {-1.3107, 0.0}, {-0.1565, 1.0322}, {0.3, 0.0}, {-0.0, -0.0}, {-0.0, 1.0},
        {kNaN, 0.0}, {0.0, kNaN}, {kNaN, kNaN}, {kNaN, kInf}, {-0.1, kNaN},
        {kInf, 0.0}, {-kInf, 0.0}, {0.0, kInf}, {0.0, -kInf}, {kInf, -kInf},
        {5e-324, 0.0}, {0.0, -5e-324}, {DBL_MIN, DBL_MIN}, {-DBL_MIN / 3, 5e-324},
        {1e308, 1e308}, {-1e308, 0.0}, {1e154, 1e154}, {1.5e154, 0.0}, {-DBL_MAX, DBL_MAX},
    };
    // Points on the escape circle where a fused multiply-add (re*re + im*im
    // in one rounding, either product inside) would reach 4 while the two
    // rounded operations stay below it: an iteration that fused them would
    // give 0 for points whose count is 1 or more.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
    int found = 0;
    for (int k = 0; k < 1000000 && found < 8; ++k) {
        double a = angle(rng);
        double re = 2.0 * std::cos(a), im = 2.0 * std::sin(a);
        bool plain = re * re + im * im >= 4.0;
        bool fused = std::fma(re, re, im * im) >= 4.0 || std::fma(im, im, re * re) >= 4.0;
        if (fused && !plain) {
            v.push_back({re, im});
            ++found;
        }
    }
    return v;
}

// Points just above the set, which escape at varied counts (a few steps to
// a few hundred): they keep the lanes in different states when an edge
// point comes in.
void Fillers(std::vector<double>& re, std::vector<double>& im, int n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> dre(-0.8, 0.4), dim(1.13, 1.3);
    for (int i = 0; i < n; ++i) {
        re.push_back(dre(rng));
        im.push_back(dim(rng));
    }
}

TEST_P(Kernel, EdgePointsInEveryLanePosition) {
    const int lanes = KernelLanes(GetParam());
    const std::vector<std::pair<double, double>> edges = EdgePoints();
    for (std::uint32_t limit : {0u, 1u, 2u, 9u, 500u, 65535u}) {
        int wrong = 0;
        // Each edge point at positions 0 .. lanes + 2 of a batch: each
        // initial lane, and the first refills.
        for (int k = 0; k < lanes + 3; ++k) {
            std::vector<double> re, im;
            for (auto [r, i] : edges) {
                Fillers(re, im, k, unsigned(k));
                re.push_back(r);
                im.push_back(i);
            }
            Fillers(re, im, lanes, 99);
            wrong += Mismatches(re, im, limit, "edge point", limit <= 9);
        }
        EXPECT_EQ(wrong, 0) << "limit " << limit;
    }
}

struct ViewCase {
    const char* name;
    double x0, x1, y0, y1;
    std::uint32_t limit;
    int cx, cy;
};

void Grid(const ViewCase& v, std::vector<double>& re, std::vector<double>& im) {
    for (int y = 0; y < v.cy; ++y)
        for (int x = 0; x < v.cx; ++x) {
            re.push_back(((v.x1 - v.x0) / v.cx) * x + v.x0);
            im.push_back(((v.y1 - v.y0) / v.cy) * y + v.y0);
        }
}

// Mandelbrot views heavy with interior that no shortcut covers (most of
// their in-set points end by periodicity), and boundary views with none.
TEST_P(Kernel, DenseGridsOverInteriorAndBoundaryViews) {
    const ViewCase views[] = {
        {"default view", -2.25, 1.75, -1.5, 1.5, 500, 173, 131},
        {"heavy view (period-3 bulb edge)", -0.24, -0.04, 0.63, 0.81, 1400, 150, 120},
        {"cardioid boundary", -0.04866, -0.04066, 0.6416, 0.6461, 65535, 40, 30},
        {"seahorse valley", -0.7453, -0.7433, 0.1127, 0.1142, 3000, 120, 90},
        {"real axis and the period-2 bulb", -1.5, -0.6, -0.05, 0.05, 2000, 150, 40},
        {"deep view on a filament", -0.743643887037151, -0.743643887037051, 0.131825904205330,
         0.131825904205405, 20000, 60, 45},
    };
    for (const ViewCase& v : views) {
        std::vector<double> re, im;
        Grid(v, re, im);
        EXPECT_EQ(Mismatches(re, im, v.limit, v.name, false), 0) << v.name;
    }
}

// Julia sets over their whole plane, and a close look at the rabbit's
// boundary.
TEST_P(Kernel, DenseGridsOverJuliaSets) {
    std::vector<double> re, im;
    Grid({"plane", -2.0, 2.0, -1.5, 1.5, 0, 96, 72}, re, im);
    Grid({"rabbit edge", -0.1, 0.0, 0.55, 0.62, 0, 48, 36}, re, im);
    const int n = int(re.size());
    std::vector<std::uint32_t> counts(re.size());
    std::vector<double> ex(re.size()), ey(re.size());
    for (const Constant& c : kJuliaConstants) {
        for (std::uint32_t limit : {1000u, 20000u}) {
            ASSERT_TRUE(JuliaKernelOf(GetParam())(re.data(), im.data(), c.re, c.im, counts.data(),
                                                  ex.data(), ey.data(), n, limit, nullptr));
            int wrong = 0;
            for (std::size_t i = 0; i < re.size(); ++i) {
                Plain want = PlainJulia(re[i], im[i], c.re, c.im, limit);
                if ((counts[i] != want.count || !SameDouble(ex[i], want.x) || !SameDouble(ey[i], want.y)) &&
                    wrong++ < 5)
                    ADD_FAILURE() << "Julia " << c.re << " " << c.im << " at (" << re[i] << ", " << im[i]
                                  << ") limit " << limit << ": " << counts[i] << ", expected " << want.count;
            }
            EXPECT_EQ(wrong, 0) << "Julia " << c.re << " " << c.im << " limit " << limit;
        }
    }
}

// Limits from 1 to a million, around the block lengths and the checkpoint
// gaps, over points that escape late, cycle early or late, or never repeat.
TEST_P(Kernel, LimitsFromOneToAMillion) {
    std::vector<double> re, im;
    Grid({"bulb edge", -0.24, -0.04, 0.63, 0.81, 0, 12, 10}, re, im);
    Grid({"seahorse", -0.7453, -0.7433, 0.1127, 0.1142, 0, 6, 5}, re, im);
    for (auto [r, i] : {std::pair{-0.75, 0.0}, {-1.9, 0.0}, {-1.75, 0.0}, {0.2501, 0.0}, {-0.1226, 0.7449},
                        {-0.5, 0.5}, {-1.0, 0.2499}, {0.3, 0.0}, {-0.7, 0.3}})
        re.push_back(r), im.push_back(i);
    std::vector<std::uint32_t> limits;
    for (std::uint32_t l = 1; l <= 70; ++l) limits.push_back(l);
    for (std::uint32_t l : {127u, 128u, 129u, 255u, 256u, 257u, 1000u, 4095u, 4096u, 4097u, 65535u,
                            65536u, 200000u})
        limits.push_back(l);
    for (std::uint32_t limit : limits)
        EXPECT_EQ(Mismatches(re, im, limit, "limit table", limit <= 1000), 0) << "limit " << limit;
    // A million: the points whose plain loop is short enough to afford.
    std::vector<double> fewRe(re.end() - 9, re.end()), fewIm(im.end() - 9, im.end());
    EXPECT_EQ(Mismatches(fewRe, fewIm, 1000000, "limit 1000000", false), 0);
}

TEST_P(Kernel, BatchesShorterThanTheLanesAndEmpty) {
    for (int n : {0, 1, 2, 3, 5, 7, 9, 17, 33}) {
        std::vector<double> re, im;
        Fillers(re, im, n, unsigned(n));
        EXPECT_EQ(Mismatches(re, im, 300, "short batch"), 0) << n << " points";
    }
}

// A stop condition that holds ends a batch of slow points early, whichever
// of its two parts holds, and so it does once the batch has found a
// repeating orbit (its first points, of period 3, do within the first
// poll); one that does not hold changes nothing. The slow points never
// escape and never repeat an iterate (-0.75 creeps toward -0.5), so only
// the stop can end the batch early.
TEST_P(Kernel, StopEndsTheBatchEarly) {
    for (int cycling : {0, 40}) {
        std::vector<double> re(4000, -0.75), im(4000, 0.0);
        std::fill(re.begin(), re.begin() + cycling, -0.1226);
        std::fill(im.begin(), im.begin() + cycling, 0.7449);
        std::vector<std::uint32_t> counts(re.size());
        std::atomic<std::uint16_t> restart{0};
        std::atomic<std::uint32_t> pass{3};
        KernelFn fn = KernelOf(GetParam());
        JuliaKernelFn julia = JuliaKernelOf(GetParam());

        BatchStop restarted = {&restart, &pass, 3};
        restart = 1;
        EXPECT_FALSE(fn(re.data(), im.data(), counts.data(), int(re.size()), 65535, &restarted)) << cycling;
        EXPECT_FALSE(julia(re.data(), im.data(), -0.75, 0.0, counts.data(), nullptr, nullptr,
                           int(re.size()), 65535, &restarted))
            << cycling;
        restart = 0;
        BatchStop otherPass = {&restart, &pass, 2};
        EXPECT_FALSE(fn(re.data(), im.data(), counts.data(), int(re.size()), 65535, &otherPass)) << cycling;

        BatchStop live = {&restart, &pass, 3};
        re.resize(100);
        im.resize(100);
        EXPECT_TRUE(fn(re.data(), im.data(), counts.data(), int(re.size()), 20000, &live));
        for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(counts[i], 20000u) << cycling << " " << i;
    }
}

// Periodicity spares the work and nothing else: a batch of cycling interior
// points is answered in far fewer steps than its counts add up to, and on
// a view whose interior is mostly of period 3 (the heavy view of the
// benchmark), in batches of the engine's longest chunks, the repeats are
// found not long after the orbits begin (Brent's schedule with comparisons
// every 32nd step took 0.56 of the plain loop's steps there; the batch's
// phase after its first repeat takes 0.51).
TEST_P(Kernel, RepeatingOrbitsEndEarly) {
    std::vector<double> re(256, -0.1226), im(256, 0.7449);  // period 3, no shortcut
    std::vector<std::uint32_t> counts(re.size());
    std::uint64_t before = KernelStepsRun();
    ASSERT_TRUE(KernelOf(GetParam())(re.data(), im.data(), counts.data(), 256, 1000000, nullptr));
    std::uint64_t steps = KernelStepsRun() - before;
    for (std::uint32_t c : counts) ASSERT_EQ(c, 1000000u);
    EXPECT_LT(steps, 256u * 10000u) << "the cycle was not found";

    re.clear();
    im.clear();
    Grid({"heavy view", -0.24, -0.04, 0.63, 0.81, 1400, 150, 120}, re, im);
    counts.assign(re.size(), 0);
    std::vector<std::uint32_t> want(re.size());
    std::uint64_t plain = 0;
    for (std::size_t i = 0; i < re.size(); ++i) {
        want[i] = PlainMandel(re[i], im[i], 1400).count;
        if (!InShortcutRegion(re[i], im[i])) plain += want[i];
    }
    before = KernelStepsRun();
    for (std::size_t i = 0; i < re.size(); i += 1024)
        ASSERT_TRUE(KernelOf(GetParam())(re.data() + i, im.data() + i, counts.data() + i,
                                         int(std::min<std::size_t>(1024, re.size() - i)), 1400, nullptr));
    steps = KernelStepsRun() - before;
    EXPECT_TRUE(counts == want);
    EXPECT_LT(double(steps), 0.55 * double(plain));
}

INSTANTIATE_TEST_SUITE_P(Levels, Kernel, ::testing::ValuesIn(LevelsHere()),
                         [](const ::testing::TestParamInfo<KernelLevel>& info) {
                             std::string s = KernelLevelName(info.param);
                             s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
                             return s;
                         });

}  // namespace
