// Regions of pels against a plain grid of booleans: random unions,
// subtractions and intersections (seeded), compared pel for pel after
// every step, with the rectangles checked to stay disjoint; and the bound.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/core/region.h"

namespace {

using plat::PelRect;
using plat::Region;

// The grid's side in pels; RandomRect's range of positions is taken from it, so that the unclipped
// indexing in ExpectSame stays in bounds.
constexpr int kSide = 50;

struct Grid {
    std::vector<bool> in = std::vector<bool>(kSide * kSide, false);
    // Clips r to the grid, so a rectangle reaching outside writes nothing there; one of zero or
    // negative length runs no loop and changes nothing.
    void Set(const PelRect& r, bool v) {
        for (int y = std::max(r.y, 0); y < std::min(r.Bottom(), kSide); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.Right(), kSide); ++x) in[y * kSide + x] = v;
    }
    // The plain form of an intersection. With an empty r each pel counts as outside, so the whole
    // grid is cleared.
    void Keep(const PelRect& r) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (x < r.x || x >= r.Right() || y < r.y || y >= r.Bottom()) in[y * kSide + x] = false;
    }
};

// Counts how many rectangles cover each pel: 2 or more means an overlap, and exactly 1 must go
// with a set pel in the grid.
void ExpectSame(const Region& region, const Grid& grid, int step) {
    std::vector<int> covered(kSide * kSide, 0);
    for (const PelRect& r : region.Rects()) {
        ASSERT_FALSE(r.Empty()) << "step " << step;
        for (int y = r.y; y < r.Bottom(); ++y)
            for (int x = r.x; x < r.Right(); ++x) ++covered[y * kSide + x];
    }
    for (int i = 0; i < kSide * kSide; ++i) {
        ASSERT_LE(covered[i], 1) << "rectangles overlap at " << i % kSide << "," << i / kSide << ", step " << step;
        ASSERT_EQ(covered[i] == 1, bool(grid.in[i])) << "pel " << i % kSide << "," << i / kSide << ", step " << step;
    }
}

PelRect RandomRect(std::mt19937& rng) {
    // The farthest edge is 30 + 18 = 48, below 50. Lengths of -1 and 0 are drawn too, so empty
    // rectangles go through each operation.
    std::uniform_int_distribution<int> pos(0, kSide - 20), len(-1, 18);  // inside the grid
    return PelRect{pos(rng), pos(rng), len(rng), len(rng)};
}

TEST(Region, RandomOperationsMatchAGridOfPels) {
    std::mt19937 rng(20261224);
    for (int round = 0; round < 20; ++round) {
        Region region;
        Grid grid;
        for (int step = 0; step < 60; ++step) {
            const PelRect r = RandomRect(rng);
            switch (rng() % 5) {
            case 0:
            case 1:
                region.Add(r);
                grid.Set(r, true);
                break;
            case 2:
                region.Subtract(r);
                grid.Set(r, false);
                break;
            case 3:
                region = region.Intersected(r);
                grid.Keep(r);
                break;
            case 4: {
                // With a region of two rectangles, as the paint clip is used.
                const PelRect s = RandomRect(rng);
                Region other(r);
                other.Add(s);
                region = region.Intersected(other);
                // Starts all false, so the two Set calls make the union of r and s, which is then
                // ANDed into the grid.
                Grid keep;
                keep.Set(r, true);
                keep.Set(s, true);
                for (int i = 0; i < kSide * kSide; ++i) grid.in[i] = grid.in[i] && keep.in[i];
                break;
            }
            }
            ExpectSame(region, grid, step);
            // Contains is asked separately from Rects, at 0, 7, ... 49 each way: 64 pels, the last
            // row and column among them.
            for (int y = 0; y < kSide; y += 7)
                for (int x = 0; x < kSide; x += 7) ASSERT_EQ(region.Contains(x, y), bool(grid.in[y * kSide + x]));
        }
    }
}

TEST(Region, BoundIsTheSmallestRectangleHoldingItAndEmptyForNothing) {
    Region region;
    EXPECT_TRUE(region.Bound().Empty());
    region.Add(PelRect{2, 3, 4, 5});
    region.Add(PelRect{10, 1, 1, 1});
    region.Add(PelRect{0, 0, 0, 9});  // empty: adds nothing
    // x runs from 2 to 10 + 1 = 11 and y from 1 to 3 + 5 = 8, hence 9 by 7; counting the empty
    // rectangle would pull the corner to 0,0.
    EXPECT_EQ(region.Bound(), (PelRect{2, 1, 9, 7}));
    region.Subtract(PelRect{0, 0, 100, 100});
    EXPECT_TRUE(region.Empty());
    EXPECT_TRUE(region.Bound().Empty());
}

}  // namespace
