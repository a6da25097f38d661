// The deep engine's frames: reuse of the reference orbit for a zoom into
// the view and its extension for a higher limit, the restart and the
// stop, the smallest limits, and many threads on one frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/deep_check.h"

namespace {

constexpr int kCx = 64, kCy = 48;

// Counts come back row by row, the pel in column c and row r at index r * cx + c. With no stop
// given, DeepCounts must run to the end.
std::vector<std::uint32_t> AllCounts(const DeepFrame& f) {
    std::vector<int> cols, rows;
    for (int r = 0; r < f.cy; ++r)
        for (int c = 0; c < f.cx; ++c) {
            cols.push_back(c);
            rows.push_back(r);
        }
    std::vector<std::uint32_t> counts(cols.size());
    // ASSERT_TRUE would need a function returning void, so a failure here is recorded and the
    // counts are still returned.
    EXPECT_TRUE(DeepCounts(f, cols.data(), rows.data(), int(cols.size()), counts.data(), nullptr));
    return counts;
}

// v must be the parameters f was prepared from, as the direct iteration takes its points from
// them. With 80 samples one miss already gives at most 79/80 = 0.9875, below 0.99, so in effect
// every comparable pel has to match.
void ExpectExact(const DeepFrame& f, const DeepParams& v, const char* what) {
    DeepFigures figures = CheckDeepFrame(f, v, 80, 7, 4);
    SCOPED_TRACE(FiguresLine(what, figures, v.limit));
    EXPECT_GE(figures.ExactShare(), 0.99);
    EXPECT_EQ(figures.escapingReportedInside, 0);
}

TEST(DeepFrame, ZoomIntoTheViewKeepsTheReference) {
    DeepView outer = TipMinibrotView("outer", 30, 6.0, kCx, kCy, 20000);
    auto first = PrepareDeepFrame(outer.Params(), nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    // Four times closer, centred on a pel a quarter of the way in.
    DeepView inner = TipMinibrotView("inner", 30, 6.0, kCx, kCy, 20000);
    // The move is measured in view heights, so it comes before the scale is divided; afterwards
    // the same 0.2 would go only a quarter as far.
    MoveView(inner, 0.2, 0.15);
    mpfr_div_ui(inner.scale.get(), inner.scale.get(), 4, MPFR_RNDN);
    auto second = PrepareDeepFrame(inner.Params(), first.get(), nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    // Compares the orbit pointers: the second frame must share the very same orbit, not hold an
    // equal copy.
    EXPECT_EQ(second->orbit, first->orbit);
    ExpectExact(*second, inner.Params(), "zoomed");
    // Far away (beyond the reuse distance) a new reference is computed.
    MoveView(inner, 40.0, 0.0);
    // The view is now four times smaller, so 40 of its heights are 10 of the first view's.
    auto far = PrepareDeepFrame(inner.Params(), first.get(), nullptr, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_NE(far->orbit, first->orbit);
}

TEST(DeepFrame, HigherLimitExtendsTheOrbitAsAFreshOneWouldBe) {
    // The spirals about i: the orbit of i never returns near 0.
    DeepView low = PointView("spiral", "0", "1", -40, kCx, kCy, 60);
    auto first = PrepareDeepFrame(low.Params(), nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    // Ending at the limit is what makes the orbit extendable: it stopped only because 60 steps
    // were asked for.
    ASSERT_EQ(first->orbit->end, OrbitEnd::kLimit);
    ASSERT_EQ(first->orbit->length, 60u);
    DeepView high = PointView("spiral", "0", "1", -40, kCx, kCy, 3000);
    auto extended = PrepareDeepFrame(high.Params(), first.get(), nullptr, nullptr);
    auto fresh = PrepareDeepFrame(high.Params(), nullptr, nullptr, nullptr);
    ASSERT_NE(extended, nullptr);
    ASSERT_NE(fresh, nullptr);
    // The extension is a new object, because the first frame still holds the old orbit and may be
    // in use.
    EXPECT_NE(extended->orbit, first->orbit);
    EXPECT_EQ(first->orbit->length, 60u);  // the old frame's orbit is untouched
    ASSERT_EQ(extended->orbit->length, fresh->orbit->length);
    EXPECT_GT(extended->orbit->length, 60u);
    // Exact equality needs the extension to go on from the full-precision end point. Going on from
    // values rounded to double would drift away from the fresh orbit.
    EXPECT_EQ(extended->orbit->re, fresh->orbit->re);
    EXPECT_EQ(extended->orbit->im, fresh->orbit->im);
    EXPECT_EQ(AllCounts(*extended), AllCounts(*fresh));
    ExpectExact(*extended, high.Params(), "extended");
}

TEST(DeepFrame, RestartEndsThePreparation) {
    DeepView v = PointView("spiral", "0", "1", -300, kCx, kCy, 200000);
    std::atomic<std::uint16_t> restart{1};
    EXPECT_EQ(PrepareDeepFrame(v.Params(), nullptr, &restart, nullptr), nullptr);
    // Set while the orbit is being computed: the progress report sets it.
    restart = 0;
    int reportsAfter = 0;
    // The flag is tested before it is set, so the report that raises it is not counted. One
    // further report is tolerated; more would mean the preparation runs on without looking at the
    // flag.
    auto frame = PrepareDeepFrame(v.Params(), nullptr, &restart, [&](double share) {
        if (restart.load() != 0) ++reportsAfter;
        if (share > 0.0) restart = 1;
    });
    EXPECT_EQ(frame, nullptr);
    EXPECT_LE(reportsAfter, 1);
}

TEST(DeepFrame, StopEndsTheCounts) {
    DeepView v = TipMinibrotView("tip", 20, 3.0, kCx, kCy, 100000);
    auto frame = PrepareDeepFrame(v.Params(), nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    int cols[] = {1, 2, 3}, rows[] = {1, 2, 3};
    std::uint32_t counts[3];
    std::atomic<std::uint16_t> restart{1};
    std::atomic<std::uint32_t> pass{5};
    // Counting stops when the restart flag is nonzero or the pass number differs from the one
    // given; a null pointer leaves that condition out. Here byPass expects 4 while pass is 5, and
    // none expects 5.
    DeepStop byRestart = {&restart, nullptr, 0}, byPass = {nullptr, &pass, 4}, none = {&restart, &pass, 5};
    EXPECT_FALSE(DeepCounts(*frame, cols, rows, 3, counts, &byRestart));
    EXPECT_FALSE(DeepCounts(*frame, cols, rows, 3, counts, &byPass));
    // The stops hold pointers to the flag, so clearing it is enough for none to let the counts
    // finish.
    restart = 0;
    EXPECT_TRUE(DeepCounts(*frame, cols, rows, 3, counts, &none));
}

TEST(DeepFrame, SmallestLimitsMeanWhatTheDirectIterationMeans) {
    // A view reaching past |c| = 2, so that counts 0, 1 and 2 all occur.
    DeepView v = PointView("edge", "-2", "0.00000000000001", -13, kCx, kCy, 0);
    for (std::uint32_t limit : {0u, 1u, 2u, 3u, 7u}) {
        // Params() is taken anew after each change of limit, and the frame is prepared from
        // scratch, so no orbit carries over from a smaller limit.
        v.limit = limit;
        auto frame = PrepareDeepFrame(v.Params(), nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        std::vector<std::uint32_t> counts = AllCounts(*frame);
        // 200 bits leave ample room below pels of a view about 1e-13 high.
        MpfrNumber re(200), im(200);
        for (int r = 0; r < kCy; r += 5)
            for (int c = 0; c < kCx; c += 3) {
                PelPoint(re.get(), im.get(), v.Params(), c, r);
                // The index relies on the row by row order of AllCounts.
                ASSERT_EQ(counts[std::size_t(r * kCx + c)], DirectCount(re.get(), im.get(), limit, 200))
                    << "limit " << limit << " pel " << c << ", " << r;
            }
    }
}

TEST(DeepFrame, ThreadsSharingAFrameGetTheSameCounts) {
    DeepView v = TipMinibrotView("tip", 40, 3.0, kCx, kCy, 30000);
    auto frame = PrepareDeepFrame(v.Params(), nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    std::vector<std::uint32_t> alone = AllCounts(*frame);
    std::vector<std::vector<std::uint32_t>> each(4);
    std::vector<std::thread> pool;
    // The four vectors exist before any thread starts, and each thread writes only its own, so the
    // frame is all they share. A hidden write to the frame while counting could show up as
    // differing counts.
    for (auto& counts : each) pool.emplace_back([&] { counts = AllCounts(*frame); });
    for (std::thread& t : pool) t.join();
    for (const auto& counts : each) EXPECT_EQ(counts, alone);
}

TEST(DeepFrame, LanesGiveTheScalarCountsBitForBit) {
    // A tip view (steps near |Z| = 2, decided from |Z|^2 - 4), one moved off
    // the nucleus (the reference escapes), and the spirals past 1e-300.
    std::vector<DeepView> views;
    views.push_back(TipMinibrotView("tip", 30, 3.0, kCx, kCy, 20000));
    views.push_back(TipMinibrotView("off", 30, 1.5, kCx, kCy, 20000));
    // Moves the view just added, so it has to stay directly after that push_back.
    MoveView(views.back(), 0.2, 0.35);
    views.push_back(PointView("spiral", "-2e-301", "1", -300, kCx, kCy, 5000));
    for (const DeepView& v : views) {
        auto frame = PrepareDeepFrame(v.Params(), nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        std::vector<int> cols, rows;
        for (int r = 0; r < kCy; ++r)
            for (int c = 0; c < kCx; ++c) {
                cols.push_back(c);
                rows.push_back(r);
            }
        const int n = int(cols.size());
        std::vector<std::uint32_t> scalar(cols.size());
        // The scalar counts are the reference, so even pels whose count hangs on the last bits of
        // precision must agree between levels.
        ASSERT_TRUE(DeepCountsAt(DeepLevel::kScalar, *frame, cols.data(), rows.data(), n, scalar.data(), nullptr));
        for (DeepLevel level : kDeepLevels) {
            // A level this machine cannot run is passed over, so what the test covers depends on
            // the processor.
            if (!DeepLevelRuns(level)) continue;
            std::vector<std::uint32_t> lanes(cols.size());
            ASSERT_TRUE(DeepCountsAt(level, *frame, cols.data(), rows.data(), n, lanes.data(), nullptr));
            EXPECT_EQ(lanes, scalar) << v.name << " at " << DeepLevelName(level);
        }
    }
}

}  // namespace
