// The frame's compiled-in menu and icon, read from the bytes and records
// the program is built with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/ids.h"
#include "resources/resources.h"

namespace {

TEST(Menu, FileOptionsAndViewAsTheProgramNeedsThem) {
    struct Want {
        USHORT level, style, attribute, id;
        const char* text;
    } want[] = {
        {0, 0x0011, 0, 0xFFFF, "~File"},
        {1, 0x0001, 0, 20, "~Save Image...\tCtrl+S"},
        {1, 0x0001, 0, 21, "~Copy Image\tCtrl+C"},
        {1, 0x0004, 0x4000, 0xFFFF, nullptr},
        {1, 0x0001, 0, 100, "~Open Location...\tCtrl+O"},
        {1, 0x0001, 0, 101, "Save ~Location..."},
        {1, 0x0004, 0x4000, 0xFFFF, nullptr},
        {1, 0x0001, 0, 22, "E~xit\tAlt+F4"},
        {0, 0x0011, 0, 0xFFFF, "~Options"},
        {1, 0x0001, 0, 10, "~Coordinates..."},
        {1, 0x0001, 0, 11, "Co~lors..."},
        {1, 0x0001, 0, 12, "~Iterations..."},
        {1, 0x0004, 0x4000, 0xFFFF, nullptr},
        {1, 0x0001, 0, 13, "~About..."},
        {1, 0x0004, 0x4000, 0xFFFF, nullptr},
        {1, 0x0001, 0, 14, "~Palette..."},
        {0, 0x0011, 0, 0xFFFF, "~View"},
        {1, 0x0001, 0x4000, 23, "~Back\tAlt+Left"},
        {1, 0x0001, 0x4000, 24, "~Forward\tAlt+Right"},
        {1, 0x0004, 0x4000, 0xFFFF, nullptr},
        {1, 0x0001, 0x4000, 25, "~Default View\tHome"},
        {1, 0x0004, 0x4000, 0xFFFF, nullptr},
        {1, 0x0001, 0, 102, "Copy ~Location\tCtrl+L"},
        {1, 0x0001, 0, 105, "~Julia Set\tJ"},
        {1, 0x0001, 0, 103, "F~ull Screen\tF11"},
        {1, 0x0001, 0x2000, 104, "Completion ~Notice"},
        {1, 0x0001, 0, 106, "~Antialias"},
        {1, 0x0001, 0x4000, 107, "Boundary De~tail\tB"},
    };
    EXPECT_EQ(mtMain.codepage, 850);
    ASSERT_EQ(mtMain.cItems, sizeof want / sizeof want[0]);
    for (USHORT i = 0; i < mtMain.cItems; ++i) {
        const MENUITEMTEMPLATE& mi = mtMain.items[i];
        EXPECT_EQ(mi.level, want[i].level) << "item " << i;
        EXPECT_EQ(mi.style, want[i].style) << "item " << i;
        EXPECT_EQ(mi.attribute, want[i].attribute) << "item " << i;
        EXPECT_EQ(mi.id, want[i].id) << "item " << i;
        if (want[i].text)
            EXPECT_STREQ(mi.text, want[i].text) << "item " << i;
        else
            EXPECT_EQ(mi.text, nullptr) << "item " << i;
    }
}

// ---- the icon

unsigned U16(int at) { return abIcon[at] | abIcon[at + 1] << 8; }
unsigned long U32(int at) { return U16(at) | (unsigned long)U16(at + 2) << 16; }

// Pel (column, row) of the picture, rows from the bottom: true for black.
// The picture is the lower 64 rows; the upper mask is all 0 (opaque).
bool Black(int column, int row) {
    const BYTE* pbRow = abIcon + 32 + row * 8;
    return !(pbRow[column / 8] & (0x80 >> (column % 8)));
}

TEST(Icon, FileLayout) {
    EXPECT_EQ(sizeof abIcon, 1056u);
    EXPECT_EQ(abIcon[0], 'I');
    EXPECT_EQ(abIcon[1], 'C');
    EXPECT_EQ(U32(2), 26u);   // both headers
    EXPECT_EQ(U16(6), 0u);    // hot spot
    EXPECT_EQ(U16(8), 0u);
    EXPECT_EQ(U32(10), 32u);  // offset of the bits
    EXPECT_EQ(U32(14), 12u);  // cbFix
    EXPECT_EQ(U16(18), 64u);
    EXPECT_EQ(U16(20), 128u);
    EXPECT_EQ(U16(22), 1u);
    EXPECT_EQ(U16(24), 1u);
    const BYTE colours[6] = {0, 0, 0, 255, 255, 255};
    EXPECT_EQ(std::memcmp(abIcon + 26, colours, 6), 0);
    // 1,024 bytes of bits: 128 rows of 64 pels at 1 bit. The upper mask
    // is empty.
    for (int i = 32 + 512; i < 1056; ++i) ASSERT_EQ(abIcon[i], 0) << "byte " << i;
}

TEST(Icon, SilhouetteOfTheSet) {
    // Mirror-symmetric about the horizontal midline.
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 64; ++column)
            ASSERT_EQ(Black(column, row), Black(column, 63 - row)) << column << "," << row;

    // Black border two pels wide, white just inside it (but for the spike
    // and the set itself, which stay off the border's inner edge).
    int cInnerWhite = 0;
    for (int i = 0; i < 64; ++i) {
        for (int d = 0; d < 2; ++d) {
            EXPECT_TRUE(Black(i, d) && Black(i, 63 - d) && Black(d, i) && Black(63 - d, i)) << i;
        }
        if (i >= 2 && i < 62) cInnerWhite += !Black(i, 2) + !Black(i, 61) + !Black(2, i) + !Black(61, i);
    }
    EXPECT_EQ(cInnerWhite, 4 * 60);

    // Count black pels in an area of the interior.
    auto blackIn = [](int c0, int c1, int r0, int r1) {
        int n = 0;
        for (int c = c0; c < c1; ++c)
            for (int r = r0; r < r1; ++r) n += Black(c, r);
        return n;
    };
    // The cardioid: a solid mass right of the middle, on the axis.
    EXPECT_EQ(blackIn(38, 54, 26, 38), 16 * 12);
    // The bulb: black left of the cardioid, around the axis, with white
    // above and below it (it is much lower than the cardioid).
    EXPECT_GT(blackIn(20, 30, 28, 36), 60);
    EXPECT_EQ(blackIn(18, 30, 44, 60), 0);
    // The spike: the two middle rows are black from near the left border
    // to the bulb, with white above and below.
    for (int c = 4; c < 17; ++c) {
        EXPECT_TRUE(Black(c, 31) && Black(c, 32)) << "column " << c;
        EXPECT_FALSE(Black(c, 29) || Black(c, 34)) << "column " << c;
    }
    // Nothing black in the far corners of the interior.
    EXPECT_EQ(blackIn(2, 12, 2, 12) + blackIn(2, 12, 52, 62) + blackIn(52, 62, 52, 62), 0);
}

}  // namespace
