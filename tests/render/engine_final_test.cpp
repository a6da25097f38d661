// The final-only engine (a picture with no window): its 1-pel passes give
// the whole-picture engine's counts and smooth values pel for pel, with its
// counts in a ring of rows far smaller than the picture, so that the
// workers wait for the drawing; a restart while they wait stops the pass,
// the next pass starts clean, and the engine's end joins them; a deep smooth
// pass holds the deep engine's smooth values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "render/engine.h"
#include "render/schedule.h"
#include "render/smooth.h"
#include "tests/support/deep_check.h"

namespace {

constexpr int kCx = 160, kCy = 120;

struct Planes {
    std::vector<std::uint32_t> counts;
    std::vector<float> smooth;
};

// The progressive pass of the whole-picture engine, every size, as the
// window computes it.
Planes WholePicturePass(const PassFields& f, int threads) {
    std::atomic<std::uint16_t> restart{0};
    std::unique_ptr<RenderEngine> engine = RenderEngine::Create(kCx, kCy, threads, &restart);
    Planes p;
    if (engine == nullptr) return p;
    engine->BeginPass(f);
    for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s))
        for (int row = 0; row < kCy; row += s)
            if (!engine->RowReady(s, row)) return p;
    for (int row = 0; row < kCy; ++row) {
        p.counts.insert(p.counts.end(), engine->RowCounts(row), engine->RowCounts(row) + kCx);
        if (f.smooth) p.smooth.insert(p.smooth.end(), engine->RowSmooth(row), engine->RowSmooth(row) + kCx);
    }
    return p;
}

// Until a worker of the engine has waited for rows of the ring to be
// drawn more than `before` times: after a BeginPass with nothing drawn, the
// workers go on computing until one does.
void AwaitNewWait(const RenderEngine& engine, std::uint64_t before) {
    while (engine.RoomWaits() == before) std::this_thread::yield();
}

// A final-only pass of f, row by row as the render thread draws it: each
// row ready, then compared with the whole picture's, then drawn. The
// number of pels whose count or smooth value differ, or -1 when a row was
// not ready.
long WrongPelsOfFinalPass(RenderEngine& engine, const PassFields& f, const Planes& want) {
    const std::uint64_t waitsBefore = engine.RoomWaits();
    engine.BeginPass(f);
    if (engine.Workers() > 0) AwaitNewWait(engine, waitsBefore);  // the ring filled
    long wrong = 0;
    for (int row = 0; row < kCy; ++row) {
        if (!engine.RowReady(1, row)) return -1;
        const std::size_t at = std::size_t(row) * kCx;
        for (int column = 0; column < kCx; ++column) {
            const std::size_t i = at + std::size_t(column);
            bool same = engine.RowCounts(row)[column] == want.counts[i];
            if (f.smooth) same = same && std::memcmp(&engine.RowSmooth(row)[column], &want.smooth[i], sizeof(float)) == 0;
            wrong += !same;
        }
        engine.RowDrawn(row);
    }
    return wrong;
}

struct FinalCase {
    const char* name;
    PassFields fields;
};

std::vector<FinalCase> Cases() {
    std::vector<FinalCase> cases = {
        {"default", {-2.25, 1.75, -1.5, 1.5, 400}},
        {"boundary", {-0.7453, -0.7433, 0.1127, 0.1142, 3000}},
        {"smooth", {-0.7453, -0.7433, 0.1127, 0.1142, 3000}},
        {"julia", {-2.0, 2.0, -1.5, 1.5, 900}},
    };
    cases[2].fields.smooth = true;
    cases[3].fields.julia = true;
    cases[3].fields.juliaRe = -0.8;
    cases[3].fields.juliaIm = 0.156;
    cases[3].fields.smooth = true;
    // A view too deep for doubles: the deep engine's counts, smooth values
    // from its escaping iterates, and a flipped axis.
    static const DeepView deep = PointView("spiral", "0", "1", -40, kCx, kCy, 600);
    static const std::shared_ptr<const DeepFrame> frame = PrepareDeepFrame(deep.Params(), nullptr, nullptr, nullptr);
    FinalCase d = {"deep", {0, 0, 0, 0, 600}};
    d.fields.deep = frame;
    d.fields.flipY = true;
    d.fields.smooth = true;
    cases.push_back(d);
    return cases;
}

TEST(FinalEngine, PassesAreTheWholePictureEnginesPelForPel) {
    const std::vector<FinalCase> cases = Cases();
    ASSERT_NE(cases.back().fields.deep, nullptr);
    for (int threads : {1, 4}) {
        std::vector<Planes> want;
        for (const FinalCase& c : cases) {
            want.push_back(WholePicturePass(c.fields, threads));
            ASSERT_EQ(want.back().counts.size(), std::size_t(kCx) * kCy) << c.name;
        }
        std::atomic<std::uint16_t> restart{0};
        // One engine for every view: each pass starts its ring anew.
        std::unique_ptr<RenderEngine> engine =
            RenderEngine::Create(kCx, kCy, threads, &restart, EngineMode{true, 2});
        ASSERT_NE(engine, nullptr);
        ASSERT_LE(engine->RingRows(), kCy / 6) << "the ring holds too much to make the workers wait";
        for (std::size_t k = 0; k < cases.size(); ++k)
            EXPECT_EQ(WrongPelsOfFinalPass(*engine, cases[k].fields, want[k]), 0)
                << cases[k].name << ", " << threads << " threads";
        if (threads > 1) {
            EXPECT_GE(engine->RoomWaits(), cases.size());
        }
    }
}

// A deep smooth pass (a flipped axis) holds each escaped pel's mu from the
// deep engine's escaping iterate and the pel's point, not its count; with
// fractions, mu - count formed in double.
TEST(DeepSmoothPass, HoldsTheSmoothValuesOfTheEscapingIterates) {
    const DeepView deep = PointView("spiral", "0", "1", -40, kCx, kCy, 600);
    const std::shared_ptr<const DeepFrame> frame = PrepareDeepFrame(deep.Params(), nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    PassFields f = {0, 0, 0, 0, 600};
    f.deep = frame;
    f.flipY = true;
    f.smooth = true;
    const Planes mus = WholePicturePass(f, 4);
    f.fractions = true;
    const Planes fractions = WholePicturePass(f, 4);
    ASSERT_EQ(mus.smooth.size(), std::size_t(kCx) * kCy);
    ASSERT_EQ(fractions.smooth.size(), std::size_t(kCx) * kCy);
    std::vector<int> cols, rows;
    for (int row = 0; row < kCy; ++row)
        for (int column = 0; column < kCx; ++column) {
            cols.push_back(column);
            rows.push_back(kCy - row);
        }
    std::vector<std::uint32_t> counts(cols.size());
    std::vector<double> escRe(cols.size()), escIm(cols.size());
    ASSERT_TRUE(DeepCounts(*frame, cols.data(), rows.data(), int(cols.size()), counts.data(), nullptr, escRe.data(),
                           escIm.data()));
    EXPECT_EQ(mus.counts, counts);
    int escaped = 0, nonInteger = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::uint32_t n = counts[i];
        if (n == f.limit) {
            EXPECT_EQ(mus.smooth[i], float(n));
            EXPECT_EQ(fractions.smooth[i], 0.0f);
            continue;
        }
        ++escaped;
        double cre, cim;
        DeepPelPoint(*frame, cols[i], rows[i], &cre, &cim);
        const double mu = SmoothTail(escRe[i], escIm[i], cre, cim, n);
        EXPECT_EQ(mus.smooth[i], float(mu)) << "pel " << i;
        EXPECT_EQ(fractions.smooth[i], float(mu - double(n))) << "pel " << i;
        nonInteger += mus.smooth[i] != std::floor(mus.smooth[i]);
    }
    EXPECT_GT(escaped, kCx * kCy / 4);
    EXPECT_GT(nonInteger, escaped * 9 / 10);
}

// The ring's size: a picture of up to kRingPels pels keeps all its rows,
// a wider one kRingPels' worth, and no ring is smaller than twice the rows
// a chunk reaches beyond its first and one more (or the chunk awaited for a
// row could be held by a worker waiting for that row to be drawn).
TEST(FinalEngine, RingRowsByThePictureAndTheChunks) {
    const std::atomic<std::uint16_t> restart{0};
    struct Ring {
        int cx, cy, asked, rows;
    };
    for (const Ring& r : {Ring{1920, 1080, 0, 1080}, Ring{32767, 2000, 0, int(kRingPels / 32767)},
                          Ring{4096, 4096, 0, int(kRingPels / 4096)}, Ring{4096, 4096, 300, 300},
                          Ring{1000, 20, 300, 20}}) {
        auto engine = RenderEngine::Create(r.cx, r.cy, 2, &restart, EngineMode{true, r.asked});
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->RingRows(), r.rows) << r.cx << "x" << r.cy << ", " << r.asked << " rows asked";
    }
    // 7 pels a row and chunks of hundreds of pels: each spans many rows.
    auto narrow = RenderEngine::Create(7, 4000, 2, &restart, EngineMode{true, 1});
    ASSERT_NE(narrow, nullptr);
    const PassPlan plan = MakeFinalPassPlan(7, 4000, 2);
    int beyond = 0;
    for (const PassChunk& c : plan.chunks) beyond = std::max(beyond, LastRowOfFinalChunk(c, 7) - c.row);
    EXPECT_GE(narrow->RingRows(), 2 * (beyond + 1));
    EXPECT_LT(narrow->RingRows(), 4000);
    // The window's engine holds the whole picture.
    EXPECT_EQ(RenderEngine::Create(4096, 4096, 2, &restart)->RingRows(), 4096);
}

// Every pel takes all 65535 steps here (just within the main cardioid's
// edge, where no orbit repeats within the limit): a chunk the restart finds
// unfinished stops at the kernel's next look.
const PassFields kEndless = {0.374067, 0.374117, 0.193393, 0.193443, 65535};

TEST(FinalEngine, RestartWhileWorkersWaitStopsThePassWithoutAHang) {
    const std::vector<FinalCase> cases = Cases();
    const Planes want = WholePicturePass(cases[0].fields, 4);
    ASSERT_FALSE(want.counts.empty());
    std::atomic<std::uint16_t> restart{0};
    std::unique_ptr<RenderEngine> engine = RenderEngine::Create(kCx, kCy, 4, &restart, EngineMode{true, 2});
    ASSERT_NE(engine, nullptr);
    ASSERT_GT(engine->Workers(), 0);

    // The workers wait for rows to be drawn; the restart comes; the rows are
    // drawn as far as they are ready, which stops short of the picture's end.
    engine->BeginPass(kEndless);
    AwaitNewWait(*engine, 0);
    restart.store(1);
    int row = 0;
    while (row < kCy && engine->RowReady(1, row)) engine->RowDrawn(row++);
    EXPECT_LT(row, kCy) << "the restarted pass went on to its end";

    // The next pass, as the render thread starts it: the flag cleared, the
    // workers still waiting in the last pass leave it, the new one is exact.
    restart.store(0);
    EXPECT_EQ(WrongPelsOfFinalPass(*engine, cases[0].fields, want), 0);

    // A restart with the workers waiting and nothing drawn after it, then
    // the engine's end: it joins them.
    const std::uint64_t waits = engine->RoomWaits();
    engine->BeginPass(kEndless);
    AwaitNewWait(*engine, waits);
    restart.store(1);
    engine.reset();
}

}  // namespace
