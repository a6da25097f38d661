// The render thread against the real platform layer: a real offscreen
// window with its presentation space, a memory presentation space with a
// bitmap, the control program's semaphores and critical section, and the
// thread started with BeginThread. The test thread plays the window thread:
// it owns the window, pumps its messages and drives the job's fields under
// the critical section.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "render/antialias.h"
#include "render/colors.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "render/mandel.h"
#include "render/render_thread.h"
#include "render/schedule.h"
#include "tests/support/render_window.h"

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
// Pel (0, 0) escapes after 8 steps (blue in 16 colours); the point of the
// block at (64, 0) and about 2,500 others lie inside the upper period-3
// bulb and take all 20000 steps: a pass of about 0.3 s.
constexpr Params kEscapingCorner = {-0.30, -0.03, 0.745, 0.945, 16, 20000};
// Wholly inside the main cardioid just within its edge, where no shortcut
// applies and the orbits converge too slowly to repeat an iterate within
// the limit (so periodicity does not end them): every pel takes all 65535
// steps (about 200 us), all black.
constexpr Params kInsideBulb = {0.374067, 0.374117, 0.193393, 0.193443, 256, 65535};
// Across the upper bulb's edge: slow pels among quickly escaping ones of
// many colours.
constexpr Params kBulbEdge = {-0.24, -0.04, 0.62, 0.80, 256, 20000};

RenderJob job;
RenderWindow rw;  // the window, both presentation spaces, the bitmap
std::map<LONG, ULONG> rgbOfIndex;  // the default colour table as this platform shows it
ULONG rgbErased;                   // a pel of the bitmap after GpiErase

int cImageComplete;
std::vector<ULONG> imageAtComplete;  // the bitmap as WM_IMAGECOMPLETE found it, when asked for
bool fTakeImageAtComplete;
bool fCompleteParamsNonZero;
bool fSentinel;
LONG tidRender = -1;  // the render thread's id while it runs
char abStack[8192];

MRESULT TestWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_IMAGECOMPLETE:
        ++cImageComplete;
        if (fTakeImageAtComplete) {
            std::vector<ULONG> v;
            DosEnterCritSec();
            for (LONG y = 0; y < kCy; ++y)
                for (LONG x = 0; x < kCx; ++x) v.push_back(ptest::BitmapPel(rw.hbmImage, x, y));
            DosExitCritSec();
            imageAtComplete = v;
        }
        if (mp1 != 0 || mp2 != 0) fCompleteParamsNonZero = true;
        return 0;
    case WM_SENTINEL:
        fSentinel = true;
        return 0;
    case WM_PAINT: {
        // Validate without drawing: the window shows only what the render
        // thread copies (and the marker the test fills in).
        DosEnterCritSec();
        HPS hps = WinBeginPaint(hwnd, rw.hpsWindow, nullptr);
        WinEndPaint(hps);
        DosExitCritSec();
        return 0;
    }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Starts RenderThread, first marking the thread so that the test can tell
// when it has ended: the mark's destructor runs as the host ends the thread,
// after everything RenderThread does.
std::atomic<bool> fRenderThreadEnded{false};
struct EndMark {
    bool fArmed = false;
    ~EndMark() {
        if (fArmed) fRenderThreadEnded = true;
    }
};
thread_local EndMark tlEndMark;

void StartRoutine(void* arg) {
    tlEndMark.fArmed = true;
    RenderThread(arg);
}

// Polls a condition that no message announces (semaphores, pels, the thread's end).
template <class Cond>
bool WaitFor(Cond cond, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return cond();
        // Long enough for a thread stopped by a look under the critical
        // section to wake and get on between two looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    WinPostMsg(rw.hwndClient, WM_SENTINEL, MPVOID, MPVOID);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSentinel; }, 10000));
}

void SetParams(const Params& p) {
    job.bounds.xLeft = p.xLeft;
    job.bounds.xRight = p.xRight;
    job.bounds.yBottom = p.yBottom;
    job.bounds.yTop = p.yTop;
    job.colors.sColors = p.sColors;
    job.ulIterations = p.usIterations;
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

ULONG Pel(LONG x, LONG y) { return ptest::BitmapPel(rw.hbmImage, x, y); }

// The pass started by Start or RequestPass has been prepared (its fRestart
// cleared) and has drawn the block that covers pel (x, y) with something
// other than the erased colour. Called with the critical section held.
bool PassReached(LONG x, LONG y) { return job.fRestart == 0 && Pel(x, y) != rgbErased; }

std::vector<ULONG> BitmapPels(HBITMAP hbm = 0, LONG cx = kCx, LONG cy = kCy) {
    if (hbm == 0) hbm = rw.hbmImage;
    std::vector<ULONG> v;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) v.push_back(ptest::BitmapPel(hbm, x, y));
    return v;
}

std::vector<ULONG> WindowPels() {
    std::vector<ULONG> v;
    for (LONG y = 0; y < kWindowCy; ++y)
        for (LONG x = 0; x < kWindowCx; ++x) v.push_back(ptest::WindowPel(rw.hwndClient, x, y));
    return v;
}

// The colour the pass must leave at pel (x, y): the iteration at the pel's
// point (difference, quotient, product, sum), its colour value, and that
// value as the platform shows it.
ULONG ExpectedPel(const Params& p, int x, int y, int cx = kCx, int cy = kCy) {
    double re = ((p.xRight - p.xLeft) / cx) * x + p.xLeft;
    double im = ((p.yTop - p.yBottom) / cy) * y + p.yBottom;
    USHORT n = MandelIterate(re, im, p.usIterations);
    LONG c = ColorOfCount(n, p.usIterations, p.sColors);
    return p.sColors == 256 ? ULONG(c) : rgbOfIndex.at(c);
}

// The bitmap hbm of cx x cy pels holds p's completed image.
::testing::AssertionResult ImageIs(const Params& p, HBITMAP hbm = 0, int cx = kCx, int cy = kCy) {
    if (hbm == 0) hbm = rw.hbmImage;
    int cWrong = 0;
    std::string first;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            ULONG want = ExpectedPel(p, x, y, cx, cy), got = ptest::BitmapPel(hbm, x, y);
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

// The colour of every pel's own point for p (rows from the bottom).
std::vector<ULONG> ExpectedPels(const Params& p, int cx, int cy) {
    std::vector<ULONG> v;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) v.push_back(ExpectedPel(p, x, y, cx, cy));
    return v;
}

// Where in the single-threaded drawing order a picture stands: the picture
// equals the erased image overdrawn, in the schedule's order, by the first
// k grid points' blocks in their colours (model: each pel's own colour),
// for k from kFirst to kLast; found is false when no k gives it. The blocks
// are applied one after another and the differing pels counted as they go.
struct PassPoint {
    bool found;
    std::int64_t kFirst, kLast;
    int sLast;  // the block size of point kLast (64 when nothing is drawn)
};
PassPoint PointOfPass(const std::vector<ULONG>& shot, const std::vector<ULONG>& model, int cx, int cy,
                      ULONG erased) {
    std::vector<ULONG> now(shot.size(), erased);
    long differ = 0;
    for (std::size_t i = 0; i < shot.size(); ++i) differ += shot[i] != erased;
    PassPoint at = {differ == 0, 0, 0, 64};
    std::int64_t k = 0;
    ForEachScheduledPoint(
        cx, cy,
        [&](int s, int column, int row, const Block& b) {
            ULONG c = model[std::size_t(row) * cx + column];
            for (int y = b.y0; y < b.y1; ++y)
                for (int x = b.x0; x < b.x1; ++x) {
                    std::size_t i = std::size_t(y) * cx + x;
                    differ += (c != shot[i]) - (now[i] != shot[i]);
                    now[i] = c;
                }
            ++k;
            if (differ == 0) {
                if (!at.found) at = {true, k, k, s};
                at.kLast = k;
                at.sLast = s;
            }
        },
        [](int, int) {});
    return at;
}

class RenderThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(OpenRenderWindow(&rw, {.pszClass = "RenderThreadTest",
                                           .pfnWndProc = TestWndProc,
                                           .cxClient = kWindowCx,
                                           .cyClient = kWindowCy,
                                           .cxImage = kCx,
                                           .cyImage = kCy}));
        // Let the host settle the window's first show and size, so that the
        // marker the tests fill in is not lost to a later resize.
        ptest::PumpUntil([] { return false; }, 50);
        DrainQueue();

        // The default table's colours and the erased colour, as drawn by this
        // platform, so that the 2- and 16-colour images can be checked pel
        // for pel.
        rgbOfIndex = DrawnIndexColours(rw);
        GpiErase(rw.hpsMemory);
        rgbErased = Pel(0, 0);
    }

    static void TearDownTestSuite() { CloseRenderWindow(&rw); }

    void SetUp() override {
        // No thread runs between tests: the image starts erased, not with
        // what the last test left in it.
        GpiErase(rw.hpsMemory);
        DrainQueue();
        cImageComplete = 0;
        fTakeImageAtComplete = false;
        job.view.antialias = 1;
        fCompleteParamsNonZero = false;
        tidRender = -1;
        fRenderThreadEnded = false;
    }

    void TearDown() override {
        // Whatever the test left running is stopped and has ended before the
        // next test rewrites the job.
        if (tidRender != -1) RequestEndAndWait(&job, tidRender);
        tidRender = -1;
        DrainQueue();
        unsetenv("KORVIDAX_THREADS");
    }

    // Fills the whole client area with the marker colour.
    static void FillWindow() {
        Held([] {
            GpiCreateLogColorTable(rw.hpsWindow, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
            GpiSetColor(rw.hpsWindow, LONG(kMarker));
            POINTL aptl[2] = {{0, 0}, {kWindowCx, kWindowCy}};
            GpiBitBlt(rw.hpsWindow, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_OR);
            return 0;
        });
    }

    // Completes the job as the client window does at creation, with the
    // client size of a size notification (or 0 before the first one).
    static void InitJob(const Params& p, SHORT cxClient, SHORT cyClient, SHORT cyStatus) {
        SetParams(p);
        BindJob(&job, rw, kCx, kCy, cyStatus);
        job.fRestart = 1;
        job.fQuit = 0;
        job.cxClient = cxClient;
        job.cyClient = cyClient;
    }

    // semBusy set, semStart cleared, then the thread, as at creation.
    static void Start() {
        DosSemSet(&job.semBusy);
        DosSemClear(&job.semStart);
        tidRender = BeginThread(StartRoutine, abStack, sizeof abStack, &job);
        ASSERT_NE(tidRender, -1);
    }

    // A deep pass (every point takes all 65535 steps: seconds of work on every
    // core) of cx x cy pels started, and under way on every worker: the render
    // thread has drawn its first band, whose counts the workers had to compute,
    // and they take the chunks after it as fast as they can.
    static void StartDeepPass(SHORT cx, SHORT cy) {
        InitJob(kInsideBulb, 80, 50, 10);
        job.cxImage = cx;
        job.cyImage = cy;
        const std::uint32_t cBandsBefore = cBandsRendered.load();
        Start();
        ASSERT_TRUE(WaitFor([&] { return cBandsRendered.load() != cBandsBefore; })) << "no band drawn";
        ASSERT_EQ(Held([] { return job.semStart.load(); }), 0u) << "the deep pass ended already";
    }

    // Waits for the nth WM_IMAGECOMPLETE and for the pass to end.
    static void WaitForCompletion(int n) {
        ASSERT_TRUE(ptest::PumpUntil([n] { return cImageComplete >= n; }, 20000))
            << "no WM_IMAGECOMPLETE";
        ASSERT_TRUE(WaitFor([] { return job.semBusy == 0; })) << "semBusy stays set";
        DrainQueue();
    }

    // The end as the window asks for it: when the request returns, the
    // thread has ended and left semBusy clear.
    static void StopAndWaitForEnd() {
        RequestEndAndWait(&job, tidRender);
        tidRender = -1;
        EXPECT_TRUE(fRenderThreadEnded) << "the end request returned while the render thread ran";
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
            ULONG got = ptest::WindowPel(rw.hwndClient, x, y);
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
// starts on an erased image and draws in the single-threaded order (size
// 64 first, block (0, 0) first), and the last one ends exact for its
// parameters. The render thread computes alone here, so that the first
// pass is still running when the restart comes.
TEST_F(RenderThreadTest, RestartMidPassStartsOverOnErasedImage) {
    setenv("KORVIDAX_THREADS", "1", 1);
    const std::vector<ULONG> model = ExpectedPels(kEscapingCorner, kCx, kCy);
    InitJob(kInsideBulb, 80, 50, 10);
    Start();
    // The first pass past size 64: pel (0, 0) keeps its colour at every size
    // and no pel looks erased again.
    ASSERT_TRUE(WaitFor([] { return Held([] { return PassReached(kCx - 1, kCy - 1); }); }))
        << "the first pass does not get past size 64";

    bool fMidPass = Held([] { return job.semStart.load() == 0 && job.semBusy.load() != 0; });
    ASSERT_TRUE(fMidPass) << "the pass ended before the restart";
    RequestPass(kEscapingCorner);
    // Every look once the new pass is prepared shows it at some point of
    // its drawing order; some look shows it begun and not ended.
    bool fSeenBegun = false;
    unsigned uSeed = 1;
    for (int look = 0; look < 2000 && !fSeenBegun; ++look) {
        uSeed = uSeed * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds(20 + (uSeed >> 16) % 300));
        DosEnterCritSec();
        bool fPrepared = job.fRestart == 0;
        std::vector<ULONG> shot = BitmapPels();
        DosExitCritSec();
        if (!fPrepared) continue;
        PassPoint at = PointOfPass(shot, model, kCx, kCy, rgbErased);
        ASSERT_TRUE(at.found) << "a look shows no point of the new pass's drawing order";
        fSeenBegun = at.kLast >= 1 && at.kFirst < PointsPerPass(kCx, kCy);
    }
    ASSERT_TRUE(fSeenBegun) << "never saw the new pass begun and not ended";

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

// The bounding box of the pels that differ between two pictures of w pels
// per row; empty (x1 < x0) when none differ.
struct Box {
    LONG x0, y0, x1, y1;
};
Box Changed(const std::vector<ULONG>& before, const std::vector<ULONG>& after, LONG w) {
    Box b = {w, LONG(before.size()) / w, -1, -1};
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            LONG x = LONG(i) % w, y = LONG(i) / w;
            b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
        }
    return b;
}

// The end during a pass: the pass is abandoned after what the thread was
// about to do when the request came (one pel or block, or the copy of the
// band just finished and the first block of the next row), nothing is
// posted, and semBusy ends clear.
TEST_F(RenderThreadTest, ShutdownMidPassStopsAfterCurrentBlock) {
    // The render thread computes alone, at the highest limit: a pass long
    // enough to be caught in the middle (the engine's workers end it in
    // milliseconds; ShutdownOnADeepViewWithinASecond ends them mid-pass).
    setenv("KORVIDAX_THREADS", "1", 1);
    Params slow = kBulbEdge;
    slow.usIterations = 65535;
    InitJob(slow, 80, 50, 10);
    Start();
    // Past size 64 and into the rows of size 32 or less, whose copies reach the window.
    ASSERT_TRUE(WaitFor([] {
        return Held([] {
            return PassReached(kCx - 1, kCy - 1) &&
                   (Pel(kCx - 1, 32) != Pel(kCx - 1, 0) || Pel(0, 32) != Pel(0, 0));
        });
    })) << "the pass does not get past size 64";

    std::vector<ULONG> image, window;
    DosEnterCritSec();
    bool fMidPass = job.semBusy.load() != 0 && job.semStart.load() == 0;
    image = BitmapPels();
    window = WindowPels();
    RequestQuit();
    DosExitCritSec();
    ASSERT_TRUE(fMidPass);

    StopAndWaitForEnd();
    Box drawn = Changed(image, BitmapPels(), kCx);
    EXPECT_LE(drawn.x1 - drawn.x0, 31) << "pels changed over more than one block after the end";
    EXPECT_LE(drawn.y1 - drawn.y0, 31) << "pels changed over more than one block after the end";
    Box copied = Changed(window, WindowPels(), kWindowCx);
    EXPECT_LE(copied.y1 - copied.y0, 31) << "more than one band was copied after the end";
    DrainQueue();
    EXPECT_EQ(cImageComplete, 0);
}

// The probe of the pass's preparation (render_thread.h) for the test below:
// once armed, it tells the test thread that the render thread has looked at
// fQuit and not yet cleared fRestart, and keeps it there until the end
// request has been written (when the request is made without the critical
// section) or is waiting for the section (when it is made in a hold).
std::atomic<bool> fProbeArmed{false};
RAMSEM semProbeReached{0};

void HoldBetweenQuitLookAndRestartClear() {
    if (!fProbeArmed.exchange(false)) return;
    DosSemClear(&semProbeReached);
    while (!(job.fQuit != 0 && job.fRestart != 0) && ptest::CritSecWaiters() == 0) std::this_thread::yield();
}

// The end requested as the program requests it (RequestEndAndWait, not
// held) just after the render thread has looked at fQuit for a new pass and
// before it clears fRestart: the request is not absorbed. The pass stops at
// its first block, it posts nothing, and the wait returns then, not after
// the whole pass.
TEST_F(RenderThreadTest, EndRequestedAsAPassIsPreparedIsNotAbsorbed) {
    Params quick = kDefaultView;
    quick.usIterations = 20;
    InitJob(quick, 80, 50, 10);
    Start();
    WaitForCompletion(1);

    pfnProbeBeforeRestartCleared = HoldBetweenQuitLookAndRestartClear;
    DosSemSet(&semProbeReached);
    fProbeArmed = true;
    RequestPass(kDefaultView);
    ASSERT_EQ(DosSemWait(&semProbeReached, SEM_INDEFINITE_WAIT), 0);
    StopAndWaitForEnd();
    pfnProbeBeforeRestartCleared = nullptr;

    EXPECT_EQ(Pel(kCx - 1, kCy - 1), rgbErased) << "the pass ran on after the end was requested";
    DrainQueue();
    EXPECT_EQ(cImageComplete, 1) << "the pass after the end request was completed";
}

// While another thread holds the critical section the render thread draws
// nothing and copies nothing; once it is left, the pass goes on.
TEST_F(RenderThreadTest, NoProgressWhileCriticalSectionHeld) {
    // A pass long enough to be held in the middle (see above).
    setenv("KORVIDAX_THREADS", "1", 1);
    Params slow = kBulbEdge;
    slow.usIterations = 65535;
    InitJob(slow, 80, 50, 10);
    Start();
    ASSERT_TRUE(WaitFor([] { return Held([] { return PassReached(kCx - 1, kCy - 1); }); }))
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

// ------------------------------------------------------------ the engine

// A bitmap of another size selected into the memory space for one test,
// with the job's image size to match; the fixture's bitmap comes back at
// the end.
struct OtherBitmap {
    HBITMAP hbm = 0;
    OtherBitmap(SHORT cx, SHORT cy) {
        LONG alFormats[2] = {1, 32};
        GpiQueryDeviceBitmapFormats(rw.hpsWindow, 2, alFormats);
        BITMAPINFOHEADER bmp = {12, USHORT(cx), USHORT(cy), USHORT(alFormats[0]), USHORT(alFormats[1])};
        hbm = GpiCreateBitmap(rw.hpsMemory, &bmp, 0, nullptr, nullptr);
        GpiSetBitmap(rw.hpsMemory, hbm);
        GpiErase(rw.hpsMemory);
        job.cxImage = cx;
        job.cyImage = cy;
    }
    ~OtherBitmap() {
        GpiSetBitmap(rw.hpsMemory, rw.hbmImage);
        GpiDeleteBitmap(hbm);
    }
};

class EngineThreads : public RenderThreadTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        RenderThreadTest::SetUp();
        setenv("KORVIDAX_THREADS", GetParam(), 1);
    }
};

// With any number of computing threads, every completed pass is the
// single-threaded one pel for pel, in all three colour modes (the image's
// edge blocks clipped at every size), with one notice per pass.
TEST_P(EngineThreads, CompletedPassesAreTheSingleThreadedOnes) {
    InitJob(kBulbEdge, 80, 50, 10);
    Start();
    int n = 0;
    for (SHORT sColors : {256, 16, 2}) {
        for (const Params& v : {kBulbEdge, kDefaultView, kEscapingCorner}) {
            Params p = v;
            p.sColors = sColors;
            RequestPass(p);
            WaitForCompletion(++n);
            EXPECT_EQ(cImageComplete, n);
            EXPECT_TRUE(ImageIs(p)) << "colours " << sColors << ", limit " << p.usIterations;
        }
    }
    StopAndWaitForEnd();
}

// Every look the window thread takes during passes shows the picture the
// single-threaded program shows at some point of its drawing order: after
// some block of some size, with nothing of a later one. The looks stop the
// render thread wherever it stands; over a few passes they catch it in
// several block sizes.
TEST_P(EngineThreads, EveryLookMidPassIsASingleThreadedStage) {
    const std::vector<ULONG> model = ExpectedPels(kBulbEdge, kCx, kCy);
    InitJob(kDefaultView, 80, 50, 10);
    Start();
    WaitForCompletion(1);
    std::set<int> sizes;
    unsigned uSeed = 7;
    for (int pass = 0; pass < 200 && sizes.size() < 5; ++pass) {
        RequestPass(kBulbEdge);
        for (;;) {
            uSeed = uSeed * 1103515245u + 12345u;
            std::this_thread::sleep_for(std::chrono::microseconds((uSeed >> 16) % 200));
            DosEnterCritSec();
            bool fPrepared = job.fRestart == 0;
            bool fDone = job.semStart.load() != 0;
            std::vector<ULONG> shot = BitmapPels();
            DosExitCritSec();
            if (!fPrepared) continue;
            PassPoint at = PointOfPass(shot, model, kCx, kCy, rgbErased);
            ASSERT_TRUE(at.found) << "a look shows a picture the single-threaded pass never shows";
            if (fDone) break;
            if (at.kLast > 0) sizes.insert(at.sLast);
        }
    }
    EXPECT_GE(sizes.size(), 5u) << "the looks caught the passes in too few block sizes";
    StopAndWaitForEnd();
}

INSTANTIATE_TEST_SUITE_P(Threads, EngineThreads, ::testing::Values("1", "2", "3", "15"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("Threads") + info.param;
                         });

// A restart while every worker computes a deep pass: the pass is abandoned,
// the next one is prepared (the engine first waits for its workers to leave
// the last pass) and is exact, with one notice. How soon the workers leave
// is a matter of speed, measured by bench/render_thread.
TEST_F(RenderThreadTest, RestartWithAllWorkersBusy) {
    OtherBitmap big(600, 400);
    StartDeepPass(600, 400);

    Params quick = kDefaultView;
    quick.usIterations = 60;
    RequestPass(quick);
    WaitForCompletion(1);
    EXPECT_EQ(cImageComplete, 1);
    EXPECT_TRUE(ImageIs(quick, big.hbm, 600, 400));
    StopAndWaitForEnd();
}

// The end requested in the middle of a deep pass on every core: the request
// returns once the render thread has ended, which it does only after its
// engine has joined every worker; nothing is posted and no pass completes.
TEST_F(RenderThreadTest, ShutdownOnADeepViewEndsTheThreadAndItsWorkers) {
    OtherBitmap big(1000, 700);
    StartDeepPass(1000, 700);

    StopAndWaitForEnd();
    EXPECT_EQ(job.semStart.load(), 0u) << "the deep pass was completed";
    DrainQueue();
    EXPECT_EQ(cImageComplete, 0);
}

// A job with no window (a picture rendered from the command line) draws
// the pels the window's job draws for the same view and size, pel for pel:
// from the 1-pel size alone, its counts held in a ring of rows smaller than
// the picture (which has more pels than the ring's 4 Mi), in the colour
// modes and with smooth palettes, of the Mandelbrot set and a Julia set.
TEST_F(RenderThreadTest, JobWithNoWindowDrawsTheWindowsPels) {
    constexpr SHORT cx = 4096, cy = 1100;
    struct Case {
        Params p;
        const char* pszColouring;  // a palette's text, or "" for the colour mode
        bool fJulia;
        std::uint8_t antialias = 1;  // refined from the counts of the whole picture
    };
    const Case cases[] = {
        {{-2.25, 1.75, -1.5, 1.5, 256, 120}, "", false},
        {{-0.24, -0.04, 0.62, 0.80, 16, 400}, "", false},
        {{-0.7453, -0.7433, 0.1127, 0.1142, 256, 600}, "palette=ocean density=20 smooth=on", false},
        {{-2.0, 2.0, -1.5, 1.5, 256, 300}, "palette=fire density=8 smooth=on", true},
        {{-0.7453, -0.7433, 0.1127, 0.1142, 256, 300}, "", false, 2},
        {{-0.7453, -0.7433, 0.1127, 0.1142, 256, 300}, "palette=classic density=16 smooth=on distance=on", false, 2},
    };
    const View viewBefore = job.view;
    OtherBitmap bm(cx, cy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszColouring);
        // The window's pass, then the same with no window on the erased bitmap.
        std::vector<ULONG> drawn[2];
        for (int k = 0; k < 2; ++k) {
            InitJob(c.p, 80, 50, 10);
            job.cxImage = cx;
            job.cyImage = cy;
            job.view.colouring = c.pszColouring;
            job.view.fractal = c.fJulia ? Fractal::kJulia : Fractal::kMandelbrot;
            job.view.juliaRe = -0.8;
            job.view.juliaIm = 0.156;
            job.view.antialias = c.antialias;
            const bool fNoWindow = k == 1;
            if (fNoWindow) {
                job.hwndClient = NULLHANDLE;
                job.hpsWindow = NULLHANDLE;
                job.cxClient = job.cyClient = job.cyStatus = 0;
                GpiErase(rw.hpsMemory);
            }
            cImageComplete = 0;
            Start();
            if (fNoWindow) {
                // Nobody to post the completion to: the pass's end is semBusy cleared.
                DosSemWait(&job.semBusy, SEM_INDEFINITE_WAIT);
                EXPECT_NE(job.semStart.load(), 0u) << "the pass was not completed";
            } else {
                WaitForCompletion(1);
            }
            StopAndWaitForEnd();
            drawn[k] = Held([&] { return BitmapPels(bm.hbm, cx, cy); });  // one hold, not one a pel
        }
        ASSERT_EQ(drawn[0].size(), std::size_t(cx) * cy);
        std::size_t wrong = 0, colours = 0;
        for (std::size_t i = 0; i < drawn[0].size(); ++i) {
            wrong += drawn[0][i] != drawn[1][i];
            colours += i > 0 && drawn[0][i] != drawn[0][i - 1];
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(colours, std::size_t(cx)) << "a picture of too few colours to tell";
    }
    job.view = viewBefore;
}

// Images as wide or as tall as the platform's bitmaps go: the pass's
// counters do not wrap, the pass completes exact with its notice.
TEST_F(RenderThreadTest, ImagesOf32767PelsASideComplete) {
    struct Size {
        SHORT cx, cy;
    };
    for (Size sz : {Size{32767, 2}, Size{2, 32767}}) {
        OtherBitmap bm(sz.cx, sz.cy);
        Params p = kDefaultView;
        p.usIterations = 40;
        InitJob(p, 0, 0, 10);
        job.cxImage = sz.cx;
        job.cyImage = sz.cy;
        cImageComplete = 0;
        Start();
        WaitForCompletion(1);
        EXPECT_EQ(cImageComplete, 1) << sz.cx << "x" << sz.cy;
        EXPECT_TRUE(ImageIs(p, bm.hbm, sz.cx, sz.cy)) << sz.cx << "x" << sz.cy;
        StopAndWaitForEnd();
    }
}

// The picture of p antialiased with n x n sub-points: each pel whose count
// differs from a neighbour's the average of its sub-points' colours (each
// iterated here with MandelIterate), every other pel its own colour; and
// the number of pels the blend changes.
std::vector<ULONG> AntialiasedPels(const Params& p, int n, int* pcChanged) {
    const auto count = [&](double re, double im) { return MandelIterate(re, im, p.usIterations); };
    std::vector<std::uint32_t> counts;
    for (int y = 0; y < kCy; ++y)
        for (int x = 0; x < kCx; ++x)
            counts.push_back(count(((p.xRight - p.xLeft) / kCx) * x + p.xLeft, ((p.yTop - p.yBottom) / kCy) * y + p.yBottom));
    std::vector<ULONG> model = ExpectedPels(p, kCx, kCy);
    *pcChanged = 0;
    for (int y = 0; y < kCy; ++y)
        for (int x = 0; x < kCx; ++x) {
            const std::uint32_t* row = &counts[std::size_t(y) * kCx];
            if (!PelCanAlias(y > 0 ? row - kCx : nullptr, row, y + 1 < kCy ? row + kCx : nullptr, kCx, x)) continue;
            std::vector<std::uint32_t> sub;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const SubOffset o = SubPelOffset(x, y, i, j, n);
                    sub.push_back(std::uint32_t(ColorOfCount(count(((p.xRight - p.xLeft) / kCx) * (x + o.dx) + p.xLeft,
                                                                   ((p.yTop - p.yBottom) / kCy) * (y + o.dy) + p.yBottom),
                                                             p.usIterations, 256)));
                }
            const ULONG blended = BlendColours(sub.data(), int(sub.size()));
            *pcChanged += blended != model[std::size_t(y) * kCx + x];
            model[std::size_t(y) * kCx + x] = blended;
        }
    return model;
}

// Antialiasing through the real thread, in every colour mode: in 256
// colours the pels whose count differs from a neighbour's are the average
// of their sub-points' colours (each iterated here with MandelIterate) and
// every other pel is its own colour; the 2- and 16-colour modes stay pel for
// pel as without it. The notice comes after the refinement (the image it
// finds is the final one), once, and the window shows the refined image.
TEST_F(RenderThreadTest, AntialiasedPassesBlendWherePelsAliasAndNoticeAfterwards) {
    for (SHORT sColors : {256, 16, 2}) {
        SCOPED_TRACE(sColors);
        Params p = kDefaultView;
        p.sColors = sColors;
        const int n = sColors == 256 ? 3 : 4;
        InitJob(p, 160, 120, 16);
        job.view.antialias = std::uint8_t(n);
        fTakeImageAtComplete = true;
        cImageComplete = 0;
        Start();
        WaitForCompletion(1);
        EXPECT_EQ(cImageComplete, 1);

        int cBlended = 0;
        const std::vector<ULONG> model = sColors == 256 ? AntialiasedPels(p, n, &cBlended) : ExpectedPels(p, kCx, kCy);
        if (sColors == 256) {
            EXPECT_GT(cBlended, 100);
        }
        EXPECT_EQ(imageAtComplete, model) << "the image when the notice came";
        EXPECT_EQ(BitmapPels(), model);
        int cWrong = 0;
        for (LONG y = 0; y < kCy; ++y)
            for (LONG x = 0; x < kCx; ++x) cWrong += ptest::WindowPel(rw.hwndClient, x, y) != Pel(x, y);
        EXPECT_EQ(cWrong, 0) << "window pels that are not the image's";
        StopAndWaitForEnd();
    }
}

// The refinement's probe (render_thread.h) for the test below: once armed,
// it tells the test thread that the refinement has drawn its first row and
// keeps the render thread there until a restart has been requested.
std::atomic<bool> fRefinementProbeArmed{false};
RAMSEM semRefinementReached{0};

void HoldInRefinementUntilRestart() {
    if (!fRefinementProbeArmed.exchange(false)) return;
    DosSemClear(&semRefinementReached);
    while (job.fRestart == 0) std::this_thread::yield();
}

// A restart that comes while the refinement draws (the single pels all
// drawn, the refined ones not) abandons the pass as any other: it posts
// nothing, and the next pass starts on an erased image and completes exact.
TEST_F(RenderThreadTest, RestartDuringTheRefinementAbandonsThePass) {
    constexpr int n = 4;
    int cChanged = 0;
    const std::vector<ULONG> refined = AntialiasedPels(kBulbEdge, n, &cChanged);
    ASSERT_GT(cChanged, 100);
    Params quick = kDefaultView;
    quick.usIterations = 60;

    InitJob(kBulbEdge, 80, 50, 10);
    job.view.antialias = n;
    pfnProbeInRefinement = HoldInRefinementUntilRestart;
    DosSemSet(&semRefinementReached);
    fRefinementProbeArmed = true;
    Start();
    ASSERT_EQ(DosSemWait(&semRefinementReached, SEM_INDEFINITE_WAIT), 0);
    // In one hold: the refinement is under way, and a new pass of another
    // view, without antialiasing, is requested.
    DosEnterCritSec();
    const bool fDone = job.semStart.load() != 0;
    const bool fRefinedAll = BitmapPels() == refined;
    job.view.antialias = 1;
    SetParams(quick);
    job.fRestart = 1;
    DosSemClear(&job.semStart);
    DosExitCritSec();
    EXPECT_FALSE(fDone) << "the pass completed before the refinement";
    EXPECT_FALSE(fRefinedAll) << "the refinement was drawn whole before its first row's probe";
    WaitForCompletion(1);
    pfnProbeInRefinement = nullptr;
    EXPECT_EQ(cImageComplete, 1) << "the abandoned pass posted its completion";
    EXPECT_TRUE(ImageIs(quick));
    StopAndWaitForEnd();
}
