// The vector kernel at every instruction-set level this processor runs,
// against MandelIterate, count for count.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "render/kernel.h"
#include "render/mandel.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<KernelLevel> LevelsHere() {
    std::vector<KernelLevel> v;
    for (KernelLevel level : kKernelLevels)
        if (KernelLevelRuns(level)) v.push_back(level);
    return v;
}

class Kernel : public ::testing::TestWithParam<KernelLevel> {
protected:
    // Runs the level's kernel over the points and checks every count against
    // MandelIterate; returns the number of mismatches (the first few reported).
    int Mismatches(const std::vector<double>& re, const std::vector<double>& im,
                   std::uint16_t limit, const char* what) {
        std::vector<std::uint32_t> counts(re.size(), 0xBEEF);
        EXPECT_TRUE(KernelOf(GetParam())(re.data(), im.data(), counts.data(), int(re.size()), limit,
                                         nullptr));
        int wrong = 0;
        for (std::size_t i = 0; i < re.size(); ++i) {
            std::uint32_t want = MandelIterate(re[i], im[i], limit);
            if (counts[i] != want && wrong++ < 5)
                ADD_FAILURE() << what << ": point " << i << " (" << re[i] << ", " << im[i]
                              << ") limit " << limit << ": " << counts[i] << ", expected " << want;
        }
        return wrong;
    }
};

// The points worth a look one by one: both shortcut boxes at and next to
// their edges, the escape boundary, non-finite parts, subnormal and huge
// values.
std::vector<std::pair<double, double>> EdgePoints() {
    const double up = 1.0, down = -1.0;
    auto next = [](double v, double toward) { return std::nextafter(v, toward * kInf); };
    std::vector<std::pair<double, double>> v = {
        {-0.75, 0.0}, {0.25, 0.0}, {-0.75, 0.625}, {0.25, -0.625}, {-0.125, 0.625},
        {next(-0.75, down), 0.0}, {next(0.25, up), 0.0}, {0.0, next(0.625, up)},
        {-1.25, 0.0}, {-1.0, 0.25}, {-1.0, -0.25}, {next(-1.25, down), 0.0}, {-1.0, next(0.25, up)},
        {-0.75, 0.25}, {next(-0.75, down), 0.1}, {0.4, 0.0}, {-0.5, 0.6}, {-0.1, 0.64},
        {-2.0, 0.0}, {2.0, 0.0}, {0.0, 2.0}, {0.0, -2.0}, {next(-2.0, up), 0.0}, {next(2.0, down), 0.0},
        {1.0, 0.0}, {0.5, 0.0}, {-1.5, 0.5}, {0.0, 1.0}, {0.0, 0.0},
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
    for (std::uint16_t limit : {std::uint16_t(0), std::uint16_t(1), std::uint16_t(2),
                                std::uint16_t(500), std::uint16_t(65535)}) {
        int wrong = 0;
        for (auto [r, i] : EdgePoints()) {
            // At positions 0 .. lanes + 2 of a batch: each initial lane, and
            // the first refills.
            for (int k = 0; k < lanes + 3; ++k) {
                std::vector<double> re, im;
                Fillers(re, im, k, unsigned(k));
                re.push_back(r);
                im.push_back(i);
                Fillers(re, im, lanes, 99);
                wrong += Mismatches(re, im, limit, "edge point");
            }
        }
        EXPECT_EQ(wrong, 0) << "limit " << limit;
    }
}

TEST_P(Kernel, DenseGridsOverTheDefaultAndADeepView) {
    struct View {
        const char* name;
        double x0, x1, y0, y1;
        std::uint16_t limit;
    };
    const View views[] = {
        {"default view", -2.25, 1.75, -1.5, 1.5, 500},
        // Near the edge of the period-3 bulb, where no shortcut applies.
        {"bulb edge", -0.24, -0.04, 0.63, 0.81, 1400},
        // A deep view on a filament: steps of 1e-13, counts in the thousands.
        {"deep view", -0.743643887037151, -0.743643887037051, 0.131825904205330, 0.131825904205405,
         20000},
    };
    for (const View& v : views) {
        std::vector<double> re, im;
        const int cx = 173, cy = 131;
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) {
                re.push_back(((v.x1 - v.x0) / cx) * x + v.x0);
                im.push_back(((v.y1 - v.y0) / cy) * y + v.y0);
            }
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> dx(v.x0, v.x1), dy(v.y0, v.y1);
        for (int k = 0; k < 5000; ++k) {
            re.push_back(dx(rng));
            im.push_back(dy(rng));
        }
        EXPECT_EQ(Mismatches(re, im, v.limit, v.name), 0) << v.name;
    }
}

TEST_P(Kernel, BatchesShorterThanTheLanesAndEmpty) {
    for (int n : {0, 1, 2, 3, 5, 7}) {
        std::vector<double> re, im;
        Fillers(re, im, n, unsigned(n));
        EXPECT_EQ(Mismatches(re, im, 300, "short batch"), 0) << n << " points";
    }
}

// A stop condition that holds ends a batch of slow points early, whichever
// of its two parts holds; one that does not hold changes nothing.
TEST_P(Kernel, StopEndsTheBatchEarly) {
    std::vector<double> re(4000, 0.0), im(4000, 1.0);  // 0+1i: never escapes, no shortcut
    std::vector<std::uint32_t> counts(re.size());
    std::atomic<std::uint16_t> restart{0};
    std::atomic<std::uint32_t> pass{3};
    KernelFn fn = KernelOf(GetParam());

    BatchStop restarted = {&restart, &pass, 3};
    restart = 1;
    EXPECT_FALSE(fn(re.data(), im.data(), counts.data(), int(re.size()), 65535, &restarted));
    restart = 0;
    BatchStop otherPass = {&restart, &pass, 2};
    EXPECT_FALSE(fn(re.data(), im.data(), counts.data(), int(re.size()), 65535, &otherPass));

    BatchStop live = {&restart, &pass, 3};
    re.resize(100);
    im.resize(100);
    EXPECT_EQ(Mismatches(re, im, 20000, "live batch"), 0);
    EXPECT_TRUE(fn(re.data(), im.data(), counts.data(), int(re.size()), 20000, &live));
    for (std::uint32_t c : std::vector<std::uint32_t>(counts.begin(), counts.begin() + 100))
        ASSERT_EQ(c, 20000);
}

INSTANTIATE_TEST_SUITE_P(Levels, Kernel, ::testing::ValuesIn(LevelsHere()),
                         [](const ::testing::TestParamInfo<KernelLevel>& info) {
                             std::string s = KernelLevelName(info.param);
                             s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
                             return s;
                         });

}  // namespace
