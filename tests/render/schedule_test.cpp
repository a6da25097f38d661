/*
 * Checks the drawing schedule, the clipping of its blocks, the bands copied to the window after a
 * row, and the mapping from pels to the complex plane. The schedule tests pass callbacks to
 * ForEachScheduledPoint, one for points and one for finished rows, record what arrives and compare
 * it with counts or lists worked out separately. The band and mapping tests call plain functions
 * with fixed inputs. The tests share only the constant table of image sizes, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "render/geometry.h"
#include "render/schedule.h"

namespace {

struct Size {
    int cx, cy;
};
// Exactly one 64-pel block, a single pel, sides one pel past a block edge (65, 129), and sides
// that leave partial blocks.
const Size kSizes[] = {{97, 61}, {64, 64}, {1, 1}, {65, 129}, {640, 417}};

TEST(Schedule, VisitsEveryGridPointOnceAndTilesTheImageAtEverySize) {
    for (Size sz : kSizes) {
        std::int64_t points = 0;
        std::map<int, std::vector<int>> coverage;  // per size: how often each pel is filled
        std::vector<int> sizes;
        ForEachScheduledPoint(
            sz.cx, sz.cy,
            [&](int s, int column, int row, const Block& b) {
                ++points;
                // Only a change of size is recorded, so a walk that went back to an earlier size
                // would add an extra entry and fail the comparison below.
                if (sizes.empty() || sizes.back() != s) sizes.push_back(s);
                ASSERT_EQ(column % s, 0);
                ASSERT_EQ(row % s, 0);
                ASSERT_EQ(b.x0, column);
                ASSERT_EQ(b.y0, row);
                // These two checks must precede the counting loop: a failed ASSERT returns from
                // the lambda, so a block past the far edges never indexes beyond the coverage
                // vector.
                ASSERT_LE(b.x1, sz.cx) << "block beyond the last column";
                ASSERT_LE(b.y1, sz.cy) << "block beyond the last row";
                auto& cov = coverage[s];
                // Zero-fills at the first point of a size; later calls keep the counts, as the
                // length is unchanged.
                cov.resize(std::size_t(sz.cx) * sz.cy);
                for (int y = b.y0; y < b.y1; ++y)
                    for (int x = b.x0; x < b.x1; ++x) ++cov[std::size_t(y) * sz.cx + x];
            },
            [](int, int) {});
        EXPECT_EQ(sizes, (std::vector<int>{64, 32, 16, 8, 4, 2, 1}));
        std::int64_t expected = 0;
        // Rounded-up division counts partial blocks. For 97x61 the sum is 2 + 8 + 28 + 104 + 400 +
        // 1519 + 5917 = 7978.
        for (int s : {64, 32, 16, 8, 4, 2, 1})
            expected += std::int64_t((sz.cx + s - 1) / s) * ((sz.cy + s - 1) / s);
        EXPECT_EQ(points, expected) << sz.cx << "x" << sz.cy;
        EXPECT_EQ(PointsPerPass(sz.cx, sz.cy), expected);
        for (auto& [s, cov] : coverage)
            for (int c : cov) ASSERT_EQ(c, 1) << "size " << s << " does not tile " << sz.cx << "x" << sz.cy;
    }
}

TEST(Schedule, OrderIsRowsOuterColumnsInnerAndBandsFollowRows) {
    std::vector<std::pair<int, int>> at1;  // (row, column) at size 64 of a 200x130 image
    std::vector<int> bandRows;
    int visitsOfOrigin = 0, visitsOfOdd = 0;
    ForEachScheduledPoint(
        200, 130,
        [&](int s, int column, int row, const Block&) {
            if (s == 64) at1.push_back({row, column});
            if (column == 0 && row == 0) ++visitsOfOrigin;
            if (column == 3 && row == 6) ++visitsOfOdd;
        },
        [&](int s, int row) {
            if (s == 64) bandRows.push_back(row);
        });
    EXPECT_EQ(at1, (std::vector<std::pair<int, int>>{
                       {0, 0}, {0, 64}, {0, 128}, {0, 192}, {64, 0}, {64, 64}, {64, 128},
                       {64, 192}, {128, 0}, {128, 64}, {128, 128}, {128, 192}}));
    EXPECT_EQ(bandRows, (std::vector<int>{0, 64, 128}));
    // The origin lies on the grid of all seven sizes, whereas column 3 is a multiple of size 1
    // only.
    EXPECT_EQ(visitsOfOrigin, 7);
    EXPECT_EQ(visitsOfOdd, 1);
}

TEST(Schedule, EdgeBlocksAreClipped) {
    Block b = ClipBlock(64, 0, 64, 97, 61);
    EXPECT_EQ(b.x1, 97);  // 33 columns wide
    EXPECT_EQ(b.y1, 61);  // 61 rows high
    // The 2-pel block would end at 98 and 62; the image cuts it to one pel each way.
    b = ClipBlock(96, 60, 2, 97, 61);
    EXPECT_EQ(b.x1 - b.x0, 1);
    EXPECT_EQ(b.y1 - b.y0, 1);
}

TEST(Schedule, BandsStartBelowTheStatusLineAndStopThere) {
    const struct {
        int row, s, cxClient, cyClient, cyStatus;
        Band expected;
    } cases[] = {
        {0, 64, 800, 600, 20, {true, 0, 64, 800}},
        {512, 64, 800, 600, 20, {true, 512, 576, 800}},
        {576, 64, 800, 600, 20, {true, 576, 580, 800}},  // cut at the status line
        {580, 64, 800, 600, 20, {false, 580, 580, 800}},  // starts in the strip
        {0, 64, 0, 0, 20, {false, 0, 0, 0}},              // before the first size notification
        {0, 1, 300, 20, 20, {false, 0, 0, 300}},          // client no higher than the strip
        {0, 1, 300, 21, 20, {true, 0, 1, 300}},
    };
    for (auto c : cases) {
        Band b = BandAfterRow(c.row, c.s, c.cxClient, c.cyClient, c.cyStatus);
        EXPECT_EQ(b.copy, c.expected.copy) << "row " << c.row;
        // Without a copy the remaining fields are not compared, so their expected values in those
        // cases have no effect.
        if (b.copy) {
            EXPECT_EQ(b.row, c.expected.row);
            EXPECT_EQ(b.yTop, c.expected.yTop);
            EXPECT_EQ(b.cxClient, c.expected.cxClient);
        }
    }
}

TEST(Geometry, DefaultViewMapping) {
    // Exact equality is intended: the results must match to the last bit, not within a tolerance.
    EXPECT_EQ(PelToRe(-2.25, 1.75, 640, 0), -2.25);
    EXPECT_EQ(PelToIm(-1.5, 1.5, 480, 0), -1.5);
    EXPECT_EQ(PelToRe(-2.25, 1.75, 640, 1), 4.0 / 640 + -2.25);
    EXPECT_EQ(PelToIm(-1.5, 1.5, 480, 1), 3.0 / 480 + -1.5);
    // Difference, quotient, product, sum: for 1/3 steps the order shows.
    double step = (1.0 - 0.0) / 3;
    EXPECT_EQ(PelToRe(0.0, 1.0, 3, 2), step * 2 + 0.0);
    // Bounds in reverse order run the mapping the other way.
    EXPECT_GT(PelToRe(1.0, -1.0, 10, 0), PelToRe(1.0, -1.0, 10, 9));
}

}  // namespace
