// Locations as text: a deep view survives its own text digit for digit, the
// common format of deep-zoom programs is read, and bad texts get one message
// and change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "view/location.h"
#include "view/real_text.h"

// The digits and the scale go far beyond what a double holds, so any detour through one would
// show. Both calls get 1080 rows because the text gives a zoom, which yields a scale only together
// with the row count.
TEST(Location, DeepViewRoundTripsDigitForDigit) {
    View v;
    v.re = ReadReal("-1.7497219297423385717962008000464942305608" + std::string(300, '3')).value();
    v.im = ReadReal("-0.0000000000000000000000000000001212" + std::string(300, '1')).value();
    v.scale = ReadReal("3.5E-320").value();
    v.iterations = 123456789;
    v.colors = 16;
    v.antialias = 3;
    v = Normalised(v);
    const std::string text = FormatLocation(v, 1080);
    View back;
    std::string message;
    ASSERT_TRUE(ParseLocation(text, 1080, View{}, &back, &message)) << message;
    EXPECT_EQ(FormatLocation(back, 1080), text);
    EXPECT_TRUE(SameView(back, v)) << text;
}

// Covers CRLF line ends and an unknown key, which must not make the text fail. The scale is
// checked as a ratio, since a tolerance of 1e-12 on values near 4e-53 would accept almost
// anything.
TEST(Location, ReadsTheCommonFormat) {
    const char* text =
        "Re: -0.75\r\nIm: 0.1\r\nZoom: 1E50\r\nIterations: 250000\r\nSomething: else\r\n";
    View v;
    std::string message;
    ASSERT_TRUE(ParseLocation(text, 1000, View{}, &v, &message)) << message;
    EXPECT_EQ(ShortestText(v.re), "-0.75");
    EXPECT_EQ(v.iterations, 250000u);
    // 4/Z high on 1000 rows: the scale is 4e-53.
    EXPECT_NEAR(v.scale.ToDouble() / 4e-53, 1.0, 1e-12);
}

TEST(Location, BadTextsGetOneMessage) {
    const char* bad[] = {
        "",
        "hello world",
        "Re: 1\nIm: 2\n",
        "Re: x\nIm: 0\nZoom: 1\n",
        "Re: 0\nIm: 0\nZoom: -3\n",
        "Re: 0\nIm: 0\nZoom: 1\nIterations: 0\n",
        "Re: 0\nIm: 0\nZoom: 1\nIterations: 1000000001\n",
        "Re: 0\nIm: 0\nZoom: 1e9000\n",
        "Re: 0\nIm: 0\nZoom: 1\nAntialias: 5\n",
        "Re: 0\nIm: 0\nZoom: 1\nAntialias: 0\n",
        "Re: 0\nIm: 0\nZoom: 1\nAntialias: three\n",
        "\x89PNG\r\n\x1a\n\0\0junk",
    };
    for (const char* t : bad) {
        View v, before;
        // A value set beforehand makes it visible if a failed parse writes to its output.
        v.iterations = 77;
        before = v;
        std::string message;
        // The PNG text contains zero bytes, where strlen stops after 8; the 6 added take in both
        // zeros and "junk", 14 bytes in all.
        EXPECT_FALSE(ParseLocation(std::string_view(t, std::strlen(t) + (t[0] == '\x89' ? 6 : 0)), 600,
                                   View{}, &v, &message))
            << t;
        EXPECT_FALSE(message.empty()) << t;
        EXPECT_TRUE(SameView(v, before)) << t;
    }
}
