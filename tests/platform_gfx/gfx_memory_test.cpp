// Graphics on memory presentation spaces and bitmaps, on the real host
// (offscreen): colour tables, pels and fills, copies and their clipping,
// erase, inversion, text, bitmap creation failures and stale handles.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace {

// Exercises drawing on memory presentation spaces against the real host and checks the outcome pel
// by pel. A global environment opens hab before the tests run, and MemPs uses it to build a
// context, a space and a selected bitmap, then undoes them in the reverse order. Drawing goes in
// through the space, while results are read back by bitmap handle, so the colour mode of the space
// plays no part in the reading. Helpers such as Fill and DrawPattern change the current colour, so
// a test sets its own colour after calling them. The Gfx fixture compares live handle counts
// around each test, which turns a leaked object into a failure.
constexpr ULONG PS_OPTIONS = PU_PELS | GPIT_MICRO | GPIA_ASSOC;
// What BitmapPel is expected to return for a bitmap that no longer exists. It has bits above the
// low 24, so it cannot be mistaken for one of the colours compared here.
constexpr ULONG NO_PEL = 0xFFFFFFFF;

HAB hab = 0;

class GfxEnvironment : public ::testing::Environment {
public:
    void SetUp() override { hab = WinInitialize(0); }
    void TearDown() override { WinTerminate(hab); }
};
// Googletest owns the environment and deletes it. Registering it from a namespace-scope
// initialiser puts it in place before the tests start; hab stays 0 until SetUp runs, so a MemPs
// must not be built during static initialisation.
const auto* const env = ::testing::AddGlobalTestEnvironment(new GfxEnvironment);

// A memory device context with its presentation space and a selected bitmap.
struct MemPs {
    HDC hdc = 0;
    HPS hps = 0;
    HBITMAP hbm = 0;
    LONG cx = 0, cy = 0;

    // The calls depend on each other: the space needs the context, the bitmap needs the space, and
    // selection needs both. Results are not checked here, so a failed step shows up in the
    // expectations of the test.
    MemPs(LONG w, LONG h) : cx(w), cy(h) {
        hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
        SIZEL size{0, 0};
        hps = GpiCreatePS(hab, hdc, &size, PS_OPTIONS);
        // Width and height are narrowed to USHORT, so they must lie in 1 to 65535. A width of
        // 65536 would become 0, a size for which creation is refused.
        BITMAPINFOHEADER bmi{12, USHORT(w), USHORT(h), 1, 32};
        hbm = GpiCreateBitmap(hps, &bmi, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
    }
    // Deselecting comes first because a selected bitmap cannot be deleted, and the space goes
    // before the context because a context that still has a space cannot be closed. Another order
    // would leave handles alive and fail the count in TearDown.
    ~MemPs() {
        GpiSetBitmap(hps, 0);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        GpiDeleteBitmap(hbm);
    }
    ULONG Pel(LONG x, LONG y) const { return ptest::BitmapPel(hbm, x, y); }
    // Every pel, row by row from the bottom.
    std::vector<ULONG> Pels() const {
        std::vector<ULONG> v;
        for (LONG y = 0; y < cy; ++y)
            for (LONG x = 0; x < cx; ++x) v.push_back(Pel(x, y));
        return v;
    }
    // The colour is read by the current mode, an index or an RGB value, and stays set afterwards.
    // The upper right corner is exclusive, so {cx, cy} covers the whole bitmap.
    void Fill(LONG color) {
        GpiSetColor(hps, color);
        POINTL box[2] = {{0, 0}, {cx, cy}};
        GpiBitBlt(hps, 0, 2, box, ROP_PATCOPY, BBO_OR);
    }
    // Switching the mode also puts the current colour back to the default, so a colour has to be
    // set after this call, not before.
    void RgbMode() { GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr); }
    void IndexMode() { GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr); }
};

class Gfx : public ::testing::Test {
protected:
    void SetUp() override { before_ = ptest::LiveHandles(); }
    // Runs after the locals of the test body are destroyed, so each MemPs must have released its
    // handles by now. Comparing with the counts from SetUp keeps handles left by an earlier test
    // from being blamed on this one.
    void TearDown() override {
        ptest::HandleCounts after = ptest::LiveHandles();
        EXPECT_EQ(after.presentationSpaces, before_.presentationSpaces);
        EXPECT_EQ(after.deviceContexts, before_.deviceContexts);
        EXPECT_EQ(after.bitmaps, before_.bitmaps);
    }

private:
    ptest::HandleCounts before_;
};

// A pattern in which every pel of a small bitmap differs.
ULONG Pattern(LONG x, LONG y) { return ULONG(x) << 16 | ULONG(y) << 8 | 0x55; }

// Leaves the space in RGB mode with the last pattern colour current. The pattern values are RGB
// values, so the mode has to be set before the first of them.
void DrawPattern(MemPs& m) {
    m.RgbMode();
    for (LONG y = 0; y < m.cy; ++y)
        for (LONG x = 0; x < m.cx; ++x) {
            // Pattern(2, 3) is 0x020355: x in the red byte, y in the green. Coordinates must stay
            // below 256, or x would leave the 24 colour bits and y would run into the bits of x.
            GpiSetColor(m.hps, LONG(Pattern(x, y)));
            POINTL p{x, y};
            GpiSetPel(m.hps, &p);
        }
}

// ---------------------------------------------------------------- colours

struct ColorCase {
    bool rgb;
    LONG value;
    // The pel as 0xRRGGBB. The table of refused values leaves it 0, since no pel is ever drawn in
    // those colours.
    ULONG expected;
};

TEST_F(Gfx, ColourValuesMeanTableIndicesOrRgbByMode) {
    const ColorCase cases[] = {
        {false, CLR_BACKGROUND, 0xFFFFFF}, {false, CLR_BLUE, 0x0000FF},
        {false, CLR_RED, 0xFF0000},        {false, CLR_PINK, 0xFF00FF},
        {false, CLR_GREEN, 0x00FF00},      {false, CLR_CYAN, 0x00FFFF},
        {false, CLR_YELLOW, 0xFFFF00},     {false, CLR_NEUTRAL, 0x000000},
        {false, CLR_DARKGRAY, 0x808080},   {false, CLR_DARKBLUE, 0x000080},
        {false, CLR_DARKRED, 0x800000},    {false, CLR_DARKPINK, 0x800080},
        {false, CLR_DARKGREEN, 0x008000},  {false, CLR_DARKCYAN, 0x008080},
        {false, CLR_BROWN, 0x808000},      {false, CLR_PALEGRAY, 0xCCCCCC},
        {false, CLR_BLACK, 0x000000},      {false, CLR_WHITE, 0xFFFFFF},
        {false, CLR_DEFAULT, 0x000000},    {true, 0x000001, 0x000001},
        {true, 0x123456, 0x123456},        {true, 0x000000, 0x000000},
        {true, 0xFFFFFF, 0xFFFFFF},        {true, CLR_BLACK, 0x000000},
        {true, CLR_WHITE, 0xFFFFFF},       {true, CLR_DEFAULT, 0x000000},
    };
    MemPs m(4, 2);
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.rgb ? "rgb " : "index ") << c.value);
        c.rgb ? m.RgbMode() : m.IndexMode();
        // CLR_WHITE gives white in both modes, as the table itself checks, so one call resets the
        // bitmap for either kind of case.
        m.Fill(CLR_WHITE);
        // Has to follow Fill, which leaves white as the current colour.
        ASSERT_TRUE(GpiSetColor(m.hps, c.value));
        POINTL pel{1, 1};
        EXPECT_EQ(GpiSetPel(m.hps, &pel), 1);
        POINTL block[2] = {{2, 0}, {3, 1}};  // a one-pel fill
        EXPECT_EQ(GpiBitBlt(m.hps, 0, 2, block, ROP_PATCOPY, BBO_OR), 1);
        EXPECT_EQ(m.Pel(1, 1), c.expected);
        EXPECT_EQ(m.Pel(2, 0), c.expected);
        // Nothing else changed.
        EXPECT_EQ(m.Pel(0, 0), 0xFFFFFFu);
        EXPECT_EQ(m.Pel(1, 0), 0xFFFFFFu);
        EXPECT_EQ(m.Pel(2, 1), 0xFFFFFFu);
        EXPECT_EQ(m.Pel(3, 0), 0xFFFFFFu);
    }
}

TEST_F(Gfx, ValuesOutsideTheModeAreRefusedAndKeepTheColour) {
    MemPs m(1, 1);
    // The same number can be valid in one mode and refused in the other: 0x0000FF is blue as an
    // RGB value but 255 as an index, past the table. 0x1000000 is the first value that needs more
    // than 24 bits.
    const ColorCase refused[] = {
        {false, 16, 0}, {false, 0x0000FF, 0}, {false, -6, 0}, {true, 0x1000000, 0}, {true, -6, 0}};
    for (const ColorCase& c : refused) {
        SCOPED_TRACE(c.value);
        c.rgb ? m.RgbMode() : m.IndexMode();
        // A known green goes in first, so that the pel drawn after the refusal shows whether the
        // old colour survived.
        ASSERT_TRUE(GpiSetColor(m.hps, c.rgb ? 0x00FF00 : CLR_GREEN));
        EXPECT_FALSE(GpiSetColor(m.hps, c.value));
        POINTL p{0, 0};
        GpiSetPel(m.hps, &p);
        EXPECT_EQ(m.Pel(0, 0), 0x00FF00u);
    }
    // A new colour table starts again from the default colour, black.
    GpiSetColor(m.hps, 0xFF0000);
    m.IndexMode();
    POINTL p{0, 0};
    GpiSetPel(m.hps, &p);
    EXPECT_EQ(m.Pel(0, 0), 0x000000u);
}

// ---------------------------------------------------------------- fills and pels

struct Box {
    const char* what;
    LONG x0, y0, x1, y1;
};

TEST_F(Gfx, FillCoversLowerLeftInclusiveUpperRightExclusiveClippedToTheBitmap) {
    // Width and height differ, so exchanged axes cannot go unnoticed.
    constexpr LONG W = 16, H = 12;
    const Box cases[] = {
        {"whole", 0, 0, W, H},
        {"inner", 3, 2, 7, 5},
        {"one pel", 4, 4, 5, 5},
        {"no width", 5, 2, 5, 8},
        {"no height", 2, 6, 9, 6},
        {"inverted x", 9, 2, 3, 8},
        {"inverted y", 2, 8, 9, 3},
        {"over the lower left", -4, -3, 2, 3},
        {"over the upper right", 13, 10, 40, 30},
        {"beyond", 20, 20, 30, 30},
        {"below and left", -10, -10, -1, -1},
        {"everything", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    };
    MemPs m(W, H);
    for (const Box& c : cases) {
        SCOPED_TRACE(c.what);
        m.Fill(CLR_WHITE);
        // No mode was set on this space: a new one starts with table indices, which is why CLR_RED
        // is expected to give 0xFF0000.
        GpiSetColor(m.hps, CLR_RED);
        POINTL box[2] = {{c.x0, c.y0}, {c.x1, c.y1}};
        // A box that is empty, inverted or wholly outside still counts as success; clipping it
        // down to nothing is not an error.
        EXPECT_EQ(GpiBitBlt(m.hps, 0, 2, box, ROP_PATCOPY, BBO_OR), 1);
        for (LONG y = 0; y < H; ++y)
            for (LONG x = 0; x < W; ++x) {
                // The box "over the lower left", -4,-3 to 2,3, leaves x 0 to 1 and y 0 to 2, six
                // red pels. An inverted box passes no pel, since x >= 9 and x < 3 cannot both
                // hold. Comparing edges without computing a width keeps the INT_MIN to INT_MAX
                // case from overflowing.
                bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                ASSERT_EQ(m.Pel(x, y), in ? 0xFF0000u : 0xFFFFFFu) << "pel " << x << "," << y;
            }
    }
}

TEST_F(Gfx, SetPelOutsideTheBitmapChangesNothing) {
    MemPs m(5, 4);
    m.Fill(CLR_WHITE);
    const std::vector<ULONG> before = m.Pels();
    GpiSetColor(m.hps, CLR_BLUE);
    const POINTL outside[] = {{-1, 0}, {0, -1}, {5, 0}, {0, 4}, {INT_MIN, INT_MIN}, {INT_MAX, 2}};
    // A pel outside is clipped and reported as success, unlike a bad handle or a space without a
    // bitmap, which return 0. {5, 0} and {0, 4} lie just one past the last column and row.
    for (const POINTL& p : outside) EXPECT_EQ(GpiSetPel(m.hps, &p), 1);
    EXPECT_EQ(m.Pels(), before);
    // The last valid pel takes the colour, which shows that blue was in force and the calls above
    // were stopped by clipping alone.
    POINTL corner{4, 3};
    GpiSetPel(m.hps, &corner);
    EXPECT_EQ(m.Pel(4, 3), 0x0000FFu);
}

// ---------------------------------------------------------------- copies

struct CopyCase {
    const char* what;
    LONG x0, y0, x1, y1;  // target rectangle
    LONG sx, sy;          // source lower-left corner
};

TEST_F(Gfx, CopyIsClippedToTargetAndSource) {
    constexpr LONG TW = 16, TH = 12, SW = 10, SH = 8;
    const CopyCase cases[] = {
        {"same place", 0, 0, SW, SH, 0, 0},
        {"offset", 4, 3, 9, 7, 2, 1},
        {"target over its lower left", -2, -1, 5, 4, 3, 3},
        {"source over its upper right", 10, 6, 16, 12, 6, 5},
        {"target over its upper right", 12, 9, 20, 20, 0, 0},
        {"source below and left of it", 0, 0, 5, 5, -2, -3},
        {"wider than the source", 0, 0, TW, TH, 0, 0},
        {"no width", 3, 3, 3, 9, 0, 0},
        {"inverted", 8, 8, 2, 2, 0, 0},
        {"all beyond the source", 0, 0, 4, 4, SW, 0},
    };
    MemPs src(SW, SH), dst(TW, TH);
    // Only the source goes into RGB mode; the target keeps table indices. The copy must carry the
    // pels over unchanged whatever the two modes are.
    DrawPattern(src);
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        dst.Fill(CLR_WHITE);
        POINTL pts[3] = {{c.x0, c.y0}, {c.x1, c.y1}, {c.sx, c.sy}};
        EXPECT_EQ(GpiBitBlt(dst.hps, src.hps, 3, pts, ROP_SRCCOPY, BBO_OR), 1);
        for (LONG y = 0; y < TH; ++y)
            for (LONG x = 0; x < TW; ++x) {
                // Maps a target pel back to the source pel it should hold. With the source corner
                // at -2,-3 and the target at 0,0, target pel (2, 3) is the first to reach the
                // source, at (0, 0), so of the 5 by 5 box only x 2 to 4 and y 3 to 4 change.
                LONG sx = x - c.x0 + c.sx, sy = y - c.y0 + c.sy;
                bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1 && sx >= 0 && sx < SW &&
                          sy >= 0 && sy < SH;
                ASSERT_EQ(dst.Pel(x, y), in ? Pattern(sx, sy) : 0xFFFFFFu)
                    << "pel " << x << "," << y;
            }
    }
}

TEST_F(Gfx, OverlappingCopyWithinOneBitmapReadsTheOldPels) {
    constexpr LONG W = 9, H = 7;
    MemPs m(W, H);
    DrawPattern(m);
    // Up and to the right by one pel, then back down and left by two.
    POINTL up[3] = {{1, 1}, {W, H}, {0, 0}};
    // Pel (2, 2) must receive Pattern(1, 1). A plain copy from the lower left upwards would
    // already have overwritten (1, 1) and would spread Pattern(0, 0) along the diagonal.
    GpiBitBlt(m.hps, m.hps, 3, up, ROP_SRCCOPY, BBO_OR);
    for (LONG y = 0; y < H; ++y)
        for (LONG x = 0; x < W; ++x)
            ASSERT_EQ(m.Pel(x, y), x >= 1 && y >= 1 ? Pattern(x - 1, y - 1) : Pattern(x, y));
    // The first copy has changed the pels, so the pattern is drawn afresh. Moving the other way
    // now catches a copy that works from the upper right, so no single fixed order passes both
    // halves.
    DrawPattern(m);
    POINTL down[3] = {{0, 0}, {W - 2, H - 2}, {2, 2}};
    GpiBitBlt(m.hps, m.hps, 3, down, ROP_SRCCOPY, BBO_OR);
    for (LONG y = 0; y < H; ++y)
        for (LONG x = 0; x < W; ++x)
            ASSERT_EQ(m.Pel(x, y), x < W - 2 && y < H - 2 ? Pattern(x + 2, y + 2) : Pattern(x, y));
}

TEST_F(Gfx, OnlyTheTwoRasterOperationsAreOffered) {
    MemPs a(4, 4), b(4, 4);
    a.Fill(CLR_WHITE);
    // Red is current so that a refused call that filled the box anyway would show in the white
    // bitmap.
    GpiSetColor(a.hps, CLR_RED);
    POINTL pts[3] = {{0, 0}, {4, 4}, {0, 0}};
    EXPECT_EQ(GpiBitBlt(a.hps, 0, 2, pts, ROP_SRCCOPY, BBO_OR), 0);  // a copy needs a source
    EXPECT_EQ(GpiBitBlt(a.hps, 0, 3, pts, ROP_SRCCOPY, BBO_OR), 0);
    EXPECT_EQ(GpiBitBlt(a.hps, b.hps, 4, pts, ROP_SRCCOPY, BBO_OR), 0);
    EXPECT_EQ(GpiBitBlt(a.hps, b.hps, 3, pts, 0x66, BBO_OR), 0);
    EXPECT_EQ(a.Pel(0, 0), 0xFFFFFFu);
}

// ---------------------------------------------------------------- erase and invert

TEST_F(Gfx, EraseFillsWhiteInBothModes) {
    MemPs m(6, 5);
    for (bool rgb : {false, true}) {
        rgb ? m.RgbMode() : m.IndexMode();
        m.Fill(rgb ? 0x203040 : CLR_DARKCYAN);
        // Makes sure the fill took effect; otherwise the erase could pass on a bitmap that was
        // white already.
        ASSERT_NE(m.Pel(3, 3), 0xFFFFFFu);
        EXPECT_TRUE(GpiErase(m.hps));
        EXPECT_EQ(m.Pels(), std::vector<ULONG>(6 * 5, 0xFFFFFF));
    }
}

TEST_F(Gfx, InvertTwiceRestores) {
    constexpr LONG W = 10, H = 8;
    MemPs m(W, H);
    DrawPattern(m);
    const std::vector<ULONG> original = m.Pels();
    // Clipped to the bitmap, this leaves x 0 to 6 and y 2 to 7. Pel (0, 2) there goes from
    // 0x000255 to 0xFFFDAA, and a second inversion brings it back.
    RECTL r{-3, 2, 7, 50};  // partly outside
    ASSERT_TRUE(WinInvertRect(m.hps, &r));
    for (LONG y = 0; y < H; ++y)
        for (LONG x = 0; x < W; ++x) {
            bool in = x < 7 && y >= 2;
            ASSERT_EQ(m.Pel(x, y), in ? Pattern(x, y) ^ 0xFFFFFF : Pattern(x, y));
        }
    ASSERT_TRUE(WinInvertRect(m.hps, &r));
    EXPECT_EQ(m.Pels(), original);
    // Neither rectangle holds a pel. An inverted one must not be put in order and then painted.
    RECTL empty{4, 4, 4, 6}, inverted{6, 6, 2, 2};
    WinInvertRect(m.hps, &empty);
    WinInvertRect(m.hps, &inverted);
    EXPECT_EQ(m.Pels(), original);
}

// ---------------------------------------------------------------- text

std::vector<POINTL> TextBox(HPS hps, const std::string& s) {
    std::vector<POINTL> box(TXTBOX_COUNT);
    EXPECT_TRUE(GpiQueryTextBox(hps, LONG(s.size()), s.data(), TXTBOX_COUNT, box.data()));
    return box;
}

TEST_F(Gfx, TextBoxIsRelativeToTheBaselineAndGrowsWithTheText) {
    MemPs m(4, 4);
    const std::vector<POINTL> one = TextBox(m.hps, "0");
    EXPECT_GT(one[TXTBOX_TOPLEFT].y, 0);
    EXPECT_LT(one[TXTBOX_BOTTOMLEFT].y, 0);
    EXPECT_EQ(one[TXTBOX_TOPLEFT].x, 0);
    EXPECT_EQ(one[TXTBOX_BOTTOMLEFT].x, 0);
    EXPECT_EQ(one[TXTBOX_TOPRIGHT].y, one[TXTBOX_TOPLEFT].y);
    EXPECT_EQ(one[TXTBOX_BOTTOMRIGHT].y, one[TXTBOX_BOTTOMLEFT].y);
    EXPECT_EQ(one[TXTBOX_TOPRIGHT].x, one[TXTBOX_CONCAT].x);
    EXPECT_EQ(one[TXTBOX_BOTTOMRIGHT].x, one[TXTBOX_CONCAT].x);
    EXPECT_EQ(one[TXTBOX_CONCAT].y, 0);
    // The advance of a single character serves as the unit for the longer strings below.
    const LONG cell = one[TXTBOX_CONCAT].x;
    ASSERT_GT(cell, 0);
    // The default font has a fixed pitch: the advance is the count of cells.
    for (const std::string s : {" Real: -2.25000000,  1.75000000  Img: ", "iiiiii", "WWWWWW", ""}) {
        SCOPED_TRACE(s);
        std::vector<POINTL> box = TextBox(m.hps, s);
        // Six narrow and six wide letters both advance 6 cells. The empty string advances by 0 but
        // keeps the full height of the font.
        EXPECT_EQ(box[TXTBOX_CONCAT].x, cell * LONG(s.size()));
        EXPECT_EQ(box[TXTBOX_TOPLEFT].y, one[TXTBOX_TOPLEFT].y);
        EXPECT_EQ(box[TXTBOX_BOTTOMLEFT].y, one[TXTBOX_BOTTOMLEFT].y);
    }
    // A shorter point array is filled only as far as it goes.
    POINTL two[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    // Only two points are asked for, so the sevens in the last two must survive.
    EXPECT_TRUE(GpiQueryTextBox(m.hps, 1, "0", 2, two));
    EXPECT_EQ(two[1].y, one[TXTBOX_BOTTOMLEFT].y);
    EXPECT_EQ(two[2].x, 7);
    EXPECT_EQ(two[3].y, 7);
}

// Draws "HH" on a grey bitmap and sorts the pels of its box. Strokes are
// smoothed, so "dark" (every channel below 0x40) stands for black.
struct TextResult {
    // Counts over the pels inside the text box, with cells as their total. The other three need
    // not add up to it, because smoothed edges fall into none of them.
    int dark = 0, white = 0, grey = 0, cells = 0;
    bool outsideUntouched = true;
};

TextResult DrawText(MemPs& m, bool rgb, bool overpaint) {
    rgb ? m.RgbMode() : m.IndexMode();
    m.Fill(rgb ? 0xCCCCCC : CLR_PALEGRAY);
    // Comes after Fill, which changed the current colour. The default colour is black in both
    // modes, so one call serves either.
    GpiSetColor(m.hps, CLR_DEFAULT);
    GpiSetBackMix(m.hps, overpaint ? BM_OVERPAINT : BM_LEAVEALONE);
    const std::string s = "HH";
    std::vector<POINTL> box = TextBox(m.hps, s);
    // The baseline sits well above the lower edge, so the part of the box below it stays inside
    // the bitmap.
    const POINTL at{5, 12};
    EXPECT_EQ(GpiCharStringAt(m.hps, &at, LONG(s.size()), s.data()), 1);
    TextResult r;
    for (LONG y = 0; y < m.cy; ++y)
        for (LONG x = 0; x < m.cx; ++x) {
            ULONG pel = m.Pel(x, y);
            // The box is relative to the baseline, and its bottom is negative. With a bottom of -3
            // and a top of 10, the rows tested would be 9 to 21.
            bool in = x >= at.x && x < at.x + box[TXTBOX_CONCAT].x &&
                      y >= at.y + box[TXTBOX_BOTTOMLEFT].y && y < at.y + box[TXTBOX_TOPLEFT].y;
            if (!in) {
                if (pel != 0xCCCCCC) r.outsideUntouched = false;
                continue;
            }
            ++r.cells;
            // The mask keeps the two high bits of each channel, so 0x3F still counts as dark and
            // 0x40 does not.
            if ((pel & 0xC0C0C0) == 0) ++r.dark;
            if (pel == 0xFFFFFF) ++r.white;
            if (pel == 0xCCCCCC) ++r.grey;
        }
    return r;
}

TEST_F(Gfx, TextIsBlackAndOverpaintFillsItsCellsWhiteInBothModes) {
    MemPs m(60, 40);
    for (bool rgb : {false, true}) {
        SCOPED_TRACE(rgb ? "rgb" : "index");
        // DrawText fills the bitmap and sets the mix on every call, so the two results do not
        // affect each other.
        TextResult plain = DrawText(m, rgb, false);
        EXPECT_TRUE(plain.outsideUntouched);
        EXPECT_GT(plain.dark, 4) << "no black strokes";
        EXPECT_EQ(plain.white, 0) << "the background was painted";
        EXPECT_GT(plain.grey, plain.cells / 2) << "the background was painted";

        TextResult over = DrawText(m, rgb, true);
        EXPECT_TRUE(over.outsideUntouched);
        EXPECT_GT(over.dark, 4);
        EXPECT_EQ(over.grey, 0) << "cells left unpainted";
        EXPECT_GT(over.white, over.cells / 2);
    }
}

// ---------------------------------------------------------------- creation and caps

TEST_F(Gfx, BitmapCreationFailsForNoSizeOrNoMemory) {
    MemPs m(2, 2);
    // Taken after m is built, so its own bitmap is included and only the creations below can alter
    // the count.
    const int bitmaps = ptest::LiveHandles().bitmaps;
    BITMAPINFOHEADER noWidth{12, 0, 10, 1, 32}, noHeight{12, 10, 0, 1, 32}, ok{12, 10, 10, 1, 32};
    EXPECT_EQ(GpiCreateBitmap(m.hps, &noWidth, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(GpiCreateBitmap(m.hps, &noHeight, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(GpiCreateBitmap(m.hps, nullptr, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(GpiCreateBitmap(0x12345678, &ok, 0, nullptr, nullptr), 0u);
    ptest::FailNextBitmap();
    EXPECT_EQ(GpiCreateBitmap(m.hps, &ok, 0, nullptr, nullptr), 0u);
    // No refused creation may leave a half-made bitmap behind.
    EXPECT_EQ(ptest::LiveHandles().bitmaps, bitmaps);
    // The hook fails one creation only; a new bitmap starts erased.
    HBITMAP hbm = GpiCreateBitmap(m.hps, &ok, 0, nullptr, nullptr);
    ASSERT_NE(hbm, 0u);
    EXPECT_EQ(ptest::BitmapPel(hbm, 9, 9), 0xFFFFFFu);
    // This bitmap has no MemPs to release it, and TearDown would count it as a leak. It was never
    // selected, so it can be deleted at once.
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
}

TEST_F(Gfx, ColourCountAndBitmapFormatComeFromTheDisplay) {
    MemPs m(1, 1);
    LONG formats[4] = {0, 0, 0, 0};
    ASSERT_TRUE(GpiQueryDeviceBitmapFormats(m.hps, 4, formats));
    EXPECT_EQ(formats[0], 1);
    EXPECT_TRUE(formats[1] == 24 || formats[1] == 32) << formats[1];  // the offscreen screen

    LONG caps[3] = {-1, -1, -1};
    // Starting one entry early puts the colour count in caps[1], which checks that the start index
    // is honoured. 16777216 is 2 to the power 24.
    ASSERT_TRUE(DevQueryCaps(m.hdc, CAPS_COLORS - 1, 3, caps));
    EXPECT_EQ(caps[1], 16777216);
    for (LONG n : {2, 16, 256, 8}) {
        ptest::SetDisplayColors(n);
        ASSERT_TRUE(DevQueryCaps(m.hdc, CAPS_COLORS, 1, caps));
        EXPECT_EQ(caps[0], n);
    }
    // Minus one ends the override, as the next query confirms. Without it the count of 8 could
    // carry over into later tests.
    ptest::SetDisplayColors(-1);
    DevQueryCaps(m.hdc, CAPS_COLORS, 1, caps);
    EXPECT_EQ(caps[0], 16777216);
}

// ---------------------------------------------------------------- handles

TEST_F(Gfx, StaleForeignAndMadeUpHandlesFailHarmlessly) {
    HPS stalePs;
    HBITMAP staleBm;
    HDC staleDc;
    {
        MemPs gone(3, 3);
        stalePs = gone.hps;
        staleBm = gone.hbm;
        staleDc = gone.hdc;
    }
    // Created after the first set is gone, so the stale handles are only refused if their values
    // are not handed out again straight away.
    MemPs live(3, 3);
    live.Fill(CLR_GREEN);
    POINTL pts[3] = {{0, 0}, {3, 3}, {0, 0}};
    RECTL rect{0, 0, 3, 3};
    POINTL box[TXTBOX_COUNT];
    LONG caps[1];
    // In turn: a destroyed space, a live context, a live bitmap, a number never handed out, and
    // zero. A handle of the wrong kind must be refused just like a dead one.
    for (HPS bad : {stalePs, HPS(live.hdc), HPS(live.hbm), HPS(0x12345678), HPS(0)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(GpiSetColor(bad, CLR_RED));
        EXPECT_EQ(GpiSetPel(bad, &pts[0]), 0);
        EXPECT_EQ(GpiBitBlt(bad, 0, 2, pts, ROP_PATCOPY, BBO_OR), 0);
        // The target is valid here, so the bad source alone has to stop the copy.
        EXPECT_EQ(GpiBitBlt(live.hps, bad, 3, pts, ROP_SRCCOPY, BBO_OR), 0);
        EXPECT_FALSE(GpiErase(bad));
        EXPECT_FALSE(WinInvertRect(bad, &rect));
        EXPECT_FALSE(GpiQueryTextBox(bad, 1, "x", TXTBOX_COUNT, box));
        EXPECT_EQ(GpiCharStringAt(bad, &pts[0], 1, "x"), 0);
        EXPECT_FALSE(GpiSetBackMix(bad, BM_OVERPAINT));
        EXPECT_FALSE(GpiCreateLogColorTable(bad, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr));
        EXPECT_EQ(GpiSetBitmap(bad, live.hbm), 0u);
        EXPECT_FALSE(GpiQueryDeviceBitmapFormats(bad, 2, caps));
        EXPECT_FALSE(GpiDestroyPS(bad));
    }
    EXPECT_FALSE(DevQueryCaps(staleDc, CAPS_COLORS, 1, caps));
    EXPECT_EQ(DevCloseDC(staleDc), 0u);
    EXPECT_EQ(GpiCreatePS(hab, staleDc, nullptr, PS_OPTIONS), 0u);
    EXPECT_FALSE(GpiDeleteBitmap(staleBm));
    EXPECT_EQ(ptest::BitmapPel(staleBm, 0, 0), NO_PEL);
    // The refusal must leave the present selection in place rather than deselect first and fail
    // afterwards.
    EXPECT_EQ(GpiSetBitmap(live.hps, staleBm), 0u);
    // None of it touched the live bitmap, which is still selected.
    EXPECT_EQ(live.Pels(), std::vector<ULONG>(9, 0x00FF00));
    POINTL p{1, 1};
    GpiSetColor(live.hps, CLR_BLUE);
    EXPECT_EQ(GpiSetPel(live.hps, &p), 1);
    EXPECT_EQ(live.Pel(1, 1), 0x0000FFu);
}

TEST_F(Gfx, ObjectsInUseStayUntilReleasedInOrder) {
    MemPs a(2, 2), b(2, 2);
    // A selected bitmap cannot be deleted or selected a second time; a
    // context with a space cannot be closed, nor get a second space.
    EXPECT_FALSE(GpiDeleteBitmap(a.hbm));
    // Zero means refusal here: b keeps its own bitmap, as the exchange further down confirms.
    EXPECT_EQ(GpiSetBitmap(b.hps, a.hbm), 0u);
    EXPECT_EQ(DevCloseDC(a.hdc), 0u);
    EXPECT_EQ(GpiCreatePS(hab, a.hdc, nullptr, PS_OPTIONS), 0u);

    // Deselecting returns the bitmap; a space without one draws nothing.
    EXPECT_EQ(GpiSetBitmap(a.hps, 0), a.hbm);
    POINTL pts[2] = {{0, 0}, {2, 2}};
    EXPECT_EQ(GpiSetPel(a.hps, &pts[0]), 0);
    EXPECT_EQ(GpiBitBlt(a.hps, 0, 2, pts, ROP_PATCOPY, BBO_OR), 0);
    EXPECT_FALSE(GpiErase(a.hps));
    // Selecting over an existing bitmap releases the old one and returns it, so no separate
    // deselect is needed.
    EXPECT_EQ(GpiSetBitmap(b.hps, a.hbm), b.hbm);  // now free for another space
    EXPECT_EQ(GpiSetBitmap(b.hps, b.hbm), a.hbm);
    // Here zero only says that nothing was selected before. Both spaces hold their own bitmaps
    // again, which the destructors rely on to release everything.
    EXPECT_EQ(GpiSetBitmap(a.hps, a.hbm), 0u);
}

}  // namespace
