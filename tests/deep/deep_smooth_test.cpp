// The deep engine's smooth values: the escaping iterates it gives beside
// the counts, the same bits at every level; the smooth value formed from
// them (SmoothTail with the pel's point in doubles) continuous across count
// boundaries and equal to a direct MPFR iteration's where the counts agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/smooth.h"
#include "tests/support/deep_check.h"

namespace {

constexpr int kCx = 40, kCy = 30;

struct Pels {
    std::vector<int> cols, rows;
    int Size() const { return int(cols.size()); }
};

Pels Picture(int cx, int cy) {
    Pels p;
    for (int r = 0; r < cy; ++r)
        for (int c = 0; c < cx; ++c) {
            p.cols.push_back(c);
            p.rows.push_back(r);
        }
    return p;
}

struct Escapes {
    std::vector<std::uint32_t> counts;
    std::vector<double> re, im;
};

Escapes EscapesAt(DeepLevel level, const DeepFrame& f, const Pels& p) {
    Escapes e;
    e.counts.resize(p.cols.size());
    e.re.resize(p.cols.size());
    e.im.resize(p.cols.size());
    EXPECT_TRUE(DeepCountsAt(level, f, p.cols.data(), p.rows.data(), p.Size(), e.counts.data(), nullptr,
                             e.re.data(), e.im.data()));
    return e;
}

// The smooth value of each pel, as the render engine forms it.
std::vector<double> Mus(const DeepFrame& f, const Pels& p, const Escapes& e) {
    std::vector<double> mu(p.cols.size());
    for (std::size_t i = 0; i < mu.size(); ++i) {
        if (e.counts[i] == f.limit) {
            mu[i] = double(f.limit);
            continue;
        }
        double cre, cim;
        DeepPelPoint(f, p.cols[i], p.rows[i], &cre, &cim);
        mu[i] = SmoothTail(e.re[i], e.im[i], cre, cim, e.counts[i]);
    }
    return mu;
}

// Deep views on the boundary: a filament of the seahorse valley, the
// spirals about i, and a tip minibrot moved off its nucleus (the reference
// escapes, and pels rebase at its end).
std::vector<DeepView> Views() {
    std::vector<DeepView> views;
    views.push_back(PointView("seahorse1e-20", "-0.74364388703715870475219150611477", "0.13182590420531197049", -20,
                              kCx, kCy, 20000));
    views.push_back(PointView("spiral1e-30", "1e-31", "1", -30, kCx, kCy, 3000));
    views.push_back(TipMinibrotView("off1e-25", 22, 1.5, kCx, kCy, 5000));
    MoveView(views.back(), 0.2, 0.35);
    return views;
}

TEST(DeepSmooth, EscapeIteratesAreTheSameAtEveryLevel) {
    const Pels p = Picture(kCx, kCy);
    for (const DeepView& v : Views()) {
        auto frame = PrepareDeepFrame(v.Params(), nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        const Escapes scalar = EscapesAt(DeepLevel::kScalar, *frame, p);
        int escaped = 0;
        for (std::size_t i = 0; i < scalar.counts.size(); ++i) {
            const bool inside = scalar.counts[i] == v.limit;
            escaped += !inside;
            ASSERT_EQ(std::isnan(scalar.re[i]), inside) << v.name << " pel " << i;
            if (!inside) {
                EXPECT_GE(scalar.re[i] * scalar.re[i] + scalar.im[i] * scalar.im[i], 4.0) << v.name;
            }
        }
        EXPECT_GT(escaped, kCx * kCy / 4) << v.name;
        // The counts-only call gives the same counts.
        std::vector<std::uint32_t> counts(p.cols.size());
        ASSERT_TRUE(DeepCounts(*frame, p.cols.data(), p.rows.data(), p.Size(), counts.data(), nullptr));
        EXPECT_EQ(counts, scalar.counts) << v.name;
        for (DeepLevel level : kDeepLevels) {
            if (!DeepLevelRuns(level)) continue;
            const Escapes lanes = EscapesAt(level, *frame, p);
            EXPECT_EQ(lanes.counts, scalar.counts) << v.name << " at " << DeepLevelName(level);
            EXPECT_EQ(std::memcmp(lanes.re.data(), scalar.re.data(), lanes.re.size() * sizeof(double)), 0)
                << v.name << " at " << DeepLevelName(level);
            EXPECT_EQ(std::memcmp(lanes.im.data(), scalar.im.data(), lanes.im.size() * sizeof(double)), 0)
                << v.name << " at " << DeepLevelName(level);
        }
    }
}

// Along fine rows, where mu changes by little from pel to pel, it changes
// across a count boundary (neighbouring pels with counts n and n + 1) by no
// more than beside it: a count, or mu without the extra steps' correction,
// jumps by about 1 there. (Between the pels of a coarse picture mu may
// change by more than 1 and still be continuous: by 16 near the tip, where
// orbits linger at |z| = 2.)
TEST(DeepSmooth, ContinuousAcrossCountBoundaries) {
    for (const DeepView& v : Views()) {
        // Rows of a view of the same height 2000 pels wide and high: its
        // pels 1/67 of the picture's apart.
        DeepView fine;
        fine.cre = MpfrNumber(v.cre.get(), mpfr_get_prec(v.cre.get()));
        fine.cim = MpfrNumber(v.cim.get(), mpfr_get_prec(v.cim.get()));
        mpfr_mul_d(fine.scale.get(), v.scale.get(), double(kCy) / 2000, MPFR_RNDN);
        fine.cx = fine.cy = 2000;
        fine.limit = v.limit;
        auto frame = PrepareDeepFrame(fine.Params(), nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        int crossings = 0;
        double worstRatio = 0;
        for (int r = 1; r < 8; ++r) {
            Pels row;
            for (int c = 0; c < fine.cx; ++c) {
                row.cols.push_back(c);
                row.rows.push_back(r * fine.cy / 8);
            }
            const Escapes e = EscapesAt(BestDeepLevel(), *frame, row);
            const std::vector<double> mu = Mus(*frame, row, e);
            for (std::size_t s = 1; s + 2 < mu.size(); ++s) {
                const std::uint32_t a = e.counts[s - 1], b = e.counts[s], c = e.counts[s + 1], d = e.counts[s + 2];
                if (b == v.limit || c == v.limit) continue;
                if ((b + 1 != c && c + 1 != b) || a != b || c != d) continue;
                const double before = std::fabs(mu[s] - mu[s - 1]), after = std::fabs(mu[s + 2] - mu[s + 1]);
                if (std::max(before, after) > 0.05) continue;
                ++crossings;
                worstRatio = std::max(worstRatio, std::fabs(mu[s + 1] - mu[s]) / (std::max(before, after) + 1e-12));
            }
        }
        std::printf("%s: %d boundaries along the fine rows, the step across at most %.3f times the larger "
                    "beside it\n",
                    v.name.c_str(), crossings, worstRatio);
        EXPECT_GT(crossings, 10) << v.name;
        EXPECT_LT(worstRatio, 2.0) << v.name;
    }
}

// Sampled pels against the direct MPFR iteration at the view's bits + 64,
// continued to |z|^2 >= 2^64 in MPFR: where the counts agree, so does mu,
// to 1e-6 for nearly every pel. The iterate in doubles is held to 1e-16 of
// its size, as in any double iteration; an orbit that lingers near
// |z| = 2 (at the tip, or for thousands of steps) magnifies that up to
// 4 times a step, so a few pels are allowed up to 1e-3.
TEST(DeepSmooth, MatchesTheDirectIteration) {
    for (const DeepView& v : Views()) {
        auto frame = PrepareDeepFrame(v.Params(), nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        Pels p;
        for (int r = 1; r < kCy; r += 4)
            for (int c = 2; c < kCx; c += 6) {
                p.cols.push_back(c);
                p.rows.push_back(r);
            }
        const Escapes e = EscapesAt(BestDeepLevel(), *frame, p);
        const std::vector<double> mu = Mus(*frame, p, e);
        const mpfr_prec_t precision = frame->precision + 64;
        MpfrNumber re(precision), im(precision);
        int compared = 0, close = 0;
        double worst = 0;
        for (int i = 0; i < p.Size(); ++i) {
            PelPoint(re.get(), im.get(), v.Params(), p.cols[std::size_t(i)], p.rows[std::size_t(i)]);
            std::uint32_t count;
            const double direct = DirectSmooth(re.get(), im.get(), v.limit, precision, &count);
            if (count != e.counts[std::size_t(i)] || count == v.limit) continue;
            ++compared;
            const double off = std::fabs(mu[std::size_t(i)] - direct);
            worst = std::max(worst, off);
            close += off < 1e-6;
            EXPECT_LT(off, 1e-3) << v.name << " pel " << p.cols[std::size_t(i)] << ", " << p.rows[std::size_t(i)]
                                 << " count " << count;
        }
        std::printf("%s: %d escaping pels compared, %d within 1e-6 of the direct iteration's mu, all within %.3g\n",
                    v.name.c_str(), compared, close, worst);
        EXPECT_GE(compared, p.Size() / 4) << v.name;
        EXPECT_GE(close, compared * 9 / 10) << v.name;
    }
}

}  // namespace
