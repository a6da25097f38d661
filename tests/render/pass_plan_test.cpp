#include <gtest/gtest.h>

#include <vector>

#include "render/pass_plan.h"
#include "render/schedule.h"

namespace {

struct Pt {
    int s, column, row;
    bool operator==(const Pt&) const = default;
};

// The chunks, walked one after another, give exactly the schedule's grid
// points that are new at their size, in the schedule's order; every pel is
// among them once; a chunk stays within one size and, but for the last of
// its size, has the same length as the others of that size.
TEST(PassPlan, ChunksWalkTheNewPointsInDrawingOrderEachPelOnce) {
    struct Size {
        int cx, cy;
    };
    for (Size sz : {Size{97, 61}, Size{64, 64}, Size{1, 1}, Size{3, 200}, Size{200, 3},
                    Size{65, 129}, Size{640, 417}, Size{32767, 2}, Size{2, 32767}}) {
        std::vector<Pt> expected;
        ForEachScheduledPoint(
            sz.cx, sz.cy,
            [&](int s, int column, int row, const Block&) {
                if (IsNewAtSize(s, column, row)) expected.push_back({s, column, row});
            },
            [](int, int) {});
        ASSERT_EQ(expected.size(), std::size_t(sz.cx) * sz.cy) << "each pel new exactly once";

        for (int threads : {1, 2, 15}) {
            PassPlan plan = MakePassPlan(sz.cx, sz.cy, threads);
            std::vector<Pt> walked;
            std::vector<char> seen(std::size_t(sz.cx) * sz.cy, 0);
            for (std::size_t j = 0; j < plan.chunks.size(); ++j) {
                const PassChunk& c = plan.chunks[j];
                ASSERT_GT(c.count, 0);
                ForEachPointOfChunk(c, sz.cx, [&](int column, int row) {
                    walked.push_back({c.s, column, row});
                    ASSERT_LT(column, sz.cx);
                    ASSERT_LT(row, sz.cy);
                    ++seen[std::size_t(row) * sz.cx + column];
                });
                bool lastOfSize = j + 1 == plan.chunks.size() || plan.chunks[j + 1].s != c.s;
                if (!lastOfSize && j > 0 && plan.chunks[j - 1].s == c.s) {
                    ASSERT_EQ(c.count, plan.chunks[j - 1].count);
                }
                ASSERT_LE(c.count, 1024);
            }
            ASSERT_TRUE(walked == expected) << sz.cx << "x" << sz.cy << ", " << threads << " threads";
            for (char k : seen) ASSERT_EQ(k, 1);

            // Each row of each size is ready once the chunks up to its last
            // one are: the last chunk that holds a new point of the row (for
            // a row without any, the one of the row before).
            std::vector<std::vector<int>> lastOfRow;  // [size index][row / s], -1: none
            for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s))
                lastOfRow.emplace_back(std::size_t((sz.cy + s - 1) / s), -1);
            auto sizeIndex = [](int s) {
                int i = 0;
                for (int t = kFirstBlockSize; t > s; t /= 2) ++i;
                return i;
            };
            for (std::size_t j = 0; j < plan.chunks.size(); ++j) {
                const PassChunk& c = plan.chunks[j];
                ForEachPointOfChunk(c, sz.cx, [&](int, int row) {
                    lastOfRow[std::size_t(sizeIndex(c.s))][std::size_t(row / c.s)] = int(j);
                });
            }
            int last = -1;
            for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s)) {
                for (int row = 0; row < sz.cy; row += s) {
                    int own = lastOfRow[std::size_t(sizeIndex(s))][std::size_t(row / s)];
                    if (own >= 0) last = own;
                    ASSERT_EQ(LastChunkOfRow(plan, s, row), last)
                        << sz.cx << "x" << sz.cy << ", " << threads << " threads, size " << s << " row " << row;
                }
            }
        }
    }
}

// A final plan's chunks walk every pel once, row by row, in chunks of the
// same length but the last; each row is ready once the chunk holding its
// last pel is.
TEST(PassPlan, FinalPlanWalksEveryPelRowByRow) {
    struct Size {
        int cx, cy;
    };
    for (Size sz : {Size{97, 61}, Size{1, 1}, Size{3, 200}, Size{200, 3}, Size{32767, 2}, Size{2, 32767}}) {
        for (int threads : {1, 15}) {
            const PassPlan plan = MakeFinalPassPlan(sz.cx, sz.cy, threads);
            EXPECT_TRUE(plan.finalOnly);
            std::int64_t next = 0;  // the pel expected next, row-major
            std::vector<std::int64_t> lastOfRow(std::size_t(sz.cy), -1);
            for (std::size_t j = 0; j < plan.chunks.size(); ++j) {
                const PassChunk& c = plan.chunks[j];
                ASSERT_EQ(c.s, 1);
                if (j + 1 < plan.chunks.size()) {
                    ASSERT_EQ(c.count, plan.chunks[0].count);
                }
                ASSERT_LE(c.count, 1024);
                int lastRow = c.row;
                ForEachPelOfChunk(c, sz.cx, [&](int column, int row) {
                    ASSERT_EQ(std::int64_t(row) * sz.cx + column, next++);
                    lastOfRow[std::size_t(row)] = std::int64_t(j);
                    lastRow = row;
                });
                ASSERT_EQ(LastRowOfFinalChunk(c, sz.cx), lastRow);
            }
            ASSERT_EQ(next, std::int64_t(sz.cx) * sz.cy) << sz.cx << "x" << sz.cy;
            for (int row = 0; row < sz.cy; ++row)
                ASSERT_EQ(LastChunkOfRow(plan, 1, row), lastOfRow[std::size_t(row)]) << "row " << row;
        }
    }
}

// More threads, shorter chunks: the first size of a full-screen image is
// spread over many chunks, so the coarse picture is computed by all of them.
TEST(PassPlan, CoarseSizesAreSpreadOverTheThreads) {
    PassPlan one = MakePassPlan(1920, 1050, 1), many = MakePassPlan(1920, 1050, 15);
    auto chunksOfSize = [](const PassPlan& p, int s) {
        int n = 0;
        for (const PassChunk& c : p.chunks) n += c.s == s;
        return n;
    };
    EXPECT_GE(chunksOfSize(many, 64), 15);  // 510 points
    EXPECT_LT(chunksOfSize(one, 64), chunksOfSize(many, 64));
    EXPECT_GE(chunksOfSize(many, 1), 15 * 8);
    EXPECT_LT(one.chunks.size(), many.chunks.size());
}

}  // namespace
