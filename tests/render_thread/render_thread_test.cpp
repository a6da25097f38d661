// The render thread against the real platform layer: a real offscreen
// window with its presentation space, a memory presentation space with a
// bitmap, the control program's semaphores and critical section, and the
// thread started with BeginThread. The test thread plays the window thread:
// it owns the window, pumps its messages and drives the job's fields under
// the critical section.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "render/colors.h"
#include "render/job.h"
#include "render/mandel.h"
#include "render/render_thread.h"

namespace {

// The image: neither side a multiple of any block size above 1, so the last
// column and the top row of blocks are clipped at every size.
constexpr SHORT kCx = 97, kCy = 61;
// The real client area, larger than the image and than any client size the
// job is told, so that a copy beyond what the job allows would show.
constexpr LONG kWindowCx = 160, kWindowCy = 120;
constexpr ULONG kMarker = 0x123456;  // the window's pels before a pass
constexpr ULONG WM_SENTINEL = WM_USER + 2;

struct Params {
    double xLeft, xRight, yBottom, yTop;
    SHORT sColors;
    USHORT usIterations;
};

constexpr Params kDefaultView = {-2.25, 1.75, -1.5, 1.5, 256, 200};
// Wholly inside the upper period-3 bulb, where no shortcut applies: every
// pel iterates to the limit (about 60 us at 20000), all black.
constexpr Params kInsideBulb = {-0.15, -0.09, 0.72, 0.77, 2, 20000};
// Pel (0, 0) escapes after 8 steps (a colour), pel (64, 0) lies inside the
// bulb (65535 steps, about 200 us): the first block of a pass stands alone
// on the erased image for as long as the second point takes.
constexpr Params kFirstBlockAlone = {-0.30, -0.03, 0.745, 0.945, 256, 65535};
// Across the bulb's edge: slow pels among quickly escaping ones of many colours.
constexpr Params kBulbEdge = {-0.24, -0.04, 0.62, 0.80, 256, 20000};

RenderJob job;
HAB hab;
HMQ hmq;
HWND hwndFrame, hwndClient;
HDC hdcWindow, hdcMemory;
HPS hpsWindow, hpsMemory;
HBITMAP hbmImage;
std::map<LONG, ULONG> rgbOfIndex;  // the default colour table as this platform shows it
ULONG rgbErased;                   // a pel of the bitmap after GpiErase

int cImageComplete;
bool fCompleteParamsNonZero;
bool fSentinel;
std::atomic<pid_t> tidRender{0};
char abStack[8192];

MRESULT TestWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_IMAGECOMPLETE:
        ++cImageComplete;
        if (mp1 != 0 || mp2 != 0) fCompleteParamsNonZero = true;
        return 0;
    case WM_SENTINEL:
        fSentinel = true;
        return 0;
    case WM_PAINT: {
        // Validate without drawing: the window shows only what the render
        // thread copies (and the marker the test fills in).
        DosEnterCritSec();
        HPS hps = WinBeginPaint(hwnd, hpsWindow, nullptr);
        WinEndPaint(hps);
        DosExitCritSec();
        return 0;
    }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Starts RenderThread, first noting the kernel id of its thread so the test
// can tell when the thread has really ended.
void StartRoutine(void* arg) {
    tidRender = pid_t(syscall(SYS_gettid));
    RenderThread(arg);
}

bool ThreadGone(pid_t tid) {
    return !std::filesystem::exists("/proc/self/task/" + std::to_string(tid));
}

// Polls a condition that no message announces (semaphores, pels, the thread's end).
template <class Cond>
bool WaitFor(Cond cond, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return cond();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Runs fn with the render thread stopped (inside the critical section).
template <class Fn>
auto Held(Fn fn) {
    DosEnterCritSec();
    auto r = fn();
    DosExitCritSec();
    return r;
}

// Dispatches everything posted so far.
void DrainQueue() {
    fSentinel = false;
    WinPostMsg(hwndClient, WM_SENTINEL, MPVOID, MPVOID);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSentinel; }, 10000));
}

void SetParams(const Params& p) {
    job.xLeft = p.xLeft;
    job.xRight = p.xRight;
    job.yBottom = p.yBottom;
    job.yTop = p.yTop;
    job.sColors = p.sColors;
    job.usIterations = p.usIterations;
}

// The window side of a pass request: new parameters, fRestart, semStart
// cleared, all in one hold of the critical section.
void RequestPass(const Params& p) {
    DosEnterCritSec();
    SetParams(p);
    job.fRestart = 1;
    DosSemClear(&job.semStart);
    DosExitCritSec();
}

// The window side of the end: fQuit first, then fRestart, then semStart.
void RequestQuit() {
    job.fQuit = 1;
    job.fRestart = 1;
    DosSemClear(&job.semStart);
}

ULONG Pel(LONG x, LONG y) { return ptest::BitmapPel(hbmImage, x, y); }

std::vector<ULONG> BitmapPels() {
    std::vector<ULONG> v;
    for (LONG y = 0; y < kCy; ++y)
        for (LONG x = 0; x < kCx; ++x) v.push_back(Pel(x, y));
    return v;
}

std::vector<ULONG> WindowPels() {
    std::vector<ULONG> v;
    for (LONG y = 0; y < kWindowCy; ++y)
        for (LONG x = 0; x < kWindowCx; ++x) v.push_back(ptest::WindowPel(hwndClient, x, y));
    return v;
}

// The colour the pass must leave at pel (x, y): the iteration at the pel's
// point (difference, quotient, product, sum), its colour value, and that
// value as the platform shows it.
ULONG ExpectedPel(const Params& p, int x, int y) {
    double re = ((p.xRight - p.xLeft) / kCx) * x + p.xLeft;
    double im = ((p.yTop - p.yBottom) / kCy) * y + p.yBottom;
    USHORT n = MandelIterate(re, im, p.usIterations);
    LONG c = ColorOfCount(n, p.usIterations, p.sColors);
    return p.sColors == 256 ? ULONG(c) : rgbOfIndex.at(c);
}

::testing::AssertionResult ImageIs(const Params& p) {
    int cWrong = 0;
    std::string first;
    for (int y = 0; y < kCy; ++y)
        for (int x = 0; x < kCx; ++x) {
            ULONG want = ExpectedPel(p, x, y), got = Pel(x, y);
            if (got != want && cWrong++ == 0) {
                char sz[120];
                std::snprintf(sz, sizeof sz, "first at (%d, %d): 0x%06X, expected 0x%06X", x, y,
                              unsigned(got), unsigned(want));
                first = sz;
            }
        }
    if (cWrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << cWrong << " pels differ; " << first;
}

class RenderThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "RenderThreadTest", TestWndProc, 0, 0));
        ULONG flFrame = FCF_TITLEBAR;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flFrame, "RenderThreadTest", "",
                                       0, 0, 0, &hwndClient);
        ASSERT_NE(hwndFrame, 0u);
        ptest::ResizeClient(hwndClient, kWindowCx, kWindowCy);

        SIZEL sizl = {0, 0};
        hdcWindow = WinOpenWindowDC(hwndClient);
        hpsWindow = GpiCreatePS(hab, hdcWindow, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        hdcMemory = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0);
        hpsMemory = GpiCreatePS(hab, hdcMemory, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        ASSERT_NE(hpsWindow, 0u);
        ASSERT_NE(hpsMemory, 0u);
        LONG alFormats[2] = {1, 32};
        GpiQueryDeviceBitmapFormats(hpsMemory, 2, alFormats);
        BITMAPINFOHEADER bmp = {12, USHORT(kCx), USHORT(kCy), USHORT(alFormats[0]),
                                USHORT(alFormats[1])};
        hbmImage = GpiCreateBitmap(hpsMemory, &bmp, 0, nullptr, nullptr);
        ASSERT_NE(hbmImage, 0u);
        GpiSetBitmap(hpsMemory, hbmImage);
        // Let the window settle (first show, size) before its pels are read.
        ptest::PumpUntil([] { return false; }, 50);
        DrainQueue();

        // The default table's colours and the erased colour, as drawn by this
        // platform, so that the 2- and 16-colour images can be checked pel
        // for pel.
        GpiCreateLogColorTable(hpsMemory, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr);
        POINTL ptl = {0, 0};
        for (LONG lIndex = CLR_WHITE; lIndex <= CLR_PALEGRAY; ++lIndex) {
            GpiSetColor(hpsMemory, lIndex);
            GpiSetPel(hpsMemory, &ptl);
            rgbOfIndex[lIndex] = Pel(0, 0);
        }
        GpiErase(hpsMemory);
        rgbErased = Pel(0, 0);
    }

    static void TearDownTestSuite() {
        GpiSetBitmap(hpsMemory, 0);
        GpiDeleteBitmap(hbmImage);
        GpiDestroyPS(hpsMemory);
        DevCloseDC(hdcMemory);
        GpiDestroyPS(hpsWindow);
        WinDestroyWindow(hwndFrame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }

    void SetUp() override {
        DrainQueue();
        cImageComplete = 0;
        fCompleteParamsNonZero = false;
        tidRender = 0;
    }

    void TearDown() override {
        // Whatever the test left running is stopped and has ended before the
        // next test rewrites the job.
        if (tidRender != 0 && !ThreadGone(tidRender)) {
            RequestQuit();
            DosSemWait(&job.semBusy, 10000);
            EXPECT_TRUE(WaitFor([] { return ThreadGone(tidRender); })) << "render thread still runs";
        }
        DrainQueue();
    }

    // Fills the whole client area with the marker colour.
    static void FillWindow() {
        Held([] {
            GpiCreateLogColorTable(hpsWindow, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
            GpiSetColor(hpsWindow, LONG(kMarker));
            POINTL aptl[2] = {{0, 0}, {kWindowCx, kWindowCy}};
            GpiBitBlt(hpsWindow, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_OR);
            return 0;
        });
    }

    // Completes the job as the client window does at creation, with the
    // client size of a size notification (or 0 before the first one).
    static void InitJob(const Params& p, SHORT cxClient, SHORT cyClient, SHORT cyStatus) {
        SetParams(p);
        job.f16Colors = 1;
        job.f256Colors = 1;
        job.fRestart = 1;
        job.fQuit = 0;
        job.hpsWindow = hpsWindow;
        job.hpsMemory = hpsMemory;
        job.hwndClient = hwndClient;
        job.cxImage = kCx;
        job.cyImage = kCy;
        job.cxClient = cxClient;
        job.cyClient = cyClient;
        job.cyStatus = cyStatus;
    }

    // semBusy set, semStart cleared, then the thread, as at creation.
    static void Start() {
        DosSemSet(&job.semBusy);
        DosSemClear(&job.semStart);
        ASSERT_NE(BeginThread(StartRoutine, abStack, sizeof abStack, &job), -1);
        ASSERT_TRUE(WaitFor([] { return tidRender != 0; }));
    }

    // Waits for the nth WM_IMAGECOMPLETE and for the pass to end.
    static void WaitForCompletion(int n) {
        ASSERT_TRUE(ptest::PumpUntil([n] { return cImageComplete >= n; }, 20000))
            << "no WM_IMAGECOMPLETE";
        ASSERT_TRUE(WaitFor([] { return job.semBusy == 0; })) << "semBusy stays set";
        DrainQueue();
    }

    static void StopAndWaitForEnd() {
        RequestQuit();
        EXPECT_EQ(DosSemWait(&job.semBusy, 5000), 0) << "the wait for semBusy does not return";
        ASSERT_TRUE(WaitFor([] { return ThreadGone(tidRender); })) << "render thread still runs";
        EXPECT_EQ(job.semBusy.load(), 0u);
    }
};

// A pass to its end, in each colour mode and for each kind of client size:
// the image exact pel for pel, one WM_IMAGECOMPLETE, semStart set, semBusy
// clear, and the window changed only where the job's client shows image
// rows below the status line.
struct PassCase {
    SHORT sColors;
    SHORT cxClient, cyClient, cyStatus;
};

class CompletedPass : public RenderThreadTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(CompletedPass, ImageExactOneNoticeBandsOnlyInVisiblePart) {
    const PassCase c = GetParam();
    Params p = kDefaultView;
    p.sColors = c.sColors;
    InitJob(p, c.cxClient, c.cyClient, c.cyStatus);
    FillWindow();
    Start();
    WaitForCompletion(1);

    EXPECT_EQ(cImageComplete, 1);
    EXPECT_FALSE(fCompleteParamsNonZero);
    EXPECT_NE(job.semStart.load(), 0u);
    EXPECT_EQ(job.semBusy.load(), 0u);
    EXPECT_EQ(job.fRestart, 0);
    EXPECT_TRUE(ImageIs(p));

    const LONG cyVisible = c.cyClient - c.cyStatus;
    int cWrong = 0;
    for (LONG y = 0; y < kWindowCy; ++y)
        for (LONG x = 0; x < kWindowCx; ++x) {
            ULONG got = ptest::WindowPel(hwndClient, x, y);
            bool visible = x < c.cxClient && y < cyVisible;
            if (!visible) {
                if (got != kMarker && cWrong++ < 5)
                    ADD_FAILURE() << "window pel (" << x << ", " << y << ") outside the visible part changed";
            } else if (x < kCx && y < kCy) {
                if (got != Pel(x, y) && cWrong++ < 5)
                    ADD_FAILURE() << "window pel (" << x << ", " << y << ") differs from the image";
            }
        }
    EXPECT_EQ(cWrong, 0);
    StopAndWaitForEnd();
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndClients, CompletedPass,
    ::testing::Values(PassCase{2, 80, 50, 10},     // client cuts the bands both ways
                      PassCase{16, 80, 50, 10},
                      PassCase{256, 80, 50, 10},
                      PassCase{256, 160, 120, 16},  // client larger than the image
                      PassCase{16, 0, 0, 12},       // before the first size notification
                      PassCase{2, 80, 12, 12},      // client exactly the status strip
                      PassCase{256, 80, 5, 12}),    // client lower than the status strip
    [](const ::testing::TestParamInfo<PassCase>& info) {
        const PassCase& c = info.param;
        return "Colors" + std::to_string(c.sColors) + "_Client" + std::to_string(c.cxClient) + "x" +
               std::to_string(c.cyClient) + "_Status" + std::to_string(c.cyStatus);
    });

// A restart mid-pass: the abandoned passes post nothing, the next pass
// starts with the block of size 64 at (0, 0) on an erased image, and the
// last one ends exact for its parameters.
TEST_F(RenderThreadTest, RestartMidPassStartsOverOnErasedImage) {
    const ULONG rgbBlack = rgbOfIndex.at(CLR_BLACK);
    ASSERT_NE(rgbErased, rgbBlack);
    const ULONG rgbFirst = ExpectedPel(kFirstBlockAlone, 0, 0);
    ASSERT_NE(rgbFirst, rgbErased);
    ASSERT_NE(rgbFirst, rgbBlack);

    InitJob(kInsideBulb, 80, 50, 10);
    Start();
    // The first pass beyond size 64: the whole image black, never erased-looking again.
    ASSERT_TRUE(WaitFor([] {
        return Held([] { return Pel(kCx - 1, kCy - 1) == rgbOfIndex.at(CLR_BLACK); });
    })) << "the first pass does not get past size 64";

    // Watch the new pass with the thread stopped at each look: it must show
    // its first block, in the new parameters' colour, alone on an erased
    // image. The block lasts as long as the second point takes (~200 us);
    // should a look miss it, ask for the pass again.
    bool fSeen = false;
    for (int attempt = 0; attempt < 20 && !fSeen; ++attempt) {
        bool fStillFirstPass = Held([] { return job.semStart.load() == 0 && job.semBusy.load() != 0; });
        ASSERT_TRUE(fStillFirstPass) << "the pass ended before the restart";
        RequestPass(kFirstBlockAlone);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (!fSeen && std::chrono::steady_clock::now() < deadline) {
            bool fPast = false;
            DosEnterCritSec();
            if (Pel(0, 0) == rgbFirst) {
                if (Pel(kCx - 1, kCy - 1) == rgbErased) {
                    fSeen = true;
                    for (LONG y = 0; y < kCy; ++y)
                        for (LONG x = 0; x < kCx; ++x) {
                            ULONG want = x < 64 ? rgbFirst : rgbErased;
                            if (Pel(x, y) != want) {
                                ADD_FAILURE() << "pel (" << x << ", " << y << ") is 0x" << std::hex
                                              << Pel(x, y) << ", expected 0x" << want;
                                y = kCy;
                                break;
                            }
                        }
                } else {
                    fPast = true;
                }
            }
            DosExitCritSec();
            if (fPast) break;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    ASSERT_TRUE(fSeen) << "never saw the new pass's first block alone on an erased image";

    // Another restart, to parameters of a quick pass, ends exact.
    Params last = {-1.0, 0.5, -0.6, 0.7, 16, 150};
    RequestPass(last);
    WaitForCompletion(1);
    EXPECT_EQ(cImageComplete, 1) << "an abandoned pass posted WM_IMAGECOMPLETE";
    EXPECT_TRUE(ImageIs(last));
    EXPECT_NE(job.semStart.load(), 0u);
    StopAndWaitForEnd();
}

// A request while the thread waits after a completed pass starts a new pass
// at once, which ends exact for the new bounds, mode and limit.
TEST_F(RenderThreadTest, RestartWhileWaitingRunsNewPass) {
    Params p = kDefaultView;
    p.sColors = 2;
    InitJob(p, 80, 50, 10);
    Start();
    WaitForCompletion(1);
    ASSERT_TRUE(ImageIs(p));

    Params next = {-0.9, -0.4, 0.0, 0.4, 256, 333};
    RequestPass(next);
    WaitForCompletion(2);
    EXPECT_EQ(cImageComplete, 2);
    EXPECT_TRUE(ImageIs(next));
    EXPECT_NE(job.semStart.load(), 0u);
    EXPECT_EQ(job.semBusy.load(), 0u);
    StopAndWaitForEnd();
}

// The end while the thread waits: it wakes, draws nothing, ends, and leaves
// semBusy clear.
TEST_F(RenderThreadTest, ShutdownWhileIdleDrawsNothing) {
    InitJob(kDefaultView, 80, 50, 10);
    Start();
    WaitForCompletion(1);
    std::vector<ULONG> image = BitmapPels(), window = WindowPels();

    StopAndWaitForEnd();
    EXPECT_TRUE(BitmapPels() == image) << "the image changed after the end was requested";
    EXPECT_TRUE(WindowPels() == window) << "the window changed after the end was requested";
    DrainQueue();
    EXPECT_EQ(cImageComplete, 1);
}

// The end during a pass: the pass is abandoned after the pel or block being
// drawn, nothing more is copied, nothing is posted, semBusy ends clear.
TEST_F(RenderThreadTest, ShutdownMidPassStopsAfterCurrentBlock) {
    InitJob(kBulbEdge, 80, 50, 10);
    Start();
    // Past the first band of size 32 (whose copy reaches the window).
    ASSERT_TRUE(WaitFor([] { return Held([] { return Pel(kCx - 1, 32) != Pel(kCx - 1, 0) || Pel(0, 32) != Pel(0, 0); }); }))
        << "the pass does not get past its first bands";

    std::vector<ULONG> image, window;
    DosEnterCritSec();
    bool fMidPass = job.semBusy.load() != 0 && job.semStart.load() == 0;
    image = BitmapPels();
    window = WindowPels();
    RequestQuit();
    DosExitCritSec();
    ASSERT_TRUE(fMidPass);

    StopAndWaitForEnd();
    // At most the one pel or block the thread was about to draw differs.
    LONG xMin = kCx, yMin = kCy, xMax = -1, yMax = -1;
    std::vector<ULONG> after = BitmapPels();
    for (LONG y = 0; y < kCy; ++y)
        for (LONG x = 0; x < kCx; ++x)
            if (after[y * kCx + x] != image[y * kCx + x]) {
                xMin = std::min(xMin, x), xMax = std::max(xMax, x);
                yMin = std::min(yMin, y), yMax = std::max(yMax, y);
            }
    if (xMax >= 0) {
        EXPECT_LE(xMax - xMin, 31) << "pels changed over more than one block after the end";
        EXPECT_LE(yMax - yMin, 31) << "pels changed over more than one block after the end";
    }
    EXPECT_TRUE(WindowPels() == window) << "a band was copied after the end was requested";
    DrainQueue();
    EXPECT_EQ(cImageComplete, 0);
}

// While another thread holds the critical section the render thread draws
// nothing and copies nothing; once it is left, the pass goes on.
TEST_F(RenderThreadTest, NoProgressWhileCriticalSectionHeld) {
    InitJob(kBulbEdge, 80, 50, 10);
    Start();
    ASSERT_TRUE(WaitFor([] { return Held([] { return Pel(kCx - 1, kCy - 1) != rgbErased; }); }))
        << "the pass does not get past size 64";

    DosEnterCritSec();
    bool fBusy = job.semBusy.load() != 0;
    std::vector<ULONG> image = BitmapPels(), window = WindowPels();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool fImageSame = BitmapPels() == image, fWindowSame = WindowPels() == window;
    DosExitCritSec();

    EXPECT_TRUE(fBusy);
    EXPECT_TRUE(fImageSame) << "a pel was drawn while the critical section was held";
    EXPECT_TRUE(fWindowSame) << "a band was copied while the critical section was held";
    EXPECT_TRUE(WaitFor([&] { return Held([&] { return BitmapPels() != image; }); }))
        << "the pass does not go on after the critical section is left";
    StopAndWaitForEnd();
}

}  // namespace
