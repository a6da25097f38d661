#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/mandel.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The recurrence without the two shortcuts, to check that the shortcuts
// only spare work and never change a count.
std::uint16_t PlainLoop(double re, double im, std::uint16_t limit) {
    double x = re, y = im;
    std::uint16_t n = 0;
    while (n < limit) {
        double ysq = y * y, xsq = x * x;
        if (xsq + ysq >= 4.0) break;
        y = (y * x) * 2.0 + im;
        x = (xsq - ysq) + re;
        ++n;
    }
    return n;
}

struct Case {
    double re, im;
    std::uint16_t limit, expected;
    const char* why;
};

TEST(MandelIterate, KnownCounts) {
    const Case cases[] = {
        {0.3, 0.2, 0, 0, "limit 0 gives 0 outside the shortcuts"},
        {0.0, 0.0, 0, 0, "limit 0 gives 0 inside a shortcut too"},
        {2.0, 0.0, 500, 0, "|z|^2 = 4 counts as escaped"},
        {-2.0, 0.0, 500, 0, "|z|^2 exactly 4.0"},
        {-2.25, -1.5, 500, 0, "lower-left corner of the default view"},
        {1.75, 1.5, 500, 0, "upper-right corner of the default view"},
        {1.0, 0.0, 500, 1, "1 -> 2 -> escape"},
        {0.5, 0.0, 500, 4, "0.5 escapes after four steps"},
        {-1.5, 0.5, 500, 2, "-1.5+0.5i"},
        {0.0, 0.0, 500, 500, "cardioid shortcut"},
        {0.25, 0.0, 500, 500, "cardioid box edge 0.25 is inside the box and the disc"},
        {-1.0, 0.0, 500, 500, "bulb shortcut"},
        {0.4, 0.0, 500, 6, "in the cardioid disc but outside its box: the loop decides"},
        {-0.75, 0.0, 500, 500, "m exactly 0.625: not a shortcut, the loop runs to the limit"},
        {-1.25, 0.0, 500, 500, "m exactly 0.25 in the bulb test: the loop runs to the limit"},
        {0.0, 1.0, 500, 500, "0+1i cycles and never escapes"},
        {0.0, 1.0, 65535, 65535, "the greatest limit"},
        {0.4, 0.0, 3, 3, "a count is capped at the limit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MandelIterate(c.re, c.im, c.limit), c.expected)
            << c.why << " (" << c.re << ", " << c.im << ", limit " << c.limit << ")";
}

TEST(MandelIterate, NonFinitePartsReturnWithinTheLimitAtOnce) {
    // Infinite parts escape at once by the loop's own test; NaN parts never
    // escape and are given the limit without running the loop.
    EXPECT_EQ(MandelIterate(kInf, 0.0, 65535), 0);
    EXPECT_EQ(MandelIterate(-kInf, 0.0, 65535), 0);
    EXPECT_EQ(MandelIterate(0.0, kInf, 65535), 0);
    EXPECT_EQ(MandelIterate(kInf, -kInf, 65535), 0);
    EXPECT_EQ(MandelIterate(kNaN, 0.0, 65535), 65535);
    EXPECT_EQ(MandelIterate(0.0, kNaN, 500), 500);
    EXPECT_EQ(MandelIterate(kNaN, kInf, 500), 500);
    EXPECT_EQ(MandelIterate(1e308, 1e308, 500), 0);
    EXPECT_EQ(MandelIterate(kNaN, kNaN, 0), 0);
}

TEST(MandelIterate, ShortcutsAgreeWithThePlainLoop) {
    // Every point of a fine grid over both shortcut boxes (and around them)
    // gives the count of the recurrence without shortcuts.
    const std::uint16_t limit = 3000;
    int inside = 0;
    for (double re = -1.3; re <= 0.3; re += 1.0 / 128)
        for (double im = -0.7; im <= 0.7; im += 1.0 / 128) {
            std::uint16_t n = MandelIterate(re, im, limit);
            ASSERT_EQ(n, PlainLoop(re, im, limit)) << re << " " << im;
            inside += n == limit;
        }
    EXPECT_GT(inside, 1000);  // the grid really covers the set
}

}  // namespace
