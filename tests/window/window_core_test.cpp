// The platform-free pieces of the main window: status and readout texts,
// the pel-to-plane mapping, the zoom arithmetic and the colour-mode choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "window/core/color_mode.h"
#include "window/core/status.h"
#include "window/core/view_text.h"

namespace {

// The tests call text, baseline and colour-mode functions with literal inputs and compare exact
// results, so they need no window and keep no state between them. The infinities and NaN here feed
// both text formatters, which must bound and spell them like ordinary numbers.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(StatusText, DefaultViewAndMeasuringText) {
    char sz[80];
    int cch = FormatStatusText(sz, sizeof sz, -2.25, 1.75, -1.5, 1.5);
    EXPECT_EQ(std::string(sz), " Real: -2.25000000,  1.75000000  Img: -1.50000000,  1.50000000  ");
    // 64 is four numbers of 11 characters plus 20 of labels, separators and trailing blanks.
    // 1.75000000 has 10 characters and gets a leading blank, so a sign does not change the width.
    EXPECT_EQ(cch, 64);

    // The zeros give the same count, so this text can stand in for the default view's when the
    // length is measured.
    cch = FormatStatusText(sz, sizeof sz, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(std::string(sz), " Real:  0.00000000,  0.00000000  Img:  0.00000000,  0.00000000  ");
    EXPECT_EQ(cch, 64);
}

TEST(StatusText, ReadoutHas29Characters) {
    char sz[80];
    int cch = FormatReadout(sz, sizeof sz, -1.25, 0.75);
    EXPECT_EQ(std::string(sz), "Mou: -1.25000000,  0.75000000");
    // 5 for "Mou: ", two numbers of 11 and 2 for the separator.
    EXPECT_EQ(cch, 29);
}

// Texts that do not fit: the buffer ends with its terminator, nothing is
// written past it (guard bytes), and the count is what the buffer holds.
TEST(StatusText, LongTextsAreCutToTheBuffer) {
    struct Case {
        double a, b, c, d;
    } cases[] = {
        {-1e300, 1e300, -1.5, 1.5},
        {-123456789.0, 1.75, -1.5, 1.5},  // 1 + 9 digits: 70 characters, fits
        {-1e20, 1e20, -1e20, 1e20},
        {-kInf, kInf, kNaN, -kNaN},
    };
    for (const Case& k : cases) {
        // The formatter is told 80, so the 16 bytes after that must still hold '#'.
        char area[80 + 16];
        std::memset(area, '#', sizeof area);
        int cch = FormatStatusText(area, 80, k.a, k.b, k.c, k.d);
        // Asserts, because cch indexes area just below.
        ASSERT_GE(cch, 0);
        ASSERT_LE(cch, 79);
        EXPECT_EQ(area[cch], '\0');
        EXPECT_EQ(std::strlen(area), size_t(cch));
        for (size_t i = 80; i < sizeof area; ++i) EXPECT_EQ(area[i], '#') << "overrun at " << i;

        // The text held is the beginning of the full text.
        char full[1024];
        // 1024 holds even the 1e300 case, whose two large numbers take about 310 characters each.
        int cchFull = FormatStatusText(full, sizeof full, k.a, k.b, k.c, k.d);
        EXPECT_EQ(cch, cchFull < 79 ? cchFull : 79);
        EXPECT_EQ(std::string(full).substr(0, size_t(cch)), std::string(area));

        // Filled again so that a terminator left by the status text cannot satisfy the length
        // check for the readout.
        std::memset(area, '#', sizeof area);
        cch = FormatReadout(area, 80, k.a, k.b);
        EXPECT_LE(cch, 79);
        EXPECT_EQ(std::strlen(area), size_t(cch));
        for (size_t i = 80; i < sizeof area; ++i) EXPECT_EQ(area[i], '#') << "overrun at " << i;
    }

    char small[8];
    // Seven characters and the terminator fill the 8 bytes: "Mou: " and the first two of "
    // 0.00000000".
    EXPECT_EQ(FormatReadout(small, sizeof small, 0.0, 0.0), 7);
    EXPECT_EQ(std::string(small), "Mou:  0");
}

TEST(StatusText, InfiniteAndNaNBoundsPrintAsTheCLibraryDoes) {
    char sz[80], want[80];
    int cch = FormatStatusText(sz, sizeof sz, -kInf, kInf, kNaN, 1.5);
    // The library's own output is the reference, as the spelling of a NaN may differ between C
    // libraries.
    std::snprintf(want, sizeof want, " Real: %#11.8f, %#11.8f  Img: %#11.8f, %#11.8f  ", -kInf,
                  kInf, kNaN, 1.5);
    EXPECT_EQ(std::string(sz), want);
    EXPECT_EQ(cch, int(std::strlen(want)));
    EXPECT_NE(std::string(sz).find("inf"), std::string::npos);
    EXPECT_NE(std::string(sz).find("nan"), std::string::npos);
}

TEST(StatusText, BaselineWrapsIn16Bits) {
    // The baseline is top minus height plus descent: 600 - 20 + 4 = 584.
    EXPECT_EQ(StatusBaseline(600, 20, 4), 584);
    EXPECT_EQ(StatusBaseline(0, 20, 4), -16);
    // 32767 + 10 + 4 = 32781 does not fit in a short and wraps to -32755.
    EXPECT_EQ(StatusBaseline(32767, -10, 4), short(32767 + 10 + 4));
}

// 2 gives two colours and 16, 17 and 255 give 16. The other counts tried, even 0, -1 and 3 to 15,
// give 256.
TEST(ColorMode, FromTheDisplaysColourCount) {
    struct Case {
        int n;
        ColorMode want;
    } cases[] = {
        {2, {0, 0, 2}},      {16, {1, 0, 16}},   {255, {1, 0, 16}},  {17, {1, 0, 16}},
        {256, {1, 1, 256}},  {8, {1, 1, 256}},   {0, {1, 1, 256}},   {1, {1, 1, 256}},
        {3, {1, 1, 256}},    {4, {1, 1, 256}},   {15, {1, 1, 256}},  {16777216, {1, 1, 256}},
        {-1, {1, 1, 256}},
    };
    for (const Case& c : cases) {
        ColorMode m = ColorModeFromCount(c.n);
        EXPECT_EQ(m.f16Colors, c.want.f16Colors) << "n = " << c.n;
        EXPECT_EQ(m.f256Colors, c.want.f256Colors) << "n = " << c.n;
        EXPECT_EQ(m.sColors, c.want.sColors) << "n = " << c.n;
    }
}

TEST(ViewText, KeysAndTheDefaultView) {
    VIEWTEXT vt;
    FormatViewText(&vt, -2.25, 1.75, -1.5, 1.5, 500, 256);
    const char* const want[][2] = {{"xLeft", "-2.25"},       {"xRight", "1.75"}, {"yBottom", "-1.5"},
                                   {"yTop", "1.5"},          {"Iterations", "500"},
                                   {"Colors", "256"},        {"Software", "KORVIDAX"}};
    // The order matters as well as the keys: the tests below pick the bounds as items 0 to 3, the
    // limit as 4 and the colour count as 5.
    for (int i = 0; i < VIEWTEXT_COUNT; ++i) {
        EXPECT_STREQ(vt.aItem[i].pszKey, want[i][0]);
        EXPECT_STREQ(vt.aItem[i].szText, want[i][1]);
    }
}

// Every bound reads back to the same double, the longest texts included;
// the limit and the colour count at their extremes.
TEST(ViewText, BoundsReadBackExactly) {
    // 0.1 + 0.2 needs 17 digits to read back, and the tiny negative values give long texts with a
    // sign and a three-digit exponent.
    const double values[] = {-0.74364388703715870, 0.1 + 0.2, 1e-300, -4.9406564584124654e-324,
                             -2.2250738585072014e-308, 1.7976931348623157e308, -0.0, kInf, -kInf};
    for (double v : values) {
        VIEWTEXT vt;
        FormatViewText(&vt, v, -v, v / 3, v * 0.7, 65535, 2);
        const double bounds[4] = {v, -v, v / 3, v * 0.7};
        for (int i = 0; i < 4; ++i) {
            const double back = std::strtod(vt.aItem[i].szText, nullptr);
            // Compared as bytes because == takes -0.0 and 0.0 as equal. The smallest denormal
            // divided by 3 also rounds to -0.0, and its sign must survive.
            EXPECT_EQ(std::memcmp(&back, &bounds[i], sizeof back), 0) << vt.aItem[i].szText;
        }
        EXPECT_STREQ(vt.aItem[4].szText, "65535");
        EXPECT_STREQ(vt.aItem[5].szText, "2");
    }
    VIEWTEXT vt;
    FormatViewText(&vt, kNaN, 0, 0, 0, 1, 16);
    // Checked as text, since a NaN read back need not have the same bits.
    EXPECT_STREQ(vt.aItem[0].szText, "nan");
    EXPECT_STREQ(vt.aItem[4].szText, "1");
    EXPECT_STREQ(vt.aItem[5].szText, "16");
}

}  // namespace
