/*
 * Checks the path from gradient to pixel colour, then the text form of a colouring. GradientColour
 * turns a position into a colour, with positions repeating every 1. MakeColourMap samples it into
 * a table, and ColourOf picks an entry from a count or a smooth value mu. ShadeByDistance then
 * darkens a colour near the set. The last tests send colourings through ColouringText and
 * ParseColouringText, and feed the parser bad text that must leave its target untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/palette.h"

namespace {

// Shift 16, 8 or 0 picks red, green or blue out of 0xRRGGBB: Channel(0xc08040, 8) is 0x80.
int Channel(std::uint32_t rgb, int shift) { return int((rgb >> shift) & 0xff); }

TEST(Palette, BuiltInsIncludeClassicAndGreyAndPassThroughTheirStops) {
    const std::vector<std::string>& names = BuiltInPaletteNames();
    EXPECT_GE(names.size(), 8u);
    EXPECT_EQ(names.front(), "classic");
    EXPECT_NE(std::find(names.begin(), names.end(), "grey"), names.end());
    for (const std::string& name : names) {
        const Gradient* g = BuiltInGradient(name);
        ASSERT_NE(g, nullptr) << name;
        // Holds only while no built-in has two stops of different colours at one position, since
        // the later stop wins there.
        for (const GradientStop& s : g->stops) EXPECT_EQ(GradientColour(*g, s.position), s.rgb) << name;
    }
    const Gradient& grey = *BuiltInGradient("grey");
    EXPECT_EQ(GradientColour(grey, 0.0), 0x000000u);
    EXPECT_EQ(GradientColour(grey, 0.5), 0xffffffu);
    std::uint32_t quarter = GradientColour(grey, 0.25);
    EXPECT_EQ(Channel(quarter, 16), Channel(quarter, 8));
    EXPECT_EQ(Channel(quarter, 8), Channel(quarter, 0));
    // Midway from black at 0 to white at 0.5 is 127.5, so the tolerance of 1 accepts rounding
    // either way.
    EXPECT_NEAR(Channel(quarter, 0), 128, 1);
    EXPECT_EQ(GradientColour(grey, 0.25), GradientColour(grey, 0.75));  // the cycle has no seam
    EXPECT_EQ(BuiltInGradient("no such palette"), nullptr);
    // A plain Colouring{} must already carry usable stops, not an empty gradient.
    EXPECT_EQ(Colouring{}.gradient, *BuiltInGradient("classic"));
}

// A smooth blend runs monotonely between neighbouring stops in every
// channel: no overshoot, so no colour the stops do not suggest.
TEST(Palette, SmoothBlendsNeverOvershootTheirStops) {
    for (const std::string& name : BuiltInPaletteNames()) {
        const Gradient& g = *BuiltInGradient(name);
        std::size_t n = g.stops.size();
        for (std::size_t k = 0; k < n; ++k) {
            const GradientStop& a = g.stops[k];
            const GradientStop& b = g.stops[(k + 1) % n];
            // The last stop blends into the first of the next cycle, so its end moves up by 1.
            // With stops at 0.75 and 0, t runs from 0.75 to 1.0 instead of backwards.
            double end = k + 1 < n ? b.position : b.position + 1.0;
            for (int i = 0; i <= 64; ++i) {
                double t = a.position + (end - a.position) * i / 64;
                std::uint32_t c = GradientColour(g, t);
                for (int shift : {16, 8, 0}) {
                    // Bounds are taken per channel because one channel may fall while another
                    // rises between the same two stops.
                    int lo = std::min(Channel(a.rgb, shift), Channel(b.rgb, shift));
                    int hi = std::max(Channel(a.rgb, shift), Channel(b.rgb, shift));
                    EXPECT_GE(Channel(c, shift), lo) << name << " at " << t;
                    EXPECT_LE(Channel(c, shift), hi) << name << " at " << t;
                }
            }
        }
    }
}

TEST(Palette, LinearBlendsAndHardEdges) {
    // Two stops at 0.5 make the hard edge: the blend up to it ends in red and the one after it
    // starts from blue. The last stop, at 0.75, blends back to the black of position 0 at 1.0.
    Gradient g{{{0.0, 0x000000}, {0.5, 0xff0000}, {0.5, 0x0000ff}, {0.75, 0x00ff00}}, Blend::Linear};
    EXPECT_EQ(GradientColour(g, 0.25), 0x800000u);     // half way to red (127.5 rounds up)
    // 0.4999 is 0.9998 of the way to red: 255 * 0.9998 = 254.95, which rounds to 0xff.
    EXPECT_EQ(GradientColour(g, 0.4999), 0xff0000u);   // just before the edge, red
    EXPECT_EQ(GradientColour(g, 0.5), 0x0000ffu);      // at the edge, the later stop
    EXPECT_EQ(GradientColour(g, 0.625), 0x008080u);
    EXPECT_EQ(GradientColour(g, 0.875), 0x008000u);    // past the last stop, back towards the first
    EXPECT_EQ(GradientColour(g, 1.25), GradientColour(g, 0.25));
    // Negative positions wrap by going down to the next whole number: -0.75 - (-1) = 0.25.
    // Dropping the whole part would leave -0.75.
    EXPECT_EQ(GradientColour(g, -0.75), GradientColour(g, 0.25));
    // A single stop colours the whole cycle, and a gradient without stops gives black.
    EXPECT_EQ(GradientColour(Gradient{{{0.3, 0x123456}}, Blend::Smooth}, 0.9), 0x123456u);
    EXPECT_EQ(GradientColour(Gradient{}, 0.5), 0u);
}

// The map of a colouring with its table replaced by the entries' own
// numbers, so a colour shows which entry a value picked.
ColourMap ProbeMap(const Colouring& c) {
    // Only the table is overwritten, so the mapping, density, offset and inside colour still act
    // as MakeColourMap set them.
    ColourMap map = MakeColourMap(c);
    for (int i = 0; i < kColourTableSize; ++i) map.table[std::size_t(i)] = std::uint32_t(i);
    return map;
}

TEST(ColourOf, TheTableSamplesTheGradient) {
    Colouring c = DefaultColouring();
    ColourMap map = MakeColourMap(c);
    // Entry i stands for position i / kColourTableSize, so the last entry lies just short of 1;
    // position 1 is entry 0 again.
    for (int i : {0, 1, 655, 1000, 2048, 4095})
        EXPECT_EQ(map.table[std::size_t(i)], GradientColour(c.gradient, double(i) / kColourTableSize)) << i;
}

TEST(ColourOf, CountsSmoothValuesAndTheMappings) {
    Colouring c = DefaultColouring();
    c.density = 10;
    c.smooth = false;
    c.inside = 0xabcdef;
    ColourMap map = ProbeMap(c);
    EXPECT_EQ(ColourOf(map, 500, 0.0, 500), 0xabcdefu);  // inside
    // With smooth off mu must be ignored: 7.7 would land at 0.77 of the cycle, count 0 lands on
    // entry 0.
    EXPECT_EQ(ColourOf(map, 0, 7.7, 500), 0u);           // the count, not mu
    EXPECT_EQ(ColourOf(map, 5, 0.0, 500), 2048u);
    EXPECT_EQ(ColourOf(map, 25, 0.0, 500), 2048u);       // a cycle per 10 counts
    // Count and limit need their full 32 bits. 70000 is 7000 whole cycles, but cut to 16 bits it
    // would be 4464, which is 0.4 of a cycle.
    EXPECT_EQ(ColourOf(map, 70000, 0.0, 4000000000u), 0u);

    c.smooth = true;
    c.offset = -1.75;  // a quarter of a cycle on
    // ColourOf is given only the map, so a change to c is followed by a new map.
    map = ProbeMap(c);
    // 2.5 / 10 - 1.75 = -1.5, whose wrapped fraction is 0.5, so entry 2048 of 4096.
    EXPECT_EQ(ColourOf(map, 2, 2.5, 500), 2048u);
    EXPECT_EQ(ColourOf(map, 5, 5.0, 500), 3072u);
    EXPECT_EQ(ColourOf(map, 0, -2.5, 500), 0u);   // mu below 0 (far out) wraps too
    EXPECT_EQ(ColourOf(map, 0, -5.0, 500), 3072u);
    EXPECT_EQ(ColourOf(map, 0, 1e300, 500), 0u);  // no fraction left to show

    c.offset = 0;
    c.mapping = CountMapping::Logarithmic;
    map = ProbeMap(c);
    EXPECT_EQ(ColourOf(map, 10, 10.0, 500), 0u);  // one cycle
    EXPECT_EQ(ColourOf(map, 30, 30.0, 500), 0u);  // two
    // The logarithmic position is log2(1 + mu / density): 10 gives 1, 30 gives 2, and 10 *
    // (sqrt(2) - 1) gives 0.5. Rounding may fall just below the half, hence the tolerance of one
    // entry.
    EXPECT_NEAR(double(ColourOf(map, 4, 10 * (std::sqrt(2.0) - 1), 500)), 2048.0, 1.0);  // half the first
    EXPECT_EQ(ColourOf(map, 0, -3.0, 500), 0u);   // below 0 counts as 0
}

TEST(ColourOf, DistanceShadingDarkensWithinAPel) {
    EXPECT_EQ(ShadeByDistance(0xc08040, 2.0, 1.0), 0xc08040u);
    EXPECT_EQ(ShadeByDistance(0xc08040, 1.0, 1.0), 0xc08040u);
    // The distance is a quarter of a pel, so the factor is 1/2 and c0, 80, 40 become 60, 40, 20.
    // Tiny powers of two show that only the ratio counts, and keep it exact.
    EXPECT_EQ(ShadeByDistance(0xc08040, std::ldexp(1.0, -32), std::ldexp(1.0, -30)), 0x604020u);  // sqrt(1/4)
    EXPECT_EQ(ShadeByDistance(0xffffff, 0.0, 1.0), 0x000000u);
    std::uint32_t nearer = ShadeByDistance(0xffffff, 0.1, 1.0), further = ShadeByDistance(0xffffff, 0.5, 1.0);
    EXPECT_LT(nearer & 0xff, further & 0xff);
}

TEST(ColouringText, ReadsBackWhatItWrites) {
    Colouring defaults = DefaultColouring();
    EXPECT_EQ(ColouringText(defaults),
              "palette=classic density=32 mapping=linear offset=0 inside=000000 smooth=on distance=off");
    Colouring fire = defaults;
    fire.palette = "fire";
    fire.gradient = *BuiltInGradient("fire");
    // 1/3 has no finite decimal form, so the text must carry enough digits to restore the same
    // double.
    fire.density = 1.0 / 3;
    fire.mapping = CountMapping::Logarithmic;
    fire.offset = -0.1;
    fire.inside = 0x102030;
    fire.smooth = false;
    fire.distance = true;
    Colouring file = defaults;
    // Spaces, quotes and a backslash in the name must survive quoting.
    file.palette = "/home/me/my \"best\" maps\\blue.map";
    file.gradient = {{{0.0, 0x000010}, {0.5, 0xfefefe}, {0.5, 0x010203}, {0.998046875, 0xabcdef}}, Blend::Linear};
    Colouring edited = defaults;  // a built-in's name with other colours
    // The name alone would bring back the built-in's colours, so the text must carry the stops
    // too.
    edited.gradient.stops[1].rgb = 0x123456;
    for (const Colouring& c : {defaults, fire, file, edited}) {
        std::string text = ColouringText(c);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        Colouring back = DefaultColouring();
        // A density no case uses shows that the parser really sets it, rather than leaving a value
        // that happened to match.
        back.density = 99;
        EXPECT_EQ(ParseColouringText(text, back), "") << text;
        EXPECT_EQ(back, c) << text;
    }
    Colouring parsed;
    EXPECT_EQ(ParseColouringText("  density=8   palette=ice ", parsed), "");
    Colouring expected = DefaultColouring();
    expected.palette = "ice";
    expected.gradient = *BuiltInGradient("ice");
    expected.density = 8;
    EXPECT_EQ(parsed, expected);
}

TEST(ColouringText, BadTextGivesOneMessageAndNoChange) {
    struct Case {
        const char* text;
        const char* message;  // a part of the message
    };
    const Case cases[] = {
        {"palette=classic colour=red", "unknown key 'colour'"},
        {"density=2 density=3", "given twice"},
        {"density=0", "density"},
        {"density=1e13", "density"},
        {"density=nan", "density"},
        {"offset=1x", "offset"},
        {"mapping=square", "linear or log"},
        {"inside=12345", "RRGGBB"},
        {"inside=zz0000", "RRGGBB"},
        {"smooth=yes", "on or off"},
        {"palette=\"unclosed", "not closed"},
        {"palette=\"a\"b", "after the closing quote"},
        {"palette=mine", "not built in"},
        {"palette= density=3", "empty"},
        {"stops=linear:0/000000", "without a palette"},
        {"palette=x stops=linear:0.5/000000,0.25/ffffff", "must not decrease"},
        {"palette=x stops=linear:1/000000", "outside 0 to 1"},
        {"palette=x stops=wavy:0/000000", "linear or smooth"},
        {"palette=x stops=linear:0/00000g", "position/RRGGBB"},
        {"palette=x stops=linear:0/000000,", "missing after the last comma"},
        {"palette=x stops=linear:", "no stops"},
        {"density", "not key=value"},
    };
    for (const Case& c : cases) {
        // Density 7 is neither the default nor a value in the cases, so both a reset to defaults
        // and a partly applied line show up. In "density=2 density=3" the first pair is valid, yet
        // must not stick.
        Colouring colouring = DefaultColouring();
        colouring.density = 7;
        Colouring before = colouring;
        std::string message = ParseColouringText(c.text, colouring);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
        EXPECT_EQ(colouring, before) << c.text;
    }
}

}  // namespace
