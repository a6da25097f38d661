/*
 * Pins the colours a pel gets from its iteration count, against values written out by hand. The
 * first two tests fix the tables, the third the lookup that wraps a count into them. An escaping
 * count n takes entry n mod 15 or n mod 255, so the order of the entries matters as much as their
 * values.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "render/colors.h"

namespace {

TEST(ColorTables, Color256SampleRows) {
    // The sampled rows follow k + 1 read as three bits of red, three of green, two of blue: k = 30
    // gives 31, 000 111 11, so 0x00FFFF.
    const struct {
        int k;
        std::int32_t value;
    } rows[] = {{0, 0x000055},   {1, 0x0000AA},   {2, 0x0000FF},   {3, 0x002400},
                {7, 0x004900},   {30, 0x00FFFF},  {31, 0x240000},  {63, 0x490000},
                {127, 0x920000}, {223, 0xFF0000}, {253, 0xFFFFAA}, {254, 0xFFFFFF}};
    for (auto r : rows) EXPECT_EQ(alColor256[r.k], r.value) << "entry " << r.k;
    for (std::int32_t v : alColor256) {
        EXPECT_NE(v, 0) << "black is the inside colour only";
        EXPECT_EQ(v & ~0xFFFFFF, 0) << "top byte is 0";
    }
}

TEST(ColorTables, Color16IsTheFifteenIndices) {
    const std::int32_t expected[15] = {CLR_DARKBLUE, CLR_DARKGREEN, CLR_DARKCYAN, CLR_DARKRED,
                                       CLR_DARKPINK, CLR_BROWN,     CLR_DARKGRAY, CLR_PALEGRAY,
                                       CLR_BLUE,     CLR_GREEN,     CLR_CYAN,     CLR_RED,
                                       CLR_PINK,     CLR_YELLOW,    CLR_WHITE};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(alColor16[i], expected[i]) << "entry " << i;
    // The loop compares names only; these literals fix the numbers behind the first and last.
    EXPECT_EQ(alColor16[0], 9);
    EXPECT_EQ(alColor16[14], -2);
}

TEST(ColorOfCount, Modes) {
    const struct {
        // Unsigned matters: as a signed 16-bit value 40000 is -25536, whose remainder by 15 is -6,
        // outside the table.
        std::uint16_t n, limit;
        std::int16_t mode;
        std::int32_t colour;
        const char* why;
    } cases[] = {
        {500, 500, 2, CLR_BLACK, "2 colours: inside is black"},
        {0, 500, 2, CLR_WHITE, "2 colours: every escaping pel is white"},
        {499, 500, 2, CLR_WHITE, "2 colours: whatever its count"},
        {500, 500, 16, CLR_BLACK, "16 colours: inside is black"},
        {0, 500, 16, CLR_DARKBLUE, "16 colours: count 0 is dark blue"},
        {14, 500, 16, CLR_WHITE, "16 colours: count 14 is white"},
        {15, 500, 16, CLR_DARKBLUE, "16 colours: count 15 wraps to dark blue"},
        {500, 500, 256, 0, "256 colours: inside is RGB black"},
        {0, 500, 256, 0x000055, "256 colours: count 0"},
        {254, 500, 256, 0xFFFFFF, "256 colours: count 254"},
        {255, 500, 256, 0x000055, "256 colours: count 255 wraps"},
        {40000, 65535, 16, CLR_CYAN, "counts above 32767 are unsigned (entry 10)"},
        {40000, 65535, 256, 0xDBFF55, "counts above 32767 are unsigned (entry 220)"},
        {65534, 65535, 16, CLR_WHITE, "65534 mod 15 = 14"},
        {65534, 65535, 256, 0xFFFFFF, "65534 mod 255 = 254"},
        {65535, 65535, 256, 0, "limit 65535 reached: inside"},
    };
    // Reaching the limit must win over wrapping: 65535 mod 255 is 0, which would otherwise give
    // 0x000055.
    for (auto c : cases) EXPECT_EQ(ColorOfCount(c.n, c.limit, c.mode), c.colour) << c.why;
}

}  // namespace
