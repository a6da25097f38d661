// The full-precision check: sampled pels of deep views, each counted by
// the deep engine and by direct MPFR iteration at the view's bits + 64
// (and + 128, to set apart the pels whose count depends on the precision
// itself). Every view must have at least 99.5 % of its comparable pels
// exact, none off by more than 1 % of the limit, and no escaping pel
// reported inside.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "tests/support/deep_check.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSamples = 60;  // the sanitizer builds iterate many times slower
#else
constexpr int kSamples = 400;
#endif

struct ViewCase {
    const char* name;
    const char* re;       // a point view's centre, or null for a tip minibrot
    const char* im;
    double log10Height;
    int period;           // of the tip minibrot the view is on
    double height;        // the view's height in minibrot sizes
    double dx, dy;        // the view moved off the nucleus, in heights
    std::uint32_t limit;
};

int Threads() { return int(std::max(2u, std::thread::hardware_concurrency())); }

class DeepAccuracy : public ::testing::TestWithParam<ViewCase> {};

TEST_P(DeepAccuracy, MatchesDirectIteration) {
    const ViewCase& c = GetParam();
    DeepView view = c.re != nullptr ? PointView(c.name, c.re, c.im, c.log10Height, 160, 120, c.limit)
                                    : TipMinibrotView(c.name, c.period, c.height, 160, 120, c.limit);
    MoveView(view, c.dx, c.dy);
    DeepParams params = view.Params();
    auto frame = PrepareDeepFrame(params, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    DeepFigures f = CheckDeepFrame(*frame, params, kSamples, 19, Threads());
    long e = mpfr_get_exp(view.scale.get());
    std::printf("%s  (view height about 1e%.0f, %d bits, reference %u steps)\n",
                FiguresLine(c.name, f, c.limit).c_str(), (double(e) + std::log2(120.0)) * 0.30103,
                frame->precision, frame->orbit->length);
    for (const std::string& miss : f.misses) std::printf("    %s\n", miss.c_str());
    EXPECT_GE(f.ExactShare(), 0.995);
    EXPECT_LE(f.worstOff, c.limit / 100);
    EXPECT_EQ(f.escapingReportedInside, 0);
    EXPECT_LT(f.precisionDependent, kSamples / 10);
}

// Minibrots at the tip of the real antenna, centred (the reference lives
// to the limit or returns to 0) and moved off it (the reference escapes,
// and pels rebase at its end), past the doubles' exponent too.
INSTANTIATE_TEST_SUITE_P(
    Views, DeepAccuracy,
    ::testing::Values(ViewCase{"1e-15", nullptr, nullptr, 0, 15, 4.0, 0.0, 0.0, 20000},
                      ViewCase{"1e-15off", nullptr, nullptr, 0, 15, 1.5, 0.2, 0.35, 20000},
                      ViewCase{"1e-30", nullptr, nullptr, 0, 27, 4.0, 0.0, 0.0, 50000},
                      ViewCase{"1e-30off", nullptr, nullptr, 0, 27, 1.2, 0.1, 0.3, 50000},
                      ViewCase{"1e-100", nullptr, nullptr, 0, 85, 4.0, 0.0, 0.0, 20000},
                      ViewCase{"1e-100off", nullptr, nullptr, 0, 85, 2.0, 0.3, 0.4, 20000},
                      ViewCase{"1e-300", nullptr, nullptr, 0, 250, 3.0, 0.0, 0.0, 30000},
                      // The spirals about the Misiurewicz point i, and a
                      // filament of the seahorse valley.
                      ViewCase{"spiral1e-30", "1e-31", "1", -30, 0, 0, 0.0, 0.0, 5000},
                      ViewCase{"spiral1e-100", "3e-101", "1.0000000000000000000000000000000000000000000000000001", -100, 0, 0, 0.0, 0.0, 5000},
                      ViewCase{"spiral1e-300", "-2e-301", "1", -300, 0, 0, 0.0, 0.0, 5000},
                      ViewCase{"seahorse1e-20", "-0.74364388703715870475219150611477", "0.13182590420531197049", -20, 0, 0, 0.0, 0.0, 20000}),
    [](const ::testing::TestParamInfo<ViewCase>& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (ch == '-') ch = 'm';
        return s;
    });

}  // namespace
