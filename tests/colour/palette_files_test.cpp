/*
 * Checks the readers of the .map and .ugr palette formats, then SetPalette, which accepts a
 * built-in name or a file. The two parser tests run tables of good and bad texts through CheckGood
 * and CheckBad: a good text is judged by its stops, blend and sampled colours, a bad one by part
 * of its message and an empty gradient. The fixture adds a temporary folder for the tests that
 * need real files, including the rule that a failed SetPalette leaves the colouring as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "render/palette_files.h"

namespace {

// Position is a fraction of the gradient's whole cycle, 0 to 1; rgb is 0xRRGGBB, whichever byte
// order the file uses.
struct Expect {
    double position;
    std::uint32_t rgb;
};

struct Good {
    const char* why;
    std::string text;
    std::size_t stops;
    Blend blend;
    std::vector<Expect> colours;
};

struct Bad {
    const char* why;
    std::string text;
    const char* message;  // a part of the one message
};

// ASSERT_EQ returns from this helper alone, so a text that fails to parse skips its own colour
// checks but the caller's loop goes on to the next row.
void CheckGood(const Good& g, const PaletteRead& r) {
    ASSERT_EQ(r.error, "") << g.why;
    EXPECT_EQ(r.gradient.stops.size(), g.stops) << g.why;
    EXPECT_EQ(r.gradient.blend, g.blend) << g.why;
    for (const Expect& e : g.colours)
        EXPECT_EQ(GradientColour(r.gradient, e.position), e.rgb) << g.why << " at " << e.position;
}

// A text accepted by mistake fails too, because its empty error contains none of the expected
// messages.
void CheckBad(const Bad& b, const PaletteRead& r) {
    EXPECT_NE(r.error.find(b.message), std::string::npos) << b.why << " gave: '" << r.error << "'";
    EXPECT_TRUE(r.gradient.stops.empty()) << b.why;
}

// Red rises, green falls and blue rises at half speed, so swapped channels or shifted entries show
// up: entry 100 is 100 155 50, or 0x649b32.
std::string Map256() {
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i / 2) + "\n";
    return s;
}

TEST(MapFile, GoodAndBadTexts) {
    // Entry i of n sits at i / n and the last one blends back into the first. With three entries,
    // 1/6 is halfway from black to 255 128 64 and rounds up to 0x804020; 5/6 is halfway from 10 20
    // 30 back to black, 0x050a0f.
    const Good good[] = {
        {"three entries, text after the numbers, a blank line",
         "0 0 0\n255 128 64 a comment\n\n10 20 30\n",
         3,
         Blend::Linear,
         {{0.0, 0x000000}, {1.0 / 3, 0xff8040}, {1.0 / 6, 0x804020}, {2.0 / 3, 0x0a141e}, {5.0 / 6, 0x050a0f}}},
        {"tabs, CR LF and no last line end", "1\t2\t3\r\n  4 5 6", 2, Blend::Linear,
         {{0.0, 0x010203}, {0.5, 0x040506}}},
        {"a byte-order mark", "\xEF\xBB\xBF" "9 8 7\n", 1, Blend::Linear, {{0.7, 0x090807}}},
        {"a DOS end-of-file mark", "9 8 7\n1 1 1\n\x1a", 2, Blend::Linear, {{0.5, 0x010101}}},
        {"256 entries", Map256(), 256, Blend::Linear,
         {{0.0, 0x00ff00}, {100 / 256.0, 0x649b32}, {255 / 256.0, 0xff007f}}},
    };
    for (const Good& g : good) CheckGood(g, ParseMapText(g.text));

    std::string tooMany;
    // One entry more than the limit of 4096.
    for (int i = 0; i < 4097; ++i) tooMany += "1 2 3\n";
    const Bad bad[] = {
        {"empty", "", "the file is empty"},
        {"blanks only", " \n\t\n", "the file is empty"},
        {"two numbers", "0 0 0\n\n9 9\n", "line 3: expected three numbers R G B, found '9 9'"},
        {"out of range", "0 0 256\n", "line 1: blue '256' is outside 0-255"},
        {"negative", "0 -1 0\n", "green '-1' is outside 0-255"},
        {"huge", "99999999999999999999 0 0\n", "red '99999999999999999999' is outside 0-255"},
        {"a word", "1 2 x\n", "blue 'x' is not a whole number"},
        {"a fraction", "1.5 2 3\n", "red '1.5' is not a whole number"},
        {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "not a text file (byte 0x1a at offset 6)"},
        {"a NUL in a line", std::string("1 2 3\n4 5\0 6\n", 13), "not a text file (byte 0x00 at offset 9)"},
        {"too many entries", tooMany, "more than 4096 entries"},
    };
    for (const Bad& b : bad) CheckBad(b, ParseMapText(b.text));
}

// Colours in the file are 0xBBGGRR: 16711680 is blue, 255 red, 65535 yellow.
constexpr const char* kUgr = R"(; made by hand
Blue Gold {
gradient:
  title="Blue and gold" smooth=yes
  index=0 color=16711680
  index=200 color=65535
  index=100 color=255
opacity:
  smooth=no index=0 opacity=255
}
Second {
gradient: title="second" smooth=no index=0 color=0
}
)";

TEST(UgrFile, GoodAndBadTexts) {
    // The title comes from the title key, not from the name before the brace, and from the first
    // gradient of the file.
    PaletteRead first = ParseUgrText(kUgr);
    EXPECT_EQ(first.title, "Blue and gold");
    // An index counts in 400ths of the cycle, so index 100 is position 0.25 and 200 is 0.5. In the
    // linear row 0.25 and 0.75 are both halfway between black and white, the second on the way
    // back round. In the last row the semicolon hides the first index and color, leaving one stop
    // that fills the whole cycle; 4227327 is 0x4080ff, read as red 0xff, green 0x80, blue 0x40.
    const Good good[] = {
        {"the first of two gradients, stops out of order, an opacity section", kUgr, 3, Blend::Smooth,
         {{0.0, 0x0000ff}, {0.25, 0xff0000}, {0.5, 0xffff00}}},
        {"one line, linear", "x{gradient: smooth=no index=0 color=0 index=200 color=16777215}", 2, Blend::Linear,
         {{0.25, 0x808080}, {0.75, 0x808080}, {0.5, 0xffffff}}},
        {"a comment inside, keys it does not know", "x {\ngradient: ; index=1 color=1\n numnodes=1 index=399 color=4227327 }",
         1, Blend::Linear, {{0.1, 0xff8040}}},
    };
    for (const Good& g : good) CheckGood(g, ParseUgrText(g.text));

    // Index 400 and color 16777216 are each one past the highest value allowed. When two indexes
    // come in a row, the message names the first, which was left without its color.
    const Bad bad[] = {
        {"empty", "", "the file is empty"},
        {"comments only", "; nothing here\n;\n", "holds only comments"},
        {"no braces", "name gradient: index=0 color=0", "no gradient: expected name { gradient: ... }"},
        {"not closed", "g { gradient: index=0 color=0", "gradient 'g' has no closing brace"},
        {"index without color", "g { gradient: index=0 }", "gradient 'g': index=0 has no color"},
        {"two indexes", "g { gradient: index=0 index=5 color=1 }", "index=0 has no color"},
        {"color without index", "g { gradient: color=5 }", "color=5 has no index before it"},
        {"index out of range", "g { gradient: index=400 color=0 }", "index '400' is outside 0-399"},
        {"color out of range", "g { gradient: index=0 color=16777216 }", "color '16777216' is outside 0-16777215"},
        {"color not a number", "g { gradient: index=0 color=blue }", "color 'blue' is not a whole number"},
        {"no gradient section", "g { title=\"x\" }", "has no gradient: section"},
        {"no colours", "g { gradient: title=\"t\" smooth=yes }", "has no colours"},
        {"binary junk", std::string("\x1f\x8b\x08\0g { }", 9), "not a text file (byte 0x1f at offset 0)"},
    };
    for (const Bad& b : bad) CheckBad(b, ParseUgrText(b.text));
}

class PaletteFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("korvidax_palette_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        // Binary mode keeps the line ends as given, and the temporary stream closes at the end of
        // this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(PaletteFiles, SetPaletteFromNamesAndFiles) {
    Colouring c = DefaultColouring();
    EXPECT_EQ(SetPalette(c, "fire"), "");
    EXPECT_EQ(c.palette, "fire");
    EXPECT_EQ(c.gradient, *BuiltInGradient("fire"));

    // A .ugr by its content whatever the extension; the text form carries
    // the colours, so it reads back once the file is gone.
    std::string path = Write("my gradients.pal", kUgr);
    EXPECT_EQ(SetPalette(c, path), "");
    EXPECT_EQ(c.palette, path);
    EXPECT_EQ(c.gradient, ParseUgrText(kUgr).gradient);
    std::string text = ColouringText(c);
    // Removed before parsing, so the colours can only come from the text.
    std::filesystem::remove(path);
    Colouring back;
    EXPECT_EQ(ParseColouringText(text, back), "");
    EXPECT_EQ(back, c);

    path = Write("blue.map", "0 0 255\n0 0 0\n");
    EXPECT_EQ(SetPalette(c, path), "");
    // A .map line is in R G B order, unlike the .ugr color number, so 0 0 255 is blue.
    EXPECT_EQ(GradientColour(c.gradient, 0.0), 0x0000ffu);

    // A bad file, a missing one: one message each, the colouring unchanged.
    Colouring before = c;
    std::string bad = Write("bad.ugr", "g { gradient: index=0 }");
    EXPECT_EQ(SetPalette(c, bad), bad + ": gradient 'g': index=0 has no color");
    // Here the extension does decide: .ugr text in a .map file goes to the map reader, which stops
    // at its first word.
    std::string braces = Write("braces.map", "g { gradient: index=0 color=0 }");
    EXPECT_NE(SetPalette(c, braces).find(braces + ": line 1: red 'g' is not a whole number"), std::string::npos);
    std::string message = SetPalette(c, "classik");
    EXPECT_NE(message.find("'classik' is neither a built-in palette (classic, grey"), std::string::npos) << message;
    // c still holds the palette from blue.map after all three failures.
    EXPECT_EQ(c, before);
}

}  // namespace
