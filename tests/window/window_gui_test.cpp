// The main window against the real platform layer on the offscreen host:
// creation and the first image, the colour modes, painting and the status
// line, the rubber-band zoom and the readout with real mouse and key
// events, and destruction in the middle of a selection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/testing/testing.h"
#include "render/colors.h"
#include "render/geometry.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "render/mandel.h"
#include "tests/support/client_window.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/core/status.h"
#include "window/core/command_line.h"
#include "window/start.h"
#include "window/notice.h"
#include "window/view.h"
#include "view/real_text.h"

namespace {

constexpr ULONG RGB_WHITE = 0xFFFFFF;
constexpr int kWait = 30000;  // ms; only ever reached when something hangs

[[maybe_unused]] ::testing::Environment* const windowSystem =
    ::testing::AddGlobalTestEnvironment(new ClientWindowSystem);

std::string StatusTextOf(double a, double b, double c, double d) {
    char sz[80];
    FormatStatusText(sz, sizeof sz, a, b, c, d);
    return sz;
}

// The status text of the view shown now.
std::string StatusNow() { return ViewStatusText(rjob.view, int(rjob.cxImage), int(rjob.cyImage)); }

std::string ReadoutOf(LONG x, LONG y) {
    return ViewReadout(rjob.view, int(rjob.cxImage), int(rjob.cyImage), int(x), int(y));
}

// The default region fitted to the image: the view the window starts with.
View DefaultView() {
    View v = rjob.view;
    FitDoubleBounds({-2.25, 1.75, -1.5, 1.5}, int(rjob.cxImage), int(rjob.cyImage), v, &v);
    return v;
}

class Viewer : public ::testing::Test {
protected:
    ULONG flFrame = 0x4C3F;
    HWND hwndFrame = 0;
    HWND hwndClient = 0;
    std::shared_ptr<BoxWatch> watch = std::make_shared<BoxWatch>();

    void SetUp() override {
        rjob.bounds.xLeft = -2.25;
        rjob.bounds.xRight = 1.75;
        rjob.bounds.yBottom = -1.5;
        rjob.bounds.yTop = 1.5;
        WatchBoxes(watch);
    }

    void TearDown() override {
        watch->stop = true;
        while (cHolds > 0) Unhold();
        if (hwndFrame) WinDestroyWindow(hwndFrame);
        ptest::SetDisplayColors(-1);
        // The window waited for its render thread's end as it went, so the
        // next test's window cannot meet it (it would take the next pass
        // request as its own).
        EXPECT_EQ(ptest::ThreadsNotWaitedFor(), 0) << "the render thread was not waited for";
    }


    // Creates the frame with its client as main does. With fHold the
    // window thread enters the critical section first, so the render
    // thread cannot begin its first pass until the test lets it.
    void Open(bool fHold = false) {
        if (fHold) Hold();
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrame, "Korvidax", nullptr, 0,
                                       0, 1, &hwndClient);
        ASSERT_NE(hwndFrame, 0u);
        ASSERT_NE(hwndClient, 0u);
    }

    // Resizes the client; the image follows once the size has settled, and
    // unless the test holds the render thread, the pass of the new size
    // completes (its box is the one the watch then holds: the image shown
    // is that pass's).
    void Resize(LONG cx, LONG cy) {
        const LONG cxBitmap = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
        const LONG cyBitmap = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - rjob.cyStatus;
        const LONG cxImage = cx < cxBitmap ? cx : cxBitmap;
        const LONG cyImage = cy - rjob.cyStatus < cyBitmap ? cy - rjob.cyStatus : cyBitmap;
        const bool fNewSize = cxImage != rjob.cxImage || cyImage != rjob.cyImage;
        ptest::ResizeClient(hwndClient, cx, cy);
        ASSERT_TRUE(ptest::PumpUntil([&] { return rjob.cxClient == cx && rjob.cyClient == cy; },
                                     kWait));
        if (fNewSize && cxImage > 0 && cyImage > 0) {
            ASSERT_TRUE(ptest::PumpUntil([&] { return rjob.cxImage == cxImage && rjob.cyImage == cyImage; },
                                         kWait));
            // Completions of passes before the new size have come by now
            // (posted before the change); the next one is the new size's,
            // which ends with a note in the status line, not a box.
            const ULONG cBefore = cCompletions;
            if (cHolds == 0) {
                ASSERT_TRUE(ptest::PumpUntil([&] { return cCompletions > cBefore; }, kWait));
                // A repaint takes the note off the status line.
                WinInvalidateRect(hwndClient, nullptr, FALSE);
            }
        }
        // The repaint that follows has drawn the status line.
        ASSERT_TRUE(StripShows(StatusNow()));
    }

    // Waits until a picture is complete and no pass is under way (the
    // first pass may have ended with the box, or been taken over by a
    // resize's, which ends with a note).
    bool AwaitPicture() {
        return ptest::PumpUntil([&] { return cCompletions > 0 && rjob.semStart.load() != 0; }, kWait);
    }

    bool AwaitBoxes(size_t n) {
        return ptest::PumpUntil([&] { return watch->boxes.size() >= n; }, kWait);
    }

    // Lets the window thread run for a while with nothing to wait for.
    void Idle(int ms) {
        ptest::PumpUntil([] { return false; }, ms);
    }

    LONG ImageRowsShown() const { return rjob.cyClient - rjob.cyStatus; }

    // Whether the image area shows the off-screen image pel for pel, on a
    // grid of every seventh pel (and the last row and column).
    bool ImageAreaShowsBitmap() const {
        LONG cx = rjob.cxClient, cy = ImageRowsShown();
        for (LONG y = 0; y < cy; y = y + 7 < cy || y == cy - 1 ? y + 7 : cy - 1)
            for (LONG x = 0; x < cx; x = x + 7 < cx || x == cx - 1 ? x + 7 : cx - 1)
                if (ptest::WindowPel(hwndClient, x, y) != ptest::BitmapPel(hbmImage, x, y))
                    return false;
        return true;
    }

    // A sample of the off-screen image, to tell whether it changed.
    std::vector<ULONG> BitmapSample() const {
        std::vector<ULONG> v;
        for (LONG y = 0; y < rjob.cyImage; y += 5)
            for (LONG x = 0; x < rjob.cxImage; x += 5) v.push_back(ptest::BitmapPel(hbmImage, x, y));
        return v;
    }

    // The status strip as the window should show it: drawn by the test on
    // an off-screen bitmap of the strip's size, with the same font, colour
    // table and mixes, the status text at x 0 and (if given) the readout at
    // cxStatusText. Returns the pels of the strip, row 0 at the bottom.
    std::vector<ULONG> ReferenceStrip(const std::string& status, const std::string& readout) {
        LONG cx = rjob.cxClient, cy = rjob.cyStatus;
        SIZEL sizl = {0, 0};
        HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        HPS hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        LONG alFormats[2] = {};
        GpiQueryDeviceBitmapFormats(rjob.hpsWindow, 2, alFormats);
        BITMAPINFOHEADER bmp = {12, USHORT(cx), USHORT(cy), USHORT(alFormats[0]),
                                USHORT(alFormats[1])};
        HBITMAP hbm = GpiCreateBitmap(hps, &bmp, 0, nullptr, nullptr);
        GpiSetBitmap(hps, hbm);
        if (rjob.colors.sColors == 256)
            GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
        else
            GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr);
        GpiErase(hps);
        POINTL ptl = {0, cyDescender};
        GpiCharStringAt(hps, &ptl, LONG(status.size()), status.c_str());
        if (!readout.empty()) {
            GpiSetBackMix(hps, BM_OVERPAINT);
            ptl = {cxStatusText, cyDescender};
            GpiCharStringAt(hps, &ptl, LONG(readout.size()), readout.c_str());
        }
        std::vector<ULONG> pels;
        for (LONG y = 0; y < cy; ++y)
            for (LONG x = 0; x < cx; ++x) pels.push_back(ptest::BitmapPel(hbm, x, y));
        GpiSetBitmap(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
        GpiDeleteBitmap(hbm);
        return pels;
    }

    std::vector<ULONG> WindowStrip() const {
        std::vector<ULONG> pels;
        LONG y0 = ImageRowsShown();
        for (LONG y = 0; y < rjob.cyStatus; ++y)
            for (LONG x = 0; x < rjob.cxClient; ++x)
                pels.push_back(ptest::WindowPel(hwndClient, x, y0 + y));
        return pels;
    }

    bool StripShows(const std::string& status, const std::string& readout = "") {
        std::vector<ULONG> want = ReferenceStrip(status, readout);
        return ptest::PumpUntil([&] { return WindowStrip() == want; }, kWait);
    }

    // Requests a new image for the default view, as a confirmed dialog does.
    void ResetView() {
        DosEnterCritSec();
        SetView(hwndClient, DefaultView(), ViewCause::kDialog);
        DosExitCritSec();
    }

    // A double-click as the user makes it: press, release, second press,
    // release.
    void DoubleClickAt(LONG x, LONG y) {
        ptest::MouseAt(hwndClient, ptest::Mouse::Press, x, y);
        ptest::MouseAt(hwndClient, ptest::Mouse::Release, x, y);
        ptest::MouseAt(hwndClient, ptest::Mouse::DoubleClick, x, y);
        ptest::MouseAt(hwndClient, ptest::Mouse::Release, x, y);
    }

    // The test's own levels of the critical section; whatever a failed
    // test leaves held is released before the window goes.
    int cHolds = 0;
    void Hold() {
        DosEnterCritSec();
        ++cHolds;
    }
    void Unhold() {
        DosExitCritSec();
        --cHolds;
    }

    // A whole selection with real events: double-click, move, click.
    void Zoom(LONG x1, LONG y1, LONG x2, LONG y2) {
        DoubleClickAt(x1, y1);
        ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, kWait));
        ptest::MouseAt(hwndClient, ptest::Mouse::Move, x2, y2);
        ASSERT_TRUE(ptest::PumpUntil([&] { return ptlCurrent.x == x2 && ptlCurrent.y == y2; },
                                     kWait));
        ptest::MouseAt(hwndClient, ptest::Mouse::Press, x2, y2);
        ptest::MouseAt(hwndClient, ptest::Mouse::Release, x2, y2);
        ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, kWait));
    }
};

TEST_F(Viewer, StartValuesAndTheFirstImage) {
    ptest::HandleCounts before = ptest::LiveHandles();
    Open(/*fHold=*/true);
    // The render thread has been started but stands at its first entry to
    // the critical section: the job is as creation left it.
    EXPECT_EQ(rjob.fRestart, 1);
    EXPECT_EQ(rjob.fQuit, 0);
    EXPECT_EQ(rjob.usIterations, 500);
    EXPECT_NE(rjob.semBusy.load(), 0u);
    EXPECT_EQ(rjob.semStart.load(), 0u);
    EXPECT_EQ(rjob.hwndClient, hwndClient);

    char sz[80];
    int cch = FormatStatusText(sz, sizeof sz, 0, 0, 0, 0);
    POINTL aptl[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(rjob.hpsWindow, cch, sz, TXTBOX_COUNT, aptl));
    EXPECT_EQ(rjob.cyStatus, aptl[TXTBOX_TOPLEFT].y - aptl[TXTBOX_BOTTOMLEFT].y);
    EXPECT_GT(rjob.cyStatus, 0);
    EXPECT_EQ(cxStatusText, aptl[TXTBOX_CONCAT].x);
    EXPECT_EQ(cyDescender, -aptl[TXTBOX_BOTTOMLEFT].y);
    EXPECT_EQ(rjob.cxImage, WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN));
    EXPECT_EQ(rjob.cyImage, WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN) -
                                WinQuerySysValue(HWND_DESKTOP, SV_CYMENU) - rjob.cyStatus);
    // The image is erased.
    for (LONG x : {0, rjob.cxImage / 2, rjob.cxImage - 1})
        for (LONG y : {0, rjob.cyImage / 2, rjob.cyImage - 1})
            EXPECT_EQ(ptest::BitmapPel(hbmImage, x, y), RGB_WHITE) << x << "," << y;
    ptest::HandleCounts now = ptest::LiveHandles();
    EXPECT_EQ(now.presentationSpaces, before.presentationSpaces + 2);
    EXPECT_EQ(now.bitmaps, before.bitmaps + 1);
    Unhold();

    // The first pass runs to the end and says so.
    ASSERT_TRUE(AwaitBoxes(1));
    EXPECT_EQ(watch->boxes[0].text, "The image is completed.");
    EXPECT_EQ(watch->boxes[0].caption, "Korvidax Set");
    EXPECT_EQ(watch->boxes[0].style, 0x4030u);
    EXPECT_EQ(watch->boxes[0].owner, hwndClient);
    EXPECT_NE(rjob.semStart.load(), 0u);  // set by the completed pass
    // Every pel of the image is the pass's: the colour of its point.
    for (LONG x : {0, 1, rjob.cxImage / 3, rjob.cxImage - 1})
        for (LONG y : {0, 7, rjob.cyImage / 2, rjob.cyImage - 1}) {
            double re = PelToRe(rjob.bounds.xLeft, rjob.bounds.xRight, rjob.cxImage, x);
            double im = PelToIm(rjob.bounds.yBottom, rjob.bounds.yTop, rjob.cyImage, y);
            LONG lColor = ColorOfCount(MandelIterate(re, im, 500), 500, rjob.colors.sColors);
            if (rjob.colors.sColors == 256) {
                EXPECT_EQ(ptest::BitmapPel(hbmImage, x, y), ULONG(lColor)) << x << "," << y;
            }
        }
}

TEST_F(Viewer, TwoColourDisplayGivesModeTwoOnly) {
    ptest::SetDisplayColors(2);
    Open();
    EXPECT_EQ(rjob.colors.sColors, 2);
    EXPECT_EQ(rjob.colors.f16Colors, 0);
    EXPECT_EQ(rjob.colors.f256Colors, 0);
    ASSERT_TRUE(AwaitBoxes(1));
    std::vector<ULONG> sample = BitmapSample();
    std::set<ULONG> colours(sample.begin(), sample.end());
    EXPECT_EQ(colours.size(), 2u);
}

TEST_F(Viewer, PaintShowsTheImagesLowerLeftAndTheStatusLine) {
    Open();
    Resize(320, 240);
    ASSERT_TRUE(AwaitPicture());
    WinInvalidateRect(hwndClient, nullptr, FALSE);
    EXPECT_TRUE(ptest::PumpUntil([&] { return ImageAreaShowsBitmap(); }, kWait));

    std::string status = StatusNow();
    EXPECT_TRUE(StripShows(status));

    // Enlarging keeps the centre and the scale: more of the plane comes into
    // view, in one pass of the new size once the size has settled.
    const View before = rjob.view;
    Resize(640, 480);
    const ULONG cAfter = cCompletions;
    EXPECT_TRUE(SameView(rjob.view, before));
    EXPECT_EQ(rjob.cxImage, 640);
    EXPECT_TRUE(ptest::PumpUntil([&] { return ImageAreaShowsBitmap(); }, kWait));
    EXPECT_TRUE(StripShows(StatusNow()));
    EXPECT_NE(StatusNow(), status);
    Idle(200);
    EXPECT_NE(rjob.semStart.load(), 0u);  // no further pass
    EXPECT_EQ(cCompletions, cAfter);
}

// A client far larger than the image (a frame stretched past the screen)
// is told its real size, shows the image at the lower left, the background
// beyond it and the status line across the top, and costs memory for what
// it shows, not for its area (which would be 4 GB at 32767 x 32767).
TEST_F(Viewer, HugeClientCostsItsImageNotItsArea) {
    auto rssBytes = [] {
        long size = 0, resident = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
    };
    Open();
    Resize(640, 480);
    ASSERT_TRUE(AwaitPicture());
    Idle(100);
    const std::size_t rssBefore = rssBytes();
    const std::size_t imageBytes = std::size_t(rjob.cxImage) * rjob.cyImage * 4;

    constexpr LONG kHuge = 32767;
    Resize(kHuge, kHuge);  // WM_SIZE brought the real size, the repaint the status line
    EXPECT_EQ(rjob.cxClient, kHuge);
    EXPECT_EQ(rjob.cyClient, kHuge);
    Idle(100);
    for (LONG x : {LONG(0), LONG(1), LONG(rjob.cxImage / 2), LONG(rjob.cxImage - 1)})
        for (LONG y : {LONG(0), LONG(1), LONG(rjob.cyImage / 2), LONG(rjob.cyImage - 1)})
            EXPECT_EQ(ptest::WindowPel(hwndClient, x, y), ptest::BitmapPel(hbmImage, x, y)) << x << "," << y;
    const LONG yStrip = kHuge - rjob.cyStatus;
    for (POINTL p : {POINTL{rjob.cxImage, 0}, POINTL{0, rjob.cyImage}, POINTL{kHuge - 1, 0},
                     POINTL{kHuge - 1, yStrip - 1}, POINTL{kHuge / 2, kHuge / 2}, POINTL{kHuge - 1, kHuge - 1}})
        EXPECT_EQ(ptest::WindowPel(hwndClient, p.x, p.y), RGB_WHITE) << p.x << "," << p.y;

    // The surface holds the image's tiles, the status line's and its index;
    // the process grew by a few images' worth at most (the host's own
    // window buffer holds the part on the screen and the menu bar's row).
    const std::size_t stripBytes = std::size_t(kHuge) * (rjob.cyStatus + 128) * 4;
    EXPECT_LE(ptest::WindowSurfaceBytes(hwndClient), 2 * imageBytes + 2 * 1024 * 1024);
    EXPECT_LT(ptest::WindowSurfaceBytes(hwndClient), imageBytes + stripBytes);
    const std::size_t rssAfter = rssBytes();
    std::printf("image %zu KB, surface %zu KB, resident size %zu KB -> %zu KB\n", imageBytes / 1024,
                ptest::WindowSurfaceBytes(hwndClient) / 1024, rssBefore / 1024, rssAfter / 1024);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(rssAfter, rssBefore + 4 * imageBytes + 32 * 1024 * 1024);
#endif

    // A band reaching past the image inverts the background there too,
    // and its edges over the background cost no pels.
    const std::size_t bytesBeforeBand = ptest::WindowSurfaceBytes(hwndClient);
    const LONG x1 = rjob.cxImage - 10, x2 = rjob.cxImage + 3000;
    DoubleClickAt(x1, 10);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, kWait));
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, x2, 3000);
    ASSERT_TRUE(ptest::PumpUntil([&] { return ptlCurrent.x == x2; }, kWait));
    EXPECT_EQ(ptest::WindowPel(hwndClient, x2 - 1, 2999), 0u);
    EXPECT_EQ(ptest::WindowPel(hwndClient, x1, 10), ptest::BitmapPel(hbmImage, x1, 10) ^ RGB_WHITE);
    EXPECT_LT(ptest::WindowSurfaceBytes(hwndClient), bytesBeforeBand + 64 * 1024);
    ptest::PressKey(ptest::Key::X);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, kWait));
    EXPECT_EQ(ptest::WindowPel(hwndClient, x2 - 1, 2999), RGB_WHITE);

    // Back to a small window, the memory goes back too.
    Resize(640, 480);
    EXPECT_LE(ptest::WindowSurfaceBytes(hwndClient), 640 * 480 * 4 + 256 * 1024);
}

TEST_F(Viewer, ReadoutFollowsTheStatusTextAndPaintErasesIt) {
    Open();
    Resize(640, 480);
    ASSERT_TRUE(AwaitPicture());
    std::string status = StatusNow();
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, 123, 45);
    EXPECT_TRUE(StripShows(status, ReadoutOf(123, 45)));
    // Over the strip the readout names points above the image rows shown.
    LONG yStrip = rjob.cyClient - 2;
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, 600, yStrip);
    EXPECT_TRUE(StripShows(status, ReadoutOf(600, yStrip)));
    EXPECT_EQ(ReadoutOf(600, yStrip).size(), 29u);

    WinInvalidateRect(hwndClient, nullptr, FALSE);
    EXPECT_TRUE(StripShows(status));
}

TEST_F(Viewer, ZoomWithTheMouseInEitherCornerOrder) {
    Open();
    Resize(640, 480);
    ASSERT_TRUE(AwaitPicture());
    ASSERT_EQ(rjob.cxImage % 4, 0);
    const View viewBefore = rjob.view;
    const size_t nBoxes = watch->boxes.size();
    LONG x1 = rjob.cxImage / 4, x2 = 3 * rjob.cxImage / 4;
    LONG y1 = 40, y2 = 400;
    ASSERT_LT(x2, 640);
    ASSERT_LT(y2, ImageRowsShown());

    // The band: the pels between the corners are inverted while the
    // pointer moves, the readout follows the pointer.
    DoubleClickAt(x1, y1);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, kWait));
    EXPECT_EQ(ptlAnchor.x, x1);
    EXPECT_EQ(ptlAnchor.y, y1);
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, x2, y2);
    ASSERT_TRUE(ptest::PumpUntil([&] { return ptlCurrent.x == x2; }, kWait));
    EXPECT_EQ(ptest::WindowPel(hwndClient, x1 + 5, y1 + 5),
              ptest::BitmapPel(hbmImage, x1 + 5, y1 + 5) ^ RGB_WHITE);
    EXPECT_EQ(ptest::WindowPel(hwndClient, x2 - 1, y2 - 1),
              ptest::BitmapPel(hbmImage, x2 - 1, y2 - 1) ^ RGB_WHITE);
    EXPECT_EQ(ptest::WindowPel(hwndClient, x2, y2), ptest::BitmapPel(hbmImage, x2, y2));
    EXPECT_EQ(ptest::WindowPel(hwndClient, x1 - 1, y1 + 5),
              ptest::BitmapPel(hbmImage, x1 - 1, y1 + 5));
    EXPECT_TRUE(StripShows(StatusNow(), ReadoutOf(x2, y2)));
    ptest::MouseAt(hwndClient, ptest::Mouse::Press, x2, y2);
    ptest::MouseAt(hwndClient, ptest::Mouse::Release, x2, y2);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, kWait));

    // The rectangle marked, fitted to the image with square pels.
    const View want = Selected(viewBefore, int(rjob.cxImage), int(rjob.cyImage), x1, y1, x2, y2);
    EXPECT_TRUE(SameView(rjob.view, want));
    double view[4] = {rjob.bounds.xLeft, rjob.bounds.xRight, rjob.bounds.yBottom, rjob.bounds.yTop};

    // The client is repainted with the new view and a new pass completes.
    EXPECT_TRUE(StripShows(StatusNow()));
    ASSERT_TRUE(AwaitBoxes(nBoxes + 1));  // a two-click zoom ends with the box
    LONG lColor = ColorOfCount(MandelIterate(view[0], view[2], 500), 500, rjob.colors.sColors);
    if (rjob.colors.sColors == 256) {
        EXPECT_EQ(ptest::BitmapPel(hbmImage, 0, 0), ULONG(lColor));
    }

    // The other corner order gives the same view.
    DosEnterCritSec();
    SetView(hwndClient, viewBefore, ViewCause::kHistory);  // a note, no box to meet the clicks
    DosExitCritSec();
    Zoom(x2, y2, x1, y1);
    EXPECT_TRUE(SameView(rjob.view, want));
}

// A click that shares the anchor's column or row (a triple-click among
// them) would make a view of no width or height, one colour all over: it
// cancels the selection as a key does. Band off, capture released, critical
// section left, view and image as they were, no pass requested.
TEST_F(Viewer, ClickInTheAnchorsColumnOrRowCancelsTheSelection) {
    Open();
    Resize(640, 480);
    ASSERT_TRUE(AwaitPicture());
    const View viewOpen = rjob.view;
    const ULONG cOpen = cCompletions;
    const std::string status = StatusNow();
    const POINTL anchor = {200, 150};
    struct Case {
        const char* name;
        POINTL band;   // where the pointer goes first (the band shown), or the anchor
        POINTL click;  // the ending click
    } cases[] = {
        {"triple-click", anchor, anchor},
        {"same column", {400, 300}, {anchor.x, 320}},
        {"same row", {400, 300}, {420, anchor.y}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ULONG> image = BitmapSample();
        DoubleClickAt(anchor.x, anchor.y);
        ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, kWait));
        if (c.band.x != anchor.x) {
            ptest::MouseAt(hwndClient, ptest::Mouse::Move, c.band.x, c.band.y);
            ASSERT_TRUE(ptest::PumpUntil([&] { return ptlCurrent.x == c.band.x; }, kWait));
            EXPECT_EQ(ptest::WindowPel(hwndClient, 300, 200), ptest::BitmapPel(hbmImage, 300, 200) ^ RGB_WHITE);
        }
        ptest::MouseAt(hwndClient, ptest::Mouse::Press, c.click.x, c.click.y);
        ptest::MouseAt(hwndClient, ptest::Mouse::Release, c.click.x, c.click.y);
        ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, kWait));

        EXPECT_TRUE(SameView(rjob.view, viewOpen));
        EXPECT_NE(rjob.semStart.load(), 0u);  // no pass requested
        EXPECT_EQ(ptest::WindowPel(hwndClient, 300, 200), ptest::BitmapPel(hbmImage, 300, 200));
        // The critical section is free: another thread gets in.
        auto other = std::async(std::launch::async, [] {
            DosEnterCritSec();
            DosExitCritSec();
        });
        EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // The capture is gone: a move outside the client reaches it no more,
        // and the readout still names the click's pel.
        ptest::MouseAt(hwndClient, ptest::Mouse::Move, -6, -8);
        Idle(100);
        EXPECT_TRUE(StripShows(status, ReadoutOf(c.click.x, c.click.y)));
        Idle(100);
        EXPECT_EQ(BitmapSample(), image);
        EXPECT_EQ(cCompletions, cOpen);
    }
}

TEST_F(Viewer, KeyCancelsSelectionAndTheRenderThreadStandsStillMeanwhile) {
    Open(/*fHold=*/true);  // the first pass cannot begin yet
    Resize(640, 480);
    const View viewOpen = rjob.view;
    DoubleClickAt(100, 80);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, kWait));
    Unhold();  // the selection's own hold remains
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, 300, 250);
    ASSERT_TRUE(ptest::PumpUntil([] { return ptlCurrent.x == 300; }, kWait));
    ULONG pelInBand = ptest::WindowPel(hwndClient, 200, 200);

    Idle(300);
    // The render thread never got to clear fRestart: its pass did not begin.
    EXPECT_EQ(rjob.fRestart, 1);
    EXPECT_EQ(ptest::BitmapPel(hbmImage, 0, 0), RGB_WHITE);
    EXPECT_TRUE(watch->boxes.empty());

    // The test holds a level of its own while it looks, so that the render
    // thread does not draw over the place where the band was.
    Hold();
    ptest::PressKey(ptest::Key::X);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting == 0; }, kWait));
    EXPECT_TRUE(SameView(rjob.view, viewOpen));
    EXPECT_EQ(ptest::WindowPel(hwndClient, 200, 200), pelInBand ^ RGB_WHITE);  // band off
    const ULONG cBefore = cCompletions;
    Unhold();
    // The critical section is free again: the first pass (the resized
    // window's, so it ends with a note) runs to its end.
    ASSERT_TRUE(ptest::PumpUntil([&] { return cCompletions > cBefore; }, kWait));

    // A key with no selection does nothing, and the client never passes
    // WM_CHAR on.
    ptest::PressKey(ptest::Key::Escape);
    Idle(100);
    EXPECT_NE(rjob.semStart.load(), 0u);
    EXPECT_TRUE(SameView(rjob.view, viewOpen));
    EXPECT_EQ(WinSendMsg(hwndClient, WM_CHAR, MPFROM2SHORT(KC_CHAR, 1), MPFROM2SHORT('a', 0)), 0u);

    // A click outside a selection does not zoom either.
    ptest::MouseAt(hwndClient, ptest::Mouse::Press, 10, 10);
    ptest::MouseAt(hwndClient, ptest::Mouse::Release, 10, 10);
    Idle(100);
    EXPECT_EQ(fSelecting, 0);
    EXPECT_TRUE(SameView(rjob.view, viewOpen));
    EXPECT_NE(rjob.semStart.load(), 0u);
}

TEST_F(Viewer, DestructionDuringASelectionEndsItFirst) {
    Open();
    Resize(640, 480);
    ASSERT_TRUE(AwaitPicture());
    ptest::HandleCounts open = ptest::LiveHandles();
    // A pass that lasts far longer than the test (just within the main
    // cardioid's edge, where no orbit repeats an iterate within the limit):
    // the selection below stops the render thread inside it, with semBusy set.
    Hold();
    View slow;
    FitDoubleBounds({0.374067, 0.374117, 0.193393, 0.193443}, int(rjob.cxImage), int(rjob.cyImage), rjob.view, &slow);
    slow.iterations = 65535;
    SetView(hwndClient, slow, ViewCause::kDialog);
    Unhold();
    ASSERT_TRUE(ptest::PumpUntil([] { return rjob.fRestart == 0 && rjob.semBusy.load() != 0; },
                                 kWait));
    DoubleClickAt(50, 50);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, kWait));

    // Waiting for the render thread while holding the critical section
    // would be a deadlock (the platform aborts the process on it).
    WinDestroyWindow(hwndFrame);
    hwndFrame = 0;
    EXPECT_EQ(fSelecting, 0);
    ptest::HandleCounts closed = ptest::LiveHandles();
    EXPECT_EQ(closed.presentationSpaces, open.presentationSpaces - 2);
    EXPECT_EQ(closed.bitmaps, open.bitmaps - 1);

    // The section is free: another thread gets in.
    auto entered = std::async(std::launch::async, [] {
        DosEnterCritSec();
        DosExitCritSec();
    });
    EXPECT_EQ(entered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// A window system that still delivers WM_DESTROY to a client that refused
// its creation: the client procedure wrapped so that it gets one.
MRESULT RefusingThenDestroyedProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    MRESULT mr = ClientWndProc(hwnd, msg, mp1, mp2);
    if (msg == WM_CREATE && mr != 0) ClientWndProc(hwnd, WM_DESTROY, 0, 0);
    return mr;
}

TEST_F(Viewer, DestructionAfterAFailedThreadStartDoesNotWait) {
    WinRegisterClass(hab, "KorvidaxDestroyedAfterRefusal", RefusingThenDestroyedProc,
                     CS_SIZEREDRAW, 0);
    ptest::HandleCounts before = ptest::LiveHandles();
    // semBusy is set before the thread start is tried; no thread will ever
    // clear it. A wait for it would never return: fail fast instead.
    std::promise<void> done;
    std::thread watchdog([f = done.get_future()]() mutable {
        if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            std::fprintf(stderr, "destruction after a failed thread start hangs\n");
            std::abort();
        }
    });
    ptest::FailNextThreadStart();
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrame,
                                   "KorvidaxDestroyedAfterRefusal", nullptr, 0, 0, 1, &hwndClient);
    done.set_value();
    watchdog.join();
    EXPECT_EQ(hwndFrame, 0u);
    ASSERT_EQ(watch->boxes.size(), 1u);
    EXPECT_EQ(watch->boxes[0].text, "Could not create second thread.");
    EXPECT_EQ(watch->boxes[0].style, 0x4020u);
    // Nothing made for the refused window is left.
    ptest::HandleCounts after = ptest::LiveHandles();
    EXPECT_EQ(after.presentationSpaces, before.presentationSpaces);
    EXPECT_EQ(after.bitmaps, before.bitmaps);
}

// Closes the next dialog (not a message box) that opens, with Escape, from
// inside its modal loop; records its handle.
struct DialogWatch {
    HWND hwnd = 0;
    bool stop = false;
};

void CancelNextDialog(std::shared_ptr<DialogWatch> watch) {
    if (watch->stop) return;
    HWND hwnd = ptest::ActiveModal();
    ptest::MessageBoxInfo info;
    if (hwnd && !ptest::QueryMessageBox(hwnd, &info)) {
        watch->hwnd = hwnd;
        ptest::PressKey(ptest::Key::Escape);
        return;
    }
    ptest::Later([watch] { CancelNextDialog(watch); }, 10);
}

TEST_F(Viewer, FrameShowsTheMenuAndTheIconAndCommandsReachTheDialogs) {
    Open();
    ASSERT_TRUE(AwaitBoxes(1));
    // The host shows no separate disabled mark for a separator.
    EXPECT_EQ(ptest::MenuLayout(hwndFrame),
              "&File[&Save Image...\tCtrl+S=20|&Copy Image\tCtrl+C=21|-|&Open Location...\tCtrl+O=100|"
              "Save &Location...=101|-|E&xit\tAlt+F4=22]|"
              "&Options[&Coordinates...=10|Co&lors...=11|&Iterations...=12|-|&About...=13|-|&Palette...=14]|"
              "&View[*&Back\tAlt+Left=23|*&Forward\tAlt+Right=24|-|*&Default View\tHome=25|-|"
              "Copy &Location\tCtrl+L=102|[ ]&Julia Set\tJ=105|F&ull Screen\tF11=103|[x]Completion &Notice=104|"
              "[ ]&Antialias=106|*[ ]Boundary De&tail\tB=107]");

    // The icon as the frame shows it: black border, white background,
    // black cardioid, bulb and spike, symmetric.
    auto black = [&](LONG x, LONG y) { return ptest::IconPel(hwndFrame, x, y) == 0xFF000000u; };
    auto white = [&](LONG x, LONG y) { return ptest::IconPel(hwndFrame, x, y) == 0xFFFFFFFFu; };
    for (LONG i : {0, 1, 31, 62, 63}) {
        EXPECT_TRUE(black(i, 0) && black(i, 63) && black(0, i) && black(63, i)) << i;
    }
    EXPECT_TRUE(white(10, 10) && white(10, 53) && white(55, 5) && white(55, 58));
    EXPECT_TRUE(black(45, 31) && black(45, 32) && black(24, 31) && black(8, 31) && black(8, 32));
    EXPECT_TRUE(white(8, 28) && white(8, 35));
    for (LONG y = 0; y < 32; ++y)
        for (LONG x = 0; x < 64; x += 3)
            ASSERT_EQ(ptest::IconPel(hwndFrame, x, y), ptest::IconPel(hwndFrame, x, 63 - y))
                << x << "," << y;

    // Alt+O, A: the About command reaches the client and opens its dialog.
    ASSERT_TRUE(ptest::PumpUntil([&] { return ptest::IsShown(hwndFrame); }, kWait));
    Idle(100);
    auto dialog = std::make_shared<DialogWatch>();
    CancelNextDialog(dialog);
    ptest::TypeToFrame(hwndFrame, "oa", /*alt=*/true);
    bool opened = ptest::PumpUntil([&] { return dialog->hwnd != 0; }, kWait);
    dialog->stop = true;
    EXPECT_TRUE(opened);
    EXPECT_TRUE(ptest::PumpUntil([] { return ptest::ActiveModal() == 0; }, kWait));
}

// The keys that move the view stay the client's around the menus: a
// menu's letter alone opens nothing (a stray F then Enter saves nothing),
// and after a menu opened with Alt and its letter has closed with Escape,
// + zooms again. The host's menu bar used to keep the keyboard then, with
// the menu's item highlighted: + - and the arrows were lost while Home and
// Alt+Left (window shortcuts) went on working.
TEST_F(Viewer, TheViewKeysAreTheClientsAroundTheMenus) {
    Open();
    ASSERT_TRUE(AwaitBoxes(1));
    ASSERT_TRUE(ptest::PumpUntil([] { return ptest::ActiveModal() == 0; }, kWait));
    for (const char* letter : {"F", "O", "V"}) {
        SCOPED_TRACE(letter);
        ptest::PressKeysToFrame(hwndFrame, letter);
        ptest::PressKeysToFrame(hwndFrame, "Return");
        Idle(200);
        EXPECT_EQ(ptest::OpenMenu(hwndFrame), "");
        EXPECT_EQ(ptest::ActiveModal(), 0u);
    }
    struct {
        const char* opener;
        const char* letter;
        const char* menu;
    } const cases[] = {{"Alt+F", "F", "&File"}, {"Alt+O", "O", "&Options"}, {"Alt+V", "V", "&View"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener);
        ptest::ActivateFrame(hwndFrame);  // the offscreen host leaves it to the last box
        ptest::PressKeysToFrame(hwndFrame, c.opener);
        ASSERT_TRUE(ptest::PumpUntil([&] { return ptest::OpenMenu(hwndFrame) == c.menu; }, kWait));
        ptest::PressKeysToFrame(hwndFrame, "Escape");
        ASSERT_TRUE(ptest::PumpUntil([&] { return ptest::OpenMenu(hwndFrame).empty(); }, kWait));
        Idle(50);
        ptest::PressKeysToFrame(hwndFrame, c.letter);
        Idle(50);
        EXPECT_EQ(ptest::OpenMenu(hwndFrame), "");
        const VIEW before = CurrentView();
        const ULONG cBefore = cCompletions;
        ptest::PressKeysToFrame(hwndFrame, "+");
        EXPECT_TRUE(ptest::PumpUntil([&] { return !SameView(CurrentView(), before); }, kWait));
        // The pass completes (with a note: a key's) before the next round.
        ASSERT_TRUE(ptest::PumpUntil([&] { return cCompletions > cBefore; }, kWait));
        ASSERT_TRUE(ptest::PumpUntil([] { return ptest::ActiveModal() == 0; }, kWait));
    }
}

// A press whose release comes while a modal window is open (the completion
// box appeared in between) leaves no drag behind: moving the pointer
// afterwards, with no button held, starts no selection.
TEST_F(Viewer, APressReleasedUnderAModalWindowLeavesNoDrag) {
    Open();
    ASSERT_TRUE(AwaitBoxes(1));
    ASSERT_TRUE(ptest::PumpUntil([] { return ptest::ActiveModal() == 0; }, kWait));
    watch->stop = true;  // this test closes its own box
    Idle(50);
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, 100, 100);
    ptest::MouseAt(hwndClient, ptest::Mouse::Press, 100, 100);
    Idle(50);
    ptest::Later([&] {
        HWND box = ptest::ActiveModal();
        ptest::MouseAt(hwndClient, ptest::Mouse::Release, 100, 100);
        ptest::CloseMessageBox(box);
    }, 50);
    WinMessageBox(HWND_DESKTOP, hwndClient, "In between.", "Test", 0, MB_OK | MB_INFORMATION);
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, 130, 130);
    ptest::MouseAt(hwndClient, ptest::Mouse::Move, 160, 160);
    ASSERT_TRUE(ptest::PumpUntil([] { return ptlCurrent.x == 160 || fSelecting == 0; }, 2000));
    Idle(100);
    EXPECT_EQ(fSelecting, 0) << "a selection started without a button held";
    if (fSelecting) {
        ptest::PressKey(ptest::Key::Escape);
        ptest::PumpUntil([] { return fSelecting == 0; }, kWait);
    }
}

// The RGB value the default colour table shows for an index, as a memory
// presentation space in index mode draws it.
ULONG RgbOfIndex(LONG lIndex) {
    SIZEL sizl = {0, 0};
    HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    HPS hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER bmp = {12, 1, 1, 1, 32};
    HBITMAP hbm = GpiCreateBitmap(hps, &bmp, 0, nullptr, nullptr);
    GpiSetBitmap(hps, hbm);
    GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr);
    GpiSetColor(hps, lIndex);
    POINTL ptl = {0, 0};
    GpiSetPel(hps, &ptl);
    ULONG rgb = ptest::BitmapPel(hbm, 0, 0);
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    GpiDeleteBitmap(hbm);
    return rgb;
}

// The command line's view, limit, colour count and antialiasing make the
// first picture: the completed image is that view's pel for pel (16
// colours are not antialiased), the View menu checks Antialias, and the
// status line shows its bounds.
TEST_F(Viewer, CommandLineSetsTheFirstPicture) {
    const char* argv[] = {"korvidax", "--view", "-1.5", "0.5", "-0.75", "0.75",
                          "--iterations", "200", "--colors", "16", "--supersample", "2"};
    CommandLine cl = ParseCommandLine(int(std::size(argv)), argv);
    ASSERT_EQ(cl.action, CommandLine::Action::Window) << cl.error;
    ApplyStartOptions(cl);
    Open();
    // Back to the built-in start for the tests that follow.
    ulStartIterations = 500;
    fStartIterationsGiven = FALSE;
    sStartColors = 0;
    startRequest = StartRequest{};
    startSupersample = 0;
    Resize(640, 480);
    ASSERT_TRUE(AwaitPicture());
    EXPECT_EQ(rjob.usIterations, 200);
    EXPECT_EQ(rjob.colors.sColors, 16);
    EXPECT_EQ(rjob.view.antialias, 2);
    EXPECT_NE(ptest::MenuLayout(hwndFrame).find("[x]&Antialias=106"), std::string::npos);
    // The view asked for, fitted to the first image (the window's first size).
    const View first = rjob.view;
    DosEnterCritSec();
    View want;
    ASSERT_TRUE(FitDoubleBounds({-1.5, 0.5, -0.75, 0.75}, int(rjob.cxImage), int(rjob.cyImage), first, &want));
    DosExitCritSec();
    EXPECT_EQ(ShortestText(first.re), ShortestText(want.re));
    EXPECT_EQ(ShortestText(first.im), ShortestText(want.im));
    const JobBounds& b = rjob.bounds;

    std::map<LONG, ULONG> rgbOf;
    int wrong = 0;
    for (LONG y = 0; y < rjob.cyImage; ++y)
        for (LONG x = 0; x < rjob.cxImage; ++x) {
            double re = PelToRe(b.xLeft, b.xRight, rjob.cxImage, x);
            double im = PelToIm(b.yBottom, b.yTop, rjob.cyImage, y);
            LONG lIndex = ColorOfCount(MandelIterate(re, im, 200), 200, 16);
            if (!rgbOf.count(lIndex)) rgbOf[lIndex] = RgbOfIndex(lIndex);
            wrong += ptest::BitmapPel(hbmImage, x, y) != rgbOf[lIndex];
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(rgbOf.size(), 8u);  // a picture of many colours, not a uniform one
    EXPECT_EQ(StatusTextOf(b.xLeft, b.xRight, b.yBottom, b.yTop), StatusNow());
    EXPECT_TRUE(StripShows(StatusNow()));
    EXPECT_TRUE(ptest::PumpUntil([&] { return ImageAreaShowsBitmap(); }, kWait));
}

// A colour count the display does not offer gives the most it offers below
// it, as the Colors dialog would only offer those.
TEST_F(Viewer, CommandLineColoursAsFarAsTheDisplayOffersThem) {
    const char* argv[] = {"korvidax", "--colors", "256"};
    ApplyStartOptions(ParseCommandLine(3, argv));
    ptest::SetDisplayColors(16);
    Open();
    sStartColors = 0;
    EXPECT_EQ(rjob.colors.f256Colors, 0);
    EXPECT_EQ(rjob.colors.sColors, 16);
}

// --threads reaches the render engine through the environment, before any
// render thread starts; without it the environment is left as it is.
TEST(StartOptions, ThreadsGoToTheEnvironment) {
    unsetenv("KORVIDAX_THREADS");
    const char* none[] = {"korvidax"};
    ApplyStartOptions(ParseCommandLine(1, none));
    EXPECT_EQ(std::getenv("KORVIDAX_THREADS"), nullptr);
    const char* argv[] = {"korvidax", "--threads", "5"};
    ApplyStartOptions(ParseCommandLine(3, argv));
    ASSERT_NE(std::getenv("KORVIDAX_THREADS"), nullptr);
    EXPECT_STREQ(std::getenv("KORVIDAX_THREADS"), "5");
    unsetenv("KORVIDAX_THREADS");
}

}  // namespace

namespace {

// A resize keeps the centre and the scale and starts one pass once the
// size has settled: sizes that follow each other before it settles make no
// pass of their own.
TEST_F(Viewer, AResizeStartsOnePassPerSettledSize) {
    Open();
    Resize(640, 480);
    ASSERT_TRUE(AwaitPicture());
    const View before = rjob.view;
    const ULONG c0 = cCompletions;
    // Four sizes in a row, as a drag of the border gives them.
    for (LONG cx : {600, 560, 520, 500}) ptest::ResizeClient(hwndClient, cx, cx * 3 / 4);
    ASSERT_TRUE(ptest::PumpUntil([&] { return rjob.cxImage == 500; }, kWait));
    ASSERT_TRUE(ptest::PumpUntil([&] { return cCompletions > c0 && rjob.semStart.load() != 0; }, kWait));
    Idle(300);
    EXPECT_EQ(cCompletions, c0 + 1) << "one pass for the settled size";
    EXPECT_EQ(rjob.cyImage, 375 - rjob.cyStatus);
    EXPECT_TRUE(SameView(rjob.view, before)) << "the centre and the scale are kept";
    // The picture is the view's at the new size, pel for pel.
    for (LONG x : {LONG(0), LONG(rjob.cxImage / 2), LONG(rjob.cxImage - 1)})
        for (LONG y : {LONG(0), LONG(rjob.cyImage / 2), LONG(rjob.cyImage - 1)}) {
            const DoubleBounds b = DoubleBoundsOf(rjob.view, int(rjob.cxImage), int(rjob.cyImage));
            const double re = PelToRe(b.xLeft, b.xRight, rjob.cxImage, x);
            const double im = PelToIm(b.yBottom, b.yTop, rjob.cyImage, y);
            if (rjob.colors.sColors == 256) {
                EXPECT_EQ(ptest::BitmapPel(hbmImage, x, y),
                          ULONG(ColorOfCount(MandelIterate(re, im, 500), 500, 256)))
                    << x << "," << y;
            }
        }
}

}  // namespace
