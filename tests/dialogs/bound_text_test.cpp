// The Coordinates dialog's text conversions, without the platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "dialogs/core/bound_text.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct ParseCase {
    const char* text;
    double value;
};

TEST(ParseBound, ReadsTheLeadingNumberAndIgnoresTheRest) {
    const ParseCase cases[] = {
        {"-2.2500000", -2.25},
        {" 1.7500000", 1.75},   // the blank "%10.7f" puts before a positive value
        {"\t 3", 3.0},
        {"1.5E2", 150.0},
        {"1.5e-2", 0.015},
        {"+4", 4.0},
        {"2x", 2.0},
        {"2.5.7", 2.5},          // a second point ends the number
        {"3e", 3.0},             // an exponent letter without digits is not read
        {"3e+", 3.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5.0},
        {"x2", 0.0},
        {".", 0.0},
        {"", 0.0},
        {"   ", 0.0},
        {"-", 0.0},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e-400", 0.0},         // underflow gives zero
        {"inf", kInf},
        {"-inf", -kInf},
        {"infinity", kInf},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(ParseBound(c.text), c.value) << '"' << c.text << '"';
    EXPECT_TRUE(std::isnan(ParseBound("nan")));
    EXPECT_TRUE(std::isnan(ParseBound("-nan")));
}

struct FormatCase {
    double value;
    const char* text;
};

TEST(FormatBound, ShowsSevenDecimalsInTenColumns) {
    const FormatCase cases[] = {
        {-2.25, "-2.2500000"},
        {1.75, " 1.7500000"},
        {-1.5, "-1.5000000"},
        {1.5, " 1.5000000"},
        {0.123456789, " 0.1234568"},
        {-0.0, "-0.0000000"},
        {123456.0, "123456.0000000"},  // wider than ten columns: not cut
        {kInf, "       inf"},
        {-kInf, "      -inf"},
    };
    for (const FormatCase& c : cases) {
        char buf[40];
        FormatBound(c.value, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.value;
    }
}

// What opening the dialog and pressing OK does to a bound: its text is made
// and read back. Ordinary bounds are rounded to seven decimals; bounds too
// large for fixed point, and the infinities and NaN, come back unchanged.
TEST(FormatBound, ReadsBackToTheRoundedOrTheSameValue) {
    const double huge[] = {1e30, -1e30, 9.99e29, 1e31, -1e31, 1.2345678901234567e35,
                           1e300, -1e300, std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(), kInf, -kInf};
    for (double v : huge) {
        char buf[40];
        std::memset(buf, '#', sizeof buf);
        FormatBound(v, buf, sizeof buf);
        EXPECT_LT(std::strlen(buf), sizeof buf) << v;
        EXPECT_EQ(ParseBound(buf), v) << buf;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    char buf[40];
    FormatBound(nan, buf, sizeof buf);
    EXPECT_TRUE(std::isnan(ParseBound(buf))) << buf;

    struct {
        double bound, afterOk;
    } const rounded[] = {
        {-0.743643887037151, -0.7436439},
        {0.131825904205330, 0.1318259},
        {1.00000004, 1.0},
        {-1.00000006, -1.0000001},
        {1e-9, 0.0},
        {123456.123456789, 123456.1234568},
    };
    for (const auto& c : rounded) {
        FormatBound(c.bound, buf, sizeof buf);
        EXPECT_EQ(ParseBound(buf), c.afterOk) << buf;
    }
}

// The last fixed-point text that fits is 39 characters; one more digit
// before the point switches to the short exact form.
TEST(FormatBound, NeverWritesBeyondTheBuffer) {
    char buf[48];
    std::memset(buf, '#', sizeof buf);
    FormatBound(-1e31, buf, 40);
    EXPECT_EQ(std::string(buf), "-1e+31");
    for (int i = 40; i < 48; i++) EXPECT_EQ(buf[i], '#');

    FormatBound(1e30, buf, 40);
    EXPECT_EQ(std::strlen(buf), 39u);  // 1000000000000000019884624838656.0000000
    EXPECT_EQ(std::string(buf).substr(31), ".0000000");

    // A buffer smaller than any text of the value still gets a terminated,
    // empty or cut text, never more.
    std::memset(buf, '#', sizeof buf);
    FormatBound(1e300, buf, 4);
    EXPECT_LT(std::strlen(buf), 4u);
    for (int i = 4; i < 48; i++) EXPECT_EQ(buf[i], '#');
}

// The strict reading OK uses: the whole text one finite decimal number.
TEST(ReadBound, TakesOnlyAWholeFiniteDecimalNumber) {
    const ParseCase taken[] = {
        {"-0.75", -0.75}, {" 1.7500000", 1.75}, {"1.5E2", 150.0}, {".5", 0.5},   {"-.5", -0.5},
        {"5.", 5.0},      {"+4", 4.0},          {" 3 ", 3.0},     {"\t-2\t", -2.0}, {"1e-400", 0.0},
        {"-1e+31", -1e31}, {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const auto& c : taken) {
        double d = 99.0;
        EXPECT_TRUE(ReadBound(c.text, &d)) << c.text;
        EXPECT_EQ(d, c.value) << c.text;
    }
    const char* refused[] = {"", "   ", "abc", "1,5", "2x", "x2", ".", "-", "+", "3e", "3e+",
                             "1e400", "-1e400", "inf", "-inf", "nan", "0x10", "1 2", "2.5.7",
                             "1.8e308"};
    for (const char* text : refused) {
        double d = 99.0;
        EXPECT_FALSE(ReadBound(text, &d)) << text;
        EXPECT_EQ(d, 99.0) << text;
    }
    // Every text FormatBound shows for a finite bound reads back exactly.
    for (double v : {-2.25, 0.123456789, -1e31, 1.2345678901234567e300, 5e-324}) {
        char buf[40];
        FormatBound(v, buf, sizeof buf);
        double d = 0;
        ASSERT_TRUE(ReadBound(buf, &d)) << buf;
        if (std::fabs(v) >= 1e30) {
            EXPECT_EQ(d, v) << buf;
        }
    }
}

}  // namespace
