// The view value: exact conversion to and from double bounds, fitting to an
// image of each shape, the moves, and its numbers through text at any depth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "view/real_text.h"
#include "view/view.h"

namespace {

View FromBounds(double xl, double xr, double yb, double yt, int cx, int cy) {
    View v;
    EXPECT_TRUE(FitDoubleBounds({xl, xr, yb, yt}, cx, cy, View{}, &v));
    return v;
}

// A view of this depth about a boundary point, with a centre of as many
// digits as the depth needs.
View DeepView(int digits) {
    View v;
    std::string re = "-0.7436438870371587522" + std::string(std::size_t(digits), '7') + "1";
    v.re = ReadReal(re).value();
    v.im = ReadReal("0.13182590420531197049").value();
    v.scale = ReadReal("1e-" + std::to_string(digits)).value();
    return Normalised(v);
}

// a and b name the same point to a millionth of a pel of scale.
bool SamePoint(const BigFloat& a, const BigFloat& b, const BigFloat& scale) {
    const BigFloat d = Abs(Sub(a, b, a.Precision() + 64));
    return d.IsZero() || d.Exponent() < scale.Exponent() - 20;
}

}  // namespace

// Views of the image's own shape round-trip to the very same doubles, so the
// double engine draws the pels it drew from those bounds.
TEST(View, ShallowBoundsRoundTripBitForBit) {
    struct Case {
        double xl, xr, yb, yt;
        int cx, cy;
    } cases[] = {
        {-2.25, 1.75, -1.5, 1.5, 800, 600},
        {-2.25, 1.75, -1.5, 1.5, 1024, 768},
        {-0.7453, -0.7433, 0.1127, 0.1142, 1600, 1200},
        {-0.5, 0.5, 0.25, 1.0, 1024, 768},
        {-0.74364388703715876, -0.74364388703715265, 0.13182590420531001, 0.13182590420531459, 4, 3},
        {1.75, -2.25, 1.5, -1.5, 800, 600},  // reversed: mirrored
    };
    for (const Case& c : cases) {
        const View v = FromBounds(c.xl, c.xr, c.yb, c.yt, c.cx, c.cy);
        const DoubleBounds b = DoubleBoundsOf(v, c.cx, c.cy);
        EXPECT_EQ(b.xLeft, c.xl) << c.xl;
        EXPECT_EQ(b.xRight, c.xr) << c.xr;
        EXPECT_EQ(b.yBottom, c.yb) << c.yb;
        EXPECT_EQ(b.yTop, c.yt) << c.yt;
    }
}

// A region of another shape stays fully visible and centred; the other
// direction grows, and pels are square.
TEST(View, FittingKeepsTheRegionAndSquarePels) {
    struct Case {
        int cx, cy;
        double wantXL, wantXR, wantYB, wantYT;
    } cases[] = {
        {1920, 1080, -2.916666666666667, 2.416666666666667, -1.5, 1.5},  // wider
        {600, 800, -2.25, 1.75, -2.6666666666666665, 2.6666666666666665},  // taller
        {400, 300, -2.25, 1.75, -1.5, 1.5},  // the same shape
    };
    for (const Case& c : cases) {
        const View v = FromBounds(-2.25, 1.75, -1.5, 1.5, c.cx, c.cy);
        const DoubleBounds b = DoubleBoundsOf(v, c.cx, c.cy);
        EXPECT_NEAR(b.xLeft, c.wantXL, 1e-12);
        EXPECT_NEAR(b.xRight, c.wantXR, 1e-12);
        EXPECT_NEAR(b.yBottom, c.wantYB, 1e-12);
        EXPECT_NEAR(b.yTop, c.wantYT, 1e-12);
        EXPECT_NEAR((b.xRight - b.xLeft) / c.cx, (b.yTop - b.yBottom) / c.cy, 1e-15);
    }
    View none;
    EXPECT_FALSE(FitDoubleBounds({1, 1, 0, 1}, 4, 3, View{}, &none));
    EXPECT_FALSE(FitDoubleBounds({0, 1, NAN, 1}, 4, 3, View{}, &none));
}

// Zooming about a pel keeps that pel's point; a zoom in and out again is
// the view it started from; a selection is centred on its rectangle.
TEST(View, MovesKeepTheirFixedPoints) {
    for (int digits : {0, 20, 300, 5000}) {
        const View v = digits == 0 ? FromBounds(-2.25, 1.75, -1.5, 1.5, 800, 600) : DeepView(digits);
        const View in = ZoomedAbout(v, 800, 600, 123, 456, 0.5);
        EXPECT_TRUE(SamePoint(PelRe(in, 800, 123), PelRe(v, 800, 123), in.scale)) << digits;
        EXPECT_TRUE(SamePoint(PelIm(in, 600, 456), PelIm(v, 600, 456), in.scale)) << digits;
        const View back = ZoomedAbout(in, 800, 600, 123, 456, 2.0);
        EXPECT_TRUE(SamePoint(back.re, v.re, v.scale)) << digits;
        EXPECT_TRUE(SamePoint(back.im, v.im, v.scale)) << digits;
        EXPECT_TRUE(Identical(back.scale, v.scale)) << digits;
        const View sel = Selected(v, 800, 600, 100, 100, 300, 200);
        EXPECT_TRUE(SamePoint(sel.re, PelRe(v, 800, 200), sel.scale)) << digits;
        EXPECT_TRUE(SamePoint(sel.im, PelIm(v, 600, 150), sel.scale)) << digits;
        const View moved = MovedBy(v, 10, -5);
        EXPECT_TRUE(SamePoint(moved.re, PelRe(v, 800, 410), v.scale)) << digits;
        EXPECT_TRUE(SamePoint(moved.im, PelIm(v, 600, 295), v.scale)) << digits;
    }
}

// Every number of a view comes back from its shortest text unchanged, at
// depths 1, 1e-20, 1e-300 and 1e-5000; the precision grows with depth.
TEST(View, NumbersRoundTripThroughTextAtAnyDepth) {
    long lastPrec = 0;
    for (int digits : {1, 20, 300, 5000}) {
        const View v = DeepView(digits);
        EXPECT_GT(v.re.Precision(), lastPrec);
        lastPrec = v.re.Precision();
        for (const BigFloat* x : {&v.re, &v.im, &v.scale}) {
            const std::string text = ShortestText(*x);
            const std::optional<BigFloat> back = ReadReal(text, x->Precision());
            ASSERT_TRUE(back) << text;
            EXPECT_TRUE(Identical(*back, *x)) << text;
        }
    }
    EXPECT_EQ(ShortestText(BigFloat(-2.25, 53)), "-2.25");
    EXPECT_EQ(ShortestText(BigFloat(0.1, 53)), "0.1");
    EXPECT_EQ(ShortestText(BigFloat(1.5e-57, 53)), "1.5E-57");
}

TEST(RealText, ReadsTheStrictFormOnly) {
    for (const char* good : {"1", "-0.75", " 1.5E2 ", ".5", "-.5", "5.", "1e-5000"})
        EXPECT_TRUE(ReadReal(good)) << good;
    for (const char* bad : {"", " ", "x2", "2x", ".", "1e", "inf", "nan", "0x10", "1,5", "--1", "1e1234567890123456789"})
        EXPECT_FALSE(ReadReal(bad)) << bad;
    EXPECT_EQ(FixedText(BigFloat(1.75, 53), 7, 10), " 1.7500000");
    EXPECT_EQ(DecimalsToTellApart(BigFloat(0.674, 53), BigFloat(0.6740000001, 53), 7), 10);
    EXPECT_EQ(DecimalsToTellApart(BigFloat(-2.25, 53), BigFloat(1.75, 53), 8), 8);
}

// Navigation cannot leave the reachable views.
TEST(View, ReachHasACeilingAndAFloor) {
    View v = FromBounds(-2.25, 1.75, -1.5, 1.5, 800, 600);
    EXPECT_FALSE(TooWide(v, 800, 600));
    v.scale = BigFloat(1e6 / 800 * 2, 64);
    EXPECT_TRUE(TooWide(v, 800, 600));
    EXPECT_FALSE(TooDeep(DeepView(5000)));
    View floor = DeepView(20);
    mpfr_set_str(floor.scale.get(), "1e-7000", 10, MPFR_RNDN);
    EXPECT_TRUE(TooDeep(floor));
}

// Four bounds read together hold the longest one's digits and the ranges'
// widths: a short bound beside a long one, a huge one beside a near one.
TEST(RealText, BoundsAreReadFinelyEnoughForTheirWidths) {
    const std::string wide308 = "1" + std::string(302, '0') + "1" + std::string(5, '0');  // 1e308 + 1e5
    struct Case {
        std::string_view texts[4];
        double width;
    } cases[] = {
        {{"0.1", "0.10000000000000000000001", "0", "1e-23"}, 1e-23},
        {{"1e308", wide308, "-1", "1"}, 1e5},
    };
    for (const Case& c : cases) {
        BigFloat b[4];
        int bad = -1;
        ASSERT_TRUE(ReadBounds(c.texts, 64, b, &bad)) << c.texts[0];
        const double width = Sub(b[1], b[0], b[0].Precision() + 64).ToDouble();
        EXPECT_NEAR(width / c.width, 1.0, 1e-12) << c.texts[0];
    }
    const std::string_view bad[4] = {"0", "1", "x", "2"};
    BigFloat b[4];
    int which = -1;
    EXPECT_FALSE(ReadBounds(bad, 64, b, &which));
    EXPECT_EQ(which, 2);
}
