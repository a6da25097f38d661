// Views on both sides of the switch from the double engine to the deep
// one: NeedsDeep turns at the stated spacing, and where the double engine
// draws (every pel's point an exact double here) the deep engine's counts
// agree with MandelIterate's; past the switch the deep engine is the one
// that keeps to the exact counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "render/deep/deep.h"
#include "tests/support/deep_check.h"
#include "render/mandel.h"

namespace {

struct Switch : ::testing::Test {
    MpfrNumber re{64}, im{64}, scale{64};
    DeepParams View(long scaleExponent, int cx, int cy, std::uint32_t limit) {
        // A boundary point of the seahorse valley rounded to 2^-52: with a
        // spacing of 2^-44 or finer but no finer than 2^-52 every pel's
        // point is a double, so both engines iterate the same points.
        mpfr_set_d(re.get(), std::ldexp(std::round(std::ldexp(-0.743643887037158704752, 52)), -52), MPFR_RNDN);
        mpfr_set_d(im.get(), std::ldexp(std::round(std::ldexp(0.131825904205311970493, 52)), -52), MPFR_RNDN);
        mpfr_set_ui_2exp(scale.get(), 1, scaleExponent, MPFR_RNDN);
        return {re.get(), im.get(), scale.get(), cx, cy, limit};
    }
};

TEST_F(Switch, NeedsDeepTurnsAtSixtyFourUnitsInTheLastPlace) {
    // The largest coordinate is in [0.5, 1): its unit in the last place is
    // 2^-53, so the switch is at a spacing of 2^-47.
    DeepParams v = View(-47, 160, 120, 100);
    EXPECT_FALSE(NeedsDeep(v.cre, v.cim, v.scale, v.cx, v.cy));
    v = View(-48, 160, 120, 100);
    EXPECT_TRUE(NeedsDeep(v.cre, v.cim, v.scale, v.cx, v.cy));
    // Near the origin doubles are denser: the same spacing needs no switch.
    mpfr_set_zero(re.get(), 1);
    mpfr_set_d(im.get(), 0x1p-20, MPFR_RNDN);
    EXPECT_FALSE(NeedsDeep(re.get(), im.get(), v.scale, 160, 120));
}

TEST_F(Switch, DeepCountsAgreeWithTheDoubleIterationAcrossTheSwitch) {
    // The period-13 minibrot at the antenna's tip, a little off its
    // nucleus: its centre is a double in [-2, -1), whose unit in the last
    // place is 2^-52, so with spacings down to 2^-52 every pel's point is a
    // double. The switch is at 2^-46 here.
    DeepView tip = TipMinibrotView("tip", 13, 3.0, 96, 64, 0);
    const double x0 = mpfr_get_d(tip.cre.get(), MPFR_RNDN), y0 = 0x1p-47;
    for (long e : {-44L, -46L, -47L, -49L}) {
        const std::uint32_t limit = 2000;
        mpfr_set_d(re.get(), x0, MPFR_RNDN);
        mpfr_set_d(im.get(), y0, MPFR_RNDN);
        mpfr_set_ui_2exp(scale.get(), 1, e, MPFR_RNDN);
        DeepParams v = {re.get(), im.get(), scale.get(), 96, 64, limit};
        auto frame = PrepareDeepFrame(v, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        std::vector<int> cols, rows;
        for (int r = 0; r < v.cy; ++r)
            for (int c = 0; c < v.cx; ++c) {
                cols.push_back(c);
                rows.push_back(r);
            }
        std::vector<std::uint32_t> counts(cols.size());
        ASSERT_TRUE(DeepCounts(*frame, cols.data(), rows.data(), int(cols.size()), counts.data(), nullptr));
        const double s = std::ldexp(1.0, int(e));
        int agree = 0, escaped = 0, sampled = 0, deepExact = 0, doubleExact = 0;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            double x = x0 + (cols[i] - 0.5 * v.cx) * s, y = y0 + (rows[i] - 0.5 * v.cy) * s;
            std::uint32_t want = MandelIterate(x, y, std::uint16_t(limit));
            agree += counts[i] == want;
            escaped += want < limit;
            if (i % 8 == 0) {  // and both against direct MPFR iteration of the same point
                MpfrNumber a(64), b(64);
                mpfr_set_d(a.get(), x, MPFR_RNDN);
                mpfr_set_d(b.get(), y, MPFR_RNDN);
                std::uint32_t exact = DirectCount(a.get(), b.get(), limit, 200);
                ++sampled;
                deepExact += counts[i] == exact;
                doubleExact += want == exact;
            }
        }
        double share = double(agree) / double(cols.size());
        std::printf("spacing 2^%ld (%s engine): %d of %zu pels agree with the double iteration (%.2f %%); "
                    "of %d against MPFR, deep %d exact, double %d exact\n",
                    e, NeedsDeep(v.cre, v.cim, v.scale, v.cx, v.cy) ? "deep" : "double", agree, cols.size(),
                    100.0 * share, sampled, deepExact, doubleExact);
        const bool deep = NeedsDeep(v.cre, v.cim, v.scale, v.cx, v.cy);
        EXPECT_EQ(deep, e < -46);
        EXPECT_GT(escaped, int(cols.size()) / 2);
        EXPECT_GT(std::set<std::uint32_t>(counts.begin(), counts.end()).size(), 20u);  // a boundary region
        // Where the double engine draws, the two agree; past the switch the
        // double iteration's own rounding shows, and the deep engine is the
        // closer of the two to the exact counts.
        if (!deep) {
            EXPECT_GE(share, 0.99);
        }
        EXPECT_GE(share, 0.9);
        EXPECT_GE(deepExact, doubleExact);
        EXPECT_GE(deepExact, sampled * 99 / 100);
    }
}

}  // namespace
