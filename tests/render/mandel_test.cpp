#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "render/mandel.h"
#include "render/shortcuts.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The recurrence without the two shortcuts and without the periodicity
// test, to check that they only spare work and never change a count. From
// z = (x, y) with the constant (cr, ci); *px, *py get the escape iterate.
std::uint32_t PlainOrbit(double x, double y, double cr, double ci, std::uint32_t limit, double* px,
                         double* py) {
    std::uint32_t n = 0;
    while (n < limit) {
        double ysq = y * y, xsq = x * x;
        if (xsq + ysq >= 4.0) {
            *px = x, *py = y;
            return n;
        }
        y = (y * x) * 2.0 + ci;
        x = (xsq - ysq) + cr;
        ++n;
    }
    *px = *py = kNaN;
    return n;
}

std::uint32_t PlainLoop(double re, double im, std::uint32_t limit) {
    double x, y;
    return PlainOrbit(re, im, re, im, limit, &x, &y);
}

bool SameDouble(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The shortcut regions (checked against the plain loop by
// ShortcutsAgreeWithThePlainLoop below).
bool InShortcut(double re, double im) { return InShortcutRegion(re, im); }

struct Case {
    double re, im;
    std::uint32_t limit, expected;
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
        {0.0, 1.0, 1000000000, 1000000000, "0+1i repeats: the greatest limit at once"},
        {-0.1226, 0.7449, 1000000000, 1000000000, "a period-3 interior point repeats"},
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
    const std::uint32_t limit = 3000;
    int inside = 0;
    for (double re = -1.3; re <= 0.3; re += 1.0 / 128)
        for (double im = -0.7; im <= 0.7; im += 1.0 / 128) {
            std::uint32_t n = MandelIterate(re, im, limit);
            ASSERT_EQ(n, PlainLoop(re, im, limit)) << re << " " << im;
            inside += n == limit;
        }
    EXPECT_GT(inside, 1000);  // the grid really covers the set
}

// Periodicity: the counts and the escape iterates of the plain loop, over
// views heavy with interior that no shortcut covers, at limits around the
// checkpoint steps (1, 3, 7, 15, ...) and up to a million.
TEST(MandelIterate, RepeatsFoundGiveThePlainLoopsCountsAndEscapes) {
    std::mt19937_64 rng(5);
    struct Box {
        double x0, x1, y0, y1;
    };
    const Box boxes[] = {{-0.24, -0.04, 0.63, 0.81}, {-1.5, -0.6, -0.05, 0.05}, {-2.0, 0.5, -1.2, 1.2},
                         {-0.04866, -0.04066, 0.6416, 0.6461}};
    int wrong = 0, inside = 0;
    for (std::uint32_t limit : {1u, 2u, 3u, 4u, 7u, 8u, 15u, 16u, 31u, 33u, 100u, 1000u, 65535u}) {
        for (const Box& b : boxes) {
            std::uniform_real_distribution<double> dx(b.x0, b.x1), dy(b.y0, b.y1);
            for (int k = 0; k < 150; ++k) {
                double re = dx(rng), im = dy(rng), ex, ey, px = kNaN, py = kNaN;
                std::uint32_t n = MandelIterateToEscape(re, im, limit, &ex, &ey);
                std::uint32_t want = InShortcut(re, im) ? limit : PlainOrbit(re, im, re, im, limit, &px, &py);
                if (InShortcut(re, im)) px = py = kNaN;
                inside += want == limit;
                if ((n != want || !SameDouble(ex, px) || !SameDouble(ey, py)) && wrong++ < 5)
                    ADD_FAILURE() << re << " " << im << " limit " << limit << ": " << n << ", expected " << want;
                EXPECT_EQ(MandelIterate(re, im, limit), n);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, 2000);  // the boxes really hold interior
    for (auto [re, im] : {std::pair{-0.1226, 0.7449}, {-1.3107, 0.0}, {-0.75, 0.0}, {-1.9, 0.0}})
        EXPECT_EQ(MandelIterate(re, im, 1000000), PlainLoop(re, im, 1000000)) << re << " " << im;
}

TEST(JuliaIterate, ThePlainLoopFromThePointWithTheConstant) {
    const double constants[][2] = {{-1.0, 0.0}, {-0.123, 0.745}, {0.285, 0.01}, {0.0, 0.0}, {-2.1, 0.0}};
    int wrong = 0;
    for (auto& c : constants)
        for (std::uint32_t limit : {1u, 7u, 500u, 20000u})
            for (double re = -2.0; re <= 2.0; re += 1.0 / 16)
                for (double im = -1.5; im <= 1.5; im += 1.0 / 16) {
                    double px, py;
                    std::uint32_t want = PlainOrbit(re, im, c[0], c[1], limit, &px, &py);
                    if (JuliaIterate(re, im, c[0], c[1], limit) != want && wrong++ < 5)
                        ADD_FAILURE() << "c " << c[0] << " " << c[1] << " at " << re << " " << im;
                }
    EXPECT_EQ(wrong, 0);
    // No Mandelbrot shortcut: 0.3 is in the cardioid's box and escapes from 0
    // under c = 0.3; a NaN part gives the limit at once.
    EXPECT_EQ(JuliaIterate(0.0, 0.0, 0.3, 0.0, 500), PlainLoop(0.3, 0.0, 500) + 1);
    EXPECT_EQ(JuliaIterate(kNaN, 0.0, -1.0, 0.0, 500), 500u);
    EXPECT_EQ(JuliaIterate(0.0, 0.0, kNaN, 0.0, 500), 500u);
    EXPECT_EQ(JuliaIterate(kInf, 0.0, -1.0, 0.0, 500), 0u);
}

}  // namespace
