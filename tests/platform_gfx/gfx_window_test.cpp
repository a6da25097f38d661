// Graphics on a window's presentation space, with the real window system on
// the offscreen host: drawing lands on the client's surface in pel
// coordinates, copies from a memory bitmap are clipped to the client, paint
// is clipped to the update region, a render-like thread copies bands while
// the window thread pumps, and a destroyed window's space fails harmlessly.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace {

// Each test gets one window, and its client procedure makes the presentation space during
// WM_CREATE and files it in a map shared with the fixture. The tests draw through that space
// directly, or hand a function to WM_PAINT and invalidate, then read single pels back from the
// client's surface. Painting needs the message queue to be pumped, so a test sets its paint
// function first, invalidates next and then pumps until the paint counter or another condition
// shows the work is done. The fixture compares handle counts around each test, so spaces and
// contexts must be gone by its end.
constexpr ULONG PS_OPTIONS = PU_PELS | GPIT_MICRO | GPIA_ASSOC;
constexpr LONG CX = 120, CY = 80;
constexpr ULONG WHITE = 0xFFFFFF;

HAB hab = 0;
HMQ hmq = 0;

// Each client's own presentation space, made in WM_CREATE and destroyed in
// WM_DESTROY as a program does (unless the test keeps it), and what the
// test wants done in WM_PAINT.
std::map<HWND, HPS> spaces;
// One-shot request, set just before MakeWindow and cleared by the next WM_CREATE. The space then
// goes to keptSpace and not into the map, and the test has to destroy it.
bool keepNextSpace = false;
HPS keptSpace = 0;
std::function<void(HPS)> onPaint;
// Counted after WinEndPaint, so a test that sees the number rise knows the drawing is finished and
// the clip to the update region is gone.
int paints = 0;

MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_CREATE: {
            SIZEL size{0, 0};
            HPS hps = GpiCreatePS(hab, WinOpenWindowDC(hwnd), &size, PS_OPTIONS);
            if (keepNextSpace)
                keptSpace = hps;
            else
                spaces[hwnd] = hps;
            keepNextSpace = false;
            return 0;
        }
        case WM_PAINT: {
            HPS hps = WinBeginPaint(hwnd, spaces[hwnd], nullptr);
            if (onPaint) onPaint(hps);
            WinEndPaint(hps);
            ++paints;
            return 0;
        }
        case WM_DESTROY:
            // Tested with count because operator[] would insert an entry for a window whose space
            // was kept. Without an entry the space survives its window.
            if (spaces.count(hwnd) != 0) GpiDestroyPS(spaces[hwnd]);
            spaces.erase(hwnd);
            return 0;
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// WM_CREATE is handled before this returns, so the caller can look up the client's space in the
// map at once, with no pumping.
HWND MakeWindow(HWND* phwndClient) {
    ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_SHELLPOSITION;
    return WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "GfxTestClient", "gfx test", 0, 0, 0,
                              phwndClient);
}

// Lets every paint that is due happen.
void Settle() {
    // The condition is never true, so the pump runs until its limit of 100 and the result is of no
    // interest.
    ptest::PumpUntil([] { return false; }, 100);
}

class GfxWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        // CS_SIZEREDRAW makes a size change invalidate the whole client, which is why SetUp
        // settles after resizing.
        ASSERT_TRUE(WinRegisterClass(hab, "GfxTestClient", ClientProc, CS_SIZEREDRAW, 0));
    }
    static void TearDownTestSuite() {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    void SetUp() override {
        // Taken before the window exists, so that the comparison in TearDown covers the window's
        // own space and device context.
        before_ = ptest::LiveHandles();
        frame_ = MakeWindow(&client_);
        ASSERT_NE(frame_, 0u);
        hpsClient = spaces[client_];
        ASSERT_NE(hpsClient, 0u);
        ptest::ResizeClient(client_, CX, CY);
        ASSERT_TRUE(ptest::PumpUntil(
            [this] {
                SIZEL s = ptest::WindowSurfaceSize(client_);
                return s.cx == CX && s.cy == CY;
            },
            5000));
        // Paints caused by creation and resizing are used up here. The erase that follows then
        // gives the test a white client with no old paint still due.
        Settle();
        onPaint = nullptr;
        GpiErase(hpsClient);
    }
    void TearDown() override {
        // A failed ASSERT leaves a test early with its paint function still set; clearing it keeps
        // that function out of any paint during destruction.
        onPaint = nullptr;
        WinDestroyWindow(frame_);
        ptest::HandleCounts after = ptest::LiveHandles();
        EXPECT_EQ(after.presentationSpaces, before_.presentationSpaces);
        EXPECT_EQ(after.deviceContexts, before_.deviceContexts);
    }

    ULONG Pel(LONG x, LONG y) const { return ptest::WindowPel(client_, x, y); }
    // The upper right corner is exclusive: 10,5 to 30,20 colours columns 10 to 29 and rows 5 to
    // 19. Two points and no source space make the blit a pattern fill in the current colour, which
    // stays set on the space afterwards.
    void Fill(HPS hps, LONG color, LONG x0, LONG y0, LONG x1, LONG y1) {
        GpiSetColor(hps, color);
        POINTL box[2] = {{x0, y0}, {x1, y1}};
        GpiBitBlt(hps, 0, 2, box, ROP_PATCOPY, BBO_OR);
    }

    HWND frame_ = 0, client_ = 0;
    HPS hpsClient = 0;
    ptest::HandleCounts before_;
};

// A memory bitmap wider and higher than the client, every pel distinct.
struct Image {
    HDC hdc;
    HPS hps;
    HBITMAP hbm;
    static constexpr LONG W = 200, H = 100;
    // Red carries x and green carries y, which is unique because W and H both fit in a byte: x 10,
    // y 64 gives 0x0A4033. The fixed blue of 0x33 keeps each value apart from white.
    static ULONG Pattern(LONG x, LONG y) { return ULONG(x) << 16 | ULONG(y) << 8 | 0x33; }
    Image() {
        hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
        SIZEL size{0, 0};
        hps = GpiCreatePS(hab, hdc, &size, PS_OPTIONS);
        BITMAPINFOHEADER bmi{12, W, H, 1, 32};
        hbm = GpiCreateBitmap(hps, &bmi, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
        // With the RGB table GpiSetColor takes the pattern value as a colour; under the default
        // table it would be a colour index. It must come before the loop.
        GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
        for (LONG y = 0; y < H; ++y)
            for (LONG x = 0; x < W; ++x) {
                GpiSetColor(hps, LONG(Pattern(x, y)));
                POINTL p{x, y};
                GpiSetPel(hps, &p);
            }
    }
    // The bitmap is deselected first, since one still set in a space cannot be deleted, and the
    // space goes before the context it is tied to. As a local of the test, the image is gone
    // before TearDown counts handles.
    ~Image() {
        GpiSetBitmap(hps, 0);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        GpiDeleteBitmap(hbm);
    }
};

TEST_F(GfxWindow, DrawingLandsOnTheClientInPelsFromTheLowerLeft) {
    HDC hdc = WinOpenWindowDC(client_);
    EXPECT_NE(hdc, 0u);
    EXPECT_EQ(WinOpenWindowDC(client_), hdc) << "a window has one device context";
    Fill(hpsClient, CLR_RED, 10, 5, 30, 20);
    EXPECT_EQ(Pel(10, 5), 0xFF0000u);
    EXPECT_EQ(Pel(29, 19), 0xFF0000u);
    EXPECT_EQ(Pel(30, 19), WHITE);
    EXPECT_EQ(Pel(29, 20), WHITE);
    EXPECT_EQ(Pel(9, 5), WHITE);
    EXPECT_EQ(Pel(10, 4), WHITE);
    // Rows count upwards from the bottom, so the top row is CY - 1, here 79.
    POINTL p{0, CY - 1};
    GpiSetColor(hpsClient, CLR_BLUE);
    GpiSetPel(hpsClient, &p);
    EXPECT_EQ(Pel(0, CY - 1), 0x0000FFu) << "the top-left pel";
    RECTL r{0, 0, CX, CY};
    // Inverting flips each colour bit: red 0xFF0000 becomes 0x00FFFF and white becomes black. The
    // second call must restore both.
    WinInvertRect(hpsClient, &r);
    EXPECT_EQ(Pel(10, 5), 0x00FFFFu);
    EXPECT_EQ(Pel(50, 50), 0x000000u);
    WinInvertRect(hpsClient, &r);
    EXPECT_EQ(Pel(10, 5), 0xFF0000u);
    EXPECT_EQ(Pel(50, 50), WHITE);
}

TEST_F(GfxWindow, BandCopyFromTheImageIsClippedToTheClient) {
    Image image;
    // A band as the render thread copies it: the whole width it believes
    // the client has (here more than the client), rows 64 to 127.
    POINTL band[3] = {{0, 64}, {Image::W, 128}, {0, 64}};
    // The target reaches column 199 and row 127, but the client ends at 119 and 79, so rows 64 to
    // 79 change. Source and target start at the same point, hence pel x,y shows Pattern(x, y).
    EXPECT_EQ(GpiBitBlt(hpsClient, image.hps, 3, band, ROP_SRCCOPY, BBO_OR), 1);
    for (LONG y = 0; y < CY; ++y)
        for (LONG x = 0; x < CX; ++x)
            ASSERT_EQ(Pel(x, y), y >= 64 ? Image::Pattern(x, y) : WHITE) << x << "," << y;
    // The paint's copy: the whole client from the image's lower left.
    POINTL all[3] = {{0, 0}, {CX, CY}, {0, 0}};
    GpiBitBlt(hpsClient, image.hps, 3, all, ROP_SRCCOPY, BBO_IGNORE);
    EXPECT_EQ(Pel(0, 0), Image::Pattern(0, 0));
    EXPECT_EQ(Pel(CX - 1, CY - 1), Image::Pattern(CX - 1, CY - 1));
}

TEST_F(GfxWindow, PaintDrawsOnlyInsideTheUpdateRegion) {
    struct Case {
        const char* what;
        std::function<void(HPS)> paint;
        ULONG inside;
    };
    const Case cases[] = {
        {"fill", [](HPS hps) {
             GpiSetColor(hps, CLR_BLUE);
             POINTL box[2] = {{0, 0}, {CX, CY}};
             GpiBitBlt(hps, 0, 2, box, ROP_PATCOPY, BBO_OR);
         }, 0x0000FF},
        {"erase", [](HPS hps) { GpiErase(hps); }, WHITE},
        {"invert", [](HPS hps) {
             RECTL r{0, 0, CX, CY};
             WinInvertRect(hps, &r);
         }, 0x00FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Red differs from each case's inside colour, so a pel drawn outside the region shows up.
        // It is also what the invert case turns into 0x00FFFF.
        Fill(hpsClient, CLR_RED, 0, 0, CX, CY);
        onPaint = c.paint;
        const int before = paints;
        // Right and top are exclusive: columns 20 to 49 and rows 10 to 39. The paint functions
        // cover the whole client, so any limit comes from the update region.
        RECTL invalid{20, 10, 50, 40};
        WinInvalidateRect(client_, &invalid, FALSE);
        ASSERT_TRUE(ptest::PumpUntil([&] { return paints > before; }, 5000));
        for (LONG y = 0; y < CY; ++y)
            for (LONG x = 0; x < CX; ++x) {
                bool in = x >= 20 && x < 50 && y >= 10 && y < 40;
                ASSERT_EQ(Pel(x, y), in ? c.inside : 0xFF0000u) << x << "," << y;
            }
        onPaint = nullptr;
    }
    // After the paint the space draws everywhere again.
    Fill(hpsClient, CLR_GREEN, 0, 0, CX, CY);
    EXPECT_EQ(Pel(0, 0), 0x00FF00u);
    EXPECT_EQ(Pel(CX - 1, CY - 1), 0x00FF00u);
}

TEST_F(GfxWindow, StatusTextSitsInTheTopStrip) {
    POINTL box[TXTBOX_COUNT];
    const std::string text = "HHHH";
    ASSERT_TRUE(GpiQueryTextBox(hpsClient, LONG(text.size()), text.data(), TXTBOX_COUNT, box));
    // The box is relative to the baseline, so its bottom is negative. With a bottom of -3 and a
    // top of 11 the descender is 3 and the strip 14 high; the baseline then lies at 80 - 14 + 3 =
    // 69 and the cell fills rows 66 to 79.
    const LONG descender = -box[TXTBOX_BOTTOMLEFT].y;
    const LONG cyStatus = box[TXTBOX_TOPLEFT].y + descender;
    // Filled before the RGB table is made, because CLR_PALEGRAY is an index into the default
    // table.
    Fill(hpsClient, CLR_PALEGRAY, 0, 0, CX, CY);
    // As the render thread does at the start of a pass: the RGB table, and
    // with it the default colour (black) for the text.
    GpiCreateLogColorTable(hpsClient, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    // Overpaint fills the character cells behind the strokes; without it the grey would show
    // between them and the count of grey pels would not be zero.
    GpiSetBackMix(hpsClient, BM_OVERPAINT);
    POINTL at{0, CY - cyStatus + descender};
    EXPECT_EQ(GpiCharStringAt(hpsClient, &at, LONG(text.size()), text.data()), 1);
    int dark = 0, grey = 0;
    for (LONG y = 0; y < CY; ++y)
        for (LONG x = 0; x < CX; ++x) {
            ULONG pel = Pel(x, y);
            bool cell = x < box[TXTBOX_CONCAT].x && y >= CY - cyStatus;
            if (!cell) {
                ASSERT_EQ(pel, 0xCCCCCCu) << x << "," << y;
                continue;
            }
            // Dark means each channel is below 0x40, so softened stroke edges may still count.
            if ((pel & 0xC0C0C0) == 0) ++dark;
            if (pel == 0xCCCCCC) ++grey;
        }
    EXPECT_GT(dark, 4);
    EXPECT_EQ(grey, 0);
}

TEST_F(GfxWindow, ARenderLikeThreadCopiesBandsWhileTheWindowThreadPumps) {
    Image image;
    struct Job {
        HPS hpsWindow, hpsMemory;
        RAMSEM busy{1};
    } job{hpsClient, image.hps};
    static char stack[8192];
    const LONG tid = BeginThread(
                  [](void* p) {
                      auto* job = static_cast<Job*>(p);
                      for (int pass = 0; pass < 20; ++pass)
                          for (LONG row = 0; row < CY; row += 8) {
                              // Held for one band at a time, so the window thread's erase can come
                              // between bands but not within one. Each pass copies ten bands of
                              // eight rows.
                              DosEnterCritSec();
                              POINTL band[3] = {{0, row}, {CX, row + 8}, {0, row}};
                              GpiBitBlt(job->hpsWindow, job->hpsMemory, 3, band, ROP_SRCCOPY,
                                        BBO_OR);
                              DosExitCritSec();
                          }
                      // Cleared after the last copy; the window thread polls it while pumping, as
                      // blocking there would hold up the paints.
                      DosSemClear(&job->busy);
                  },
                  stack, sizeof stack, &job);
    ASSERT_NE(tid, -1);
    // Meanwhile the window thread repaints, as a size change or an expose would.
    onPaint = [](HPS hps) {
        DosEnterCritSec();
        GpiErase(hps);
        DosExitCritSec();
    };
    WinInvalidateRect(client_, nullptr, FALSE);
    ASSERT_TRUE(ptest::PumpUntil([&] { return job.busy.load() == 0; }, 10000));
    // The thread uses job and the image, both locals of this test, so it must have ended before
    // they go.
    EXPECT_EQ(DosWaitThread(tid), 0);
    // Removed before settling, so that a paint still due cannot erase the final copy.
    onPaint = nullptr;
    Settle();
    // A last band copy wins over any paint that came before it.
    DosEnterCritSec();
    POINTL all[3] = {{0, 0}, {CX, CY}, {0, 0}};
    GpiBitBlt(hpsClient, image.hps, 3, all, ROP_SRCCOPY, BBO_OR);
    DosExitCritSec();
    for (LONG y = 0; y < CY; y += 7)
        for (LONG x = 0; x < CX; x += 7) ASSERT_EQ(Pel(x, y), Image::Pattern(x, y));
}

TEST_F(GfxWindow, ASpaceOfADestroyedWindowFailsHarmlessly) {
    // A second window whose space outlives it.
    HWND client = 0;
    keepNextSpace = true;
    HWND frame = MakeWindow(&client);
    ASSERT_NE(frame, 0u);
    const HPS orphan = keptSpace;
    ASSERT_NE(orphan, 0u);
    // Fetched while the window exists, to query the same handle after the window is gone.
    const HDC hdc = WinOpenWindowDC(client);
    ASSERT_NE(hdc, 0u);
    WinDestroyWindow(frame);
    Settle();
    // Red at 0,0 lies inside the boxes used below, so a failing call that touched this window
    // anyway would change the pel checked at the end.
    Fill(hpsClient, CLR_RED, 0, 0, CX, CY);
    POINTL pts[3] = {{0, 0}, {10, 10}, {0, 0}};
    RECTL r{0, 0, 10, 10};
    LONG caps[1];
    EXPECT_EQ(GpiSetPel(orphan, &pts[0]), 0);
    EXPECT_EQ(GpiBitBlt(orphan, 0, 2, pts, ROP_PATCOPY, BBO_OR), 0);
    EXPECT_EQ(GpiBitBlt(hpsClient, orphan, 3, pts, ROP_SRCCOPY, BBO_OR), 0);
    EXPECT_EQ(GpiBitBlt(orphan, hpsClient, 3, pts, ROP_SRCCOPY, BBO_OR), 0);
    EXPECT_FALSE(GpiErase(orphan));
    EXPECT_FALSE(WinInvertRect(orphan, &r));
    EXPECT_EQ(GpiCharStringAt(orphan, &pts[0], 1, "x"), 0);
    EXPECT_FALSE(DevQueryCaps(hdc, CAPS_COLORS, 1, caps)) << "the window's context closes with it";
    EXPECT_EQ(WinOpenWindowDC(client), 0u);
    EXPECT_EQ(Pel(0, 0), 0xFF0000u) << "the live window was drawn on";
    // The handle itself is still valid, and destroying it here brings the count of spaces back to
    // what TearDown expects.
    EXPECT_TRUE(GpiDestroyPS(orphan));
}

}  // namespace
