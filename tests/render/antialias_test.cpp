// The refinement against the scalar references: every pel the neighbour
// test picks gets the average of its sub-points' colours, each sub-point
// iterated here on its own with MandelIterate, MandelSmooth or JuliaSmooth
// at exactly the point the jitter gives; every other pel is left alone; a
// restart stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <cstdint>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "render/antialias.h"
#include "render/colors.h"
#include "render/geometry.h"
#include "render/mandel.h"
#include "render/palette.h"
#include "render/smooth.h"

namespace {

struct Case {
    const char* name;
    double xLeft, xRight, yBottom, yTop;
    std::uint32_t limit;
    int n;
    bool julia, palette;
    int threads;
    bool distance = false;  // the palette shaded by the distance estimate
};

// Far outside the set, where the count steps by one between neighbouring
// pels along curves and is flat in between; the seahorse valley's edge,
// where most pels alias; a Julia set with its fine structure.
const Case kCases[] = {
    {"outside, 256 colours", 0.60, 1.40, 0.60, 1.20, 500, 3, false, false, 4},
    {"outside, one thread", 0.60, 1.40, 0.60, 1.20, 500, 2, false, false, 1},
    {"seahorse edge, 256 colours", -0.7453, -0.7433, 0.1127, 0.1142, 3000, 4, false, false, 5},
    {"seahorse edge, smooth palette", -0.7453, -0.7433, 0.1127, 0.1142, 3000, 3, false, true, 3},
    {"Julia set, smooth palette", -1.6, 1.6, -1.0, 1.0, 300, 2, true, true, 4},
    {"Julia set, 256 colours", -1.6, 1.6, -1.0, 1.0, 300, 3, true, false, 2},
    {"seahorse edge, distance shading", -0.7453, -0.7433, 0.1127, 0.1142, 3000, 2, false, true, 3, true},
    {"Julia set, distance shading", -1.6, 1.6, -1.0, 1.0, 300, 2, true, true, 2, true},
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr int kCx = 83, kCy = 57;
constexpr double kJuliaRe = -0.8, kJuliaIm = 0.156;

// The count and colour of a pel at point (re, im) as the render thread
// gives it: the smooth value as the engine keeps it, a float.
struct PelColour {
    const Case& c;
    const ColourMap* map;
    std::uint32_t Count(double re, double im) const {
        return c.julia ? JuliaIterate(re, im, kJuliaRe, kJuliaIm, c.limit) : MandelIterate(re, im, c.limit);
    }
    std::uint32_t Colour(double re, double im) const {
        if (map == nullptr) return std::uint32_t(ColorOfCount(Count(re, im), c.limit, 256));
        const EscapeValue e = c.julia ? JuliaSmooth(re, im, kJuliaRe, kJuliaIm, c.limit) : MandelSmooth(re, im, c.limit);
        const std::uint32_t rgb = ColourOf(*map, e.count, double(float(e.mu)), c.limit);
        if (!c.distance || e.count == c.limit) return rgb;
        const EscapeValue d = c.julia ? JuliaSmoothDistance(re, im, kJuliaRe, kJuliaIm, c.limit)
                                      : MandelSmoothDistance(re, im, c.limit);
        return ShadeByDistance(rgb, double(float(d.distance)), std::fabs(c.xRight - c.xLeft) / kCx);
    }
};

class Refined : public ::testing::TestWithParam<Case> {};

TEST_P(Refined, AliasingPelsAreTheAverageOfTheirSubPointsAndFlatOnesStay) {
    const Case& c = GetParam();
    const ColourMap map = MakeColourMap(DefaultColouring());  // classic, smooth
    const PelColour colouring = {c, c.palette ? &map : nullptr};

    std::vector<std::uint32_t> counts(std::size_t(kCx) * kCy);
    for (int row = 0; row < kCy; ++row)
        for (int column = 0; column < kCx; ++column)
            counts[std::size_t(row) * kCx + column] = colouring.Count(PelToRe(c.xLeft, c.xRight, kCx, column),
                                                                      PelToIm(c.yBottom, c.yTop, kCy, row));

    const std::atomic<std::uint16_t> restart{0};
    std::unique_ptr<Refinement> r = Refinement::Create(kCx, kCy);
    ASSERT_NE(r, nullptr);
    PassFields f = {c.xLeft, c.xRight, c.yBottom, c.yTop, c.limit};
    f.julia = c.julia;
    f.juliaRe = kJuliaRe;
    f.juliaIm = kJuliaIm;
    f.smooth = c.palette;
    f.distance = c.distance;
    r->Begin({.pass = f, .n = c.n, .map = colouring.map}, counts.data(), c.threads, &restart);

    int cRefined = 0, cFlat = 0, cChanged = 0;
    for (int row = 0; row < kCy; ++row) {
        ASSERT_TRUE(r->RowReady(row)) << row;
        const std::uint32_t* got = r->RowColours(row);
        for (int column = 0; column < kCx; ++column) {
            // The neighbour test, written out: any of the up to eight
            // neighbours with another count.
            const std::uint32_t n = counts[std::size_t(row) * kCx + column];
            bool aliases = false;
            for (int y = row - 1; y <= row + 1; ++y)
                for (int x = column - 1; x <= column + 1; ++x)
                    if (x >= 0 && y >= 0 && x < kCx && y < kCy && counts[std::size_t(y) * kCx + x] != n)
                        aliases = true;
            if (!aliases) {
                ++cFlat;
                ASSERT_EQ(got[column], 0u) << "flat pel " << column << "," << row << " refined";
                continue;
            }
            ++cRefined;
            unsigned sum[3] = {0, 0, 0};
            std::set<std::pair<int, int>> cells;
            for (int j = 0; j < c.n; ++j)
                for (int i = 0; i < c.n; ++i) {
                    const SubOffset o = SubPelOffset(column, row, i, j, c.n);
                    // Inside its own cell of the pel's square about its point.
                    ASSERT_GE(o.dx, double(i) / c.n - 0.5);
                    ASSERT_LT(o.dx, double(i + 1) / c.n - 0.5);
                    ASSERT_GE(o.dy, double(j) / c.n - 0.5);
                    ASSERT_LT(o.dy, double(j + 1) / c.n - 0.5);
                    const double re = ((c.xRight - c.xLeft) / kCx) * (column + o.dx) + c.xLeft;
                    const double im = ((c.yTop - c.yBottom) / kCy) * (row + o.dy) + c.yBottom;
                    const std::uint32_t rgb = colouring.Colour(re, im);
                    sum[0] += rgb >> 16 & 0xFF;
                    sum[1] += rgb >> 8 & 0xFF;
                    sum[2] += rgb & 0xFF;
                }
            const unsigned nn = unsigned(c.n * c.n);
            const std::uint32_t want = (sum[0] * 2 + nn) / (2 * nn) << 16 | (sum[1] * 2 + nn) / (2 * nn) << 8 |
                                       (sum[2] * 2 + nn) / (2 * nn);
            ASSERT_EQ(got[column], kRefinedPel | want) << "pel " << column << "," << row;
            const std::uint32_t own = colouring.Colour(PelToRe(c.xLeft, c.xRight, kCx, column),
                                                       PelToIm(c.yBottom, c.yTop, kCy, row));
            cChanged += want != own;
        }
    }
    r->End();
    // The view has both kinds, and the blend does change pels.
    EXPECT_GT(cRefined, 0);
    EXPECT_GT(cFlat, 0);
    EXPECT_GT(cChanged, cRefined / 4);
    EXPECT_EQ(r->RefinedPels(), cRefined);

    // Refining every pel refines the flat ones too, with the same colours
    // where the test picked them.
    std::vector<std::uint32_t> picked(r->RowColours(0), r->RowColours(0) + std::size_t(kCx) * kCy);
    r->Begin({.pass = f, .n = c.n, .map = colouring.map, .refineAll = true}, counts.data(), c.threads, &restart);
    for (int row = 0; row < kCy; ++row) {
        ASSERT_TRUE(r->RowReady(row));
        for (int column = 0; column < kCx; ++column) {
            const std::uint32_t all = r->RowColours(row)[column], one = picked[std::size_t(row) * kCx + column];
            ASSERT_NE(all & kRefinedPel, 0u);
            if (one != 0) {
                ASSERT_EQ(all, one);
            }
        }
    }
    r->End();
    EXPECT_EQ(r->RefinedPels(), std::int64_t(kCx) * kCy);
}

INSTANTIATE_TEST_SUITE_P(Views, Refined, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// The jitter is fixed by the pel and the cell, and differs between them.
TEST(SubPelOffset, SameEveryTimeAndNotTheSameEverywhere) {
    std::set<std::pair<double, double>> seen;
    for (int row : {0, 1, 2160})
        for (int column : {0, 1, 3839})
            for (int k = 0; k < 9; ++k) {
                const SubOffset a = SubPelOffset(column, row, k % 3, k / 3, 3);
                const SubOffset b = SubPelOffset(column, row, k % 3, k / 3, 3);
                EXPECT_EQ(a.dx, b.dx);
                EXPECT_EQ(a.dy, b.dy);
                // The offset within the cell, the same for every cell if it were not jittered.
                seen.insert({a.dx * 3 - (k % 3), a.dy * 3 - (k / 3)});
            }
    EXPECT_GT(seen.size(), 70u);
}

// A restart flag found set stops the refinement, with workers and without, and
// End returns (the workers have left).
TEST(Refinement, RestartStopsIt) {
    constexpr int cx = 64, cy = 48;
    // Counts that differ between neighbours everywhere, over points near
    // the cardioid's cusp with a large limit: long orbits to stop.
    std::vector<std::uint32_t> counts(std::size_t(cx) * cy);
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = std::uint32_t(i % 7);
    for (int threads : {1, 4}) {
        std::atomic<std::uint16_t> restart{1};
        std::unique_ptr<Refinement> r = Refinement::Create(cx, cy);
        ASSERT_NE(r, nullptr);
        const PassFields f = {0.24, 0.26, -0.01, 0.01, 1000000};
        r->Begin({.pass = f, .n = 4}, counts.data(), threads, &restart);
        EXPECT_FALSE(r->RowReady(0)) << threads;
        r->End();
        EXPECT_LT(r->RefinedPels(), std::int64_t(cx) * cy) << threads;
    }
}

// The average of colours rounds each channel to nearest.
TEST(BlendColours, RoundsEachChannel) {
    const std::uint32_t two[] = {0x000000, 0x010203};
    EXPECT_EQ(BlendColours(two, 2), 0x010102u);  // 0.5 -> 1, 1 -> 1, 1.5 -> 2
    const std::uint32_t nine[9] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0, 0};
    EXPECT_EQ(BlendColours(nine, 9), 0x717171u);  // 1020 / 9 = 113.3
}

}  // namespace
