// Soak of the render protocol: the real render thread and a window thread
// (this test's main thread, owning a real window and pumping its messages)
// with 10,000 restart requests at random moments while passes run -- zooms,
// dialog OKs with new views, colour modes and limits -- mixed with real size
// changes of the client. Then the last pass runs to its end: it must end
// (no deadlock), post exactly one completion, leave the image exact for the
// last parameters, and the run must not grow the process's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "render/colors.h"
#include "render/geometry.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "render/mandel.h"
#include "render/render_thread.h"
#include "tests/support/render_window.h"

namespace {

// Small enough that many passes complete during the run, and not a multiple
// of the larger block sizes.
constexpr SHORT kCx = 150, kCy = 100;
constexpr SHORT kCyStatus = 12;
constexpr int kRequests = 10'000;
constexpr int kWarmUp = 1'000;
constexpr ULONG WM_SENTINEL = WM_USER + 2;

RenderJob job;
RenderWindow rw;  // the window, both presentation spaces, the bitmap
std::map<LONG, ULONG> rgbOfIndex;
char abStack[8192];

int cComplete;
bool fSentinel;

MRESULT SoakWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_IMAGECOMPLETE:
        ++cComplete;
        return 0;
    case WM_SENTINEL:
        fSentinel = true;
        return 0;
    case WM_SIZE:
        // As the client window does: the new size, inside the critical section.
        DosEnterCritSec();
        job.cxClient = SHORT(SHORT1FROMMP(mp2));
        job.cyClient = SHORT(SHORT2FROMMP(mp2));
        DosExitCritSec();
        return 0;
    case WM_PAINT: {
        DosEnterCritSec();
        HPS hps = WinBeginPaint(hwnd, rw.hpsWindow, nullptr);
        POINTL aptl[3] = {{0, 0}, {job.cxClient, job.cyClient - job.cyStatus}, {0, 0}};
        GpiBitBlt(hps, rw.hpsMemory, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);
        WinEndPaint(hps);
        DosExitCritSec();
        return 0;
    }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void DrainQueue() {
    fSentinel = false;
    WinPostMsg(rw.hwndClient, WM_SENTINEL, MPVOID, MPVOID);
    ASSERT_TRUE(ptest::PumpUntil([] { return fSentinel; }, 20000)) << "window thread starved";
}

long RssPages() {
    long size = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident;
}

struct SoakView {
    double xLeft, xRight, yBottom, yTop;
};
// Views a user reaches: the default one, zooms into the edge, and the
// awkward ones typed into the Coordinates dialog.
const SoakView kViews[] = {
    {-2.25, 1.75, -1.5, 1.5},     {-0.80, -0.70, 0.05, 0.15},  {-0.75, -0.74, 0.10, 0.11},
    {0.25, 0.45, -0.1, 0.1},      {1.75, -2.25, 1.5, -1.5},    {-1.0, -1.0, 0.3, 0.3},
    {-INFINITY, INFINITY, -1.5, 1.5}, {NAN, 1.0, -1.0, 1.0},   {-1e308, 1e308, -1e308, 1e308},
};
const SHORT kModes[] = {2, 16, 256};

// The last parameters: an interesting view in 256 colours.
constexpr SoakView kFinalView = {-0.80, -0.70, 0.05, 0.15};
constexpr SHORT kFinalColors = 256;
constexpr USHORT kFinalLimit = 300;

ULONG ExpectedPel(int x, int y) {
    double re = PelToRe(kFinalView.xLeft, kFinalView.xRight, kCx, x);
    double im = PelToIm(kFinalView.yBottom, kFinalView.yTop, kCy, y);
    LONG c = ColorOfCount(MandelIterate(re, im, kFinalLimit), kFinalLimit, kFinalColors);
    return kFinalColors == 256 ? ULONG(c) : rgbOfIndex.at(c);
}

// Aborts the run if it does not end in time: a deadlock would otherwise
// hang until the test runner's time-out, without saying where.
struct Watchdog {
    std::atomic<bool> done{false};
    std::thread t;
    explicit Watchdog(int seconds) {
        t = std::thread([this, seconds] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!done && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done) {
                std::fprintf(stderr, "soak: no progress for %d s: deadlock\n", seconds);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        done = true;
        t.join();
    }
};

TEST(RenderSoak, TenThousandRestartsThenOneExactCompletedPass) {
    ASSERT_TRUE(OpenRenderWindow(&rw, {.pszClass = "RenderSoak",
                                       .pfnWndProc = SoakWndProc,
                                       .flClassStyle = CS_SIZEREDRAW,
                                       .cxImage = kCx,
                                       .cyImage = kCy}));
    rgbOfIndex = DrawnIndexColours(rw);
    GpiErase(rw.hpsMemory);
    ptest::ResizeClient(rw.hwndClient, 120, 80);
    DrainQueue();

    // The job as the client window completes it at creation.
    job.bounds.xLeft = -2.25, job.bounds.xRight = 1.75, job.bounds.yBottom = -1.5, job.bounds.yTop = 1.5;
    BindJob(&job, rw, kCx, kCy, kCyStatus);
    job.colors.sColors = 256;
    job.fRestart = 1, job.fQuit = 0;
    job.ulIterations = 500;
    DosSemSet(&job.semBusy);
    DosSemClear(&job.semStart);
    const LONG tidRender = BeginThread(RenderThread, abStack, sizeof abStack, &job);
    ASSERT_NE(tidRender, -1);

    std::mt19937_64 rng(0x50A4);
    auto below = [&](unsigned n) { return unsigned(rng() % n); };
    long rssAfterWarmUp = 0;
    int cIdleRestarts = 0;
    {
        Watchdog watchdog(120);
        for (int i = 0; i < kRequests; ++i) {
            // A random moment: the render thread runs for up to a millisecond
            // (sometimes to the end of its pass), while this thread only waits.
            if (below(400) == 0) {
                ASSERT_TRUE(ptest::PumpUntil([] { return job.semStart != 0 && job.semBusy == 0; }, 20000))
                    << "pass " << i << " does not end";
                ++cIdleRestarts;
            } else {
                auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(below(1000));
                while (std::chrono::steady_clock::now() < until) {
                }
            }
            DrainQueue();
            if (below(8) == 0) {
                // A real size change (WM_SIZE through the host), as the user
                // dragging the border would make.
                ptest::ResizeClient(rw.hwndClient, LONG(below(200)), LONG(below(140)));
            }

            DosEnterCritSec();
            switch (below(4)) {
            case 0: {  // a rubber-band zoom from two pel positions
                LONG x1 = LONG(below(kCx + 1)), x2 = LONG(below(kCx + 1));
                LONG y1 = LONG(below(kCy + 1)), y2 = LONG(below(kCy + 1));
                // The rectangle's bounds from the old ones (the order of the
                // corners does not matter).
                const double w = job.bounds.xRight - job.bounds.xLeft, h = job.bounds.yTop - job.bounds.yBottom;
                const double xl = job.bounds.xLeft, yb = job.bounds.yBottom;
                job.bounds.xLeft = std::min(x1, x2) * w / kCx + xl, job.bounds.xRight = std::max(x1, x2) * w / kCx + xl;
                job.bounds.yBottom = std::min(y1, y2) * h / kCy + yb, job.bounds.yTop = std::max(y1, y2) * h / kCy + yb;
                break;
            }
            case 1: {  // Coordinates OK
                const SoakView& v = kViews[below(sizeof kViews / sizeof kViews[0])];
                job.bounds.xLeft = v.xLeft, job.bounds.xRight = v.xRight, job.bounds.yBottom = v.yBottom, job.bounds.yTop = v.yTop;
                break;
            }
            case 2:  // Colors OK
                job.colors.sColors = kModes[below(3)];
                break;
            default:  // Iterations OK
                job.ulIterations = USHORT(1 + below(400));
                break;
            }
            job.fRestart = 1;
            DosSemClear(&job.semStart);
            DosExitCritSec();

            if (i == kWarmUp) rssAfterWarmUp = RssPages();
        }

        // The last request, at a random moment of a pass, with the final
        // parameters and a final size.
        ptest::ResizeClient(rw.hwndClient, 140, 90);
        DrainQueue();
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(below(1000));
        while (std::chrono::steady_clock::now() < until) {
        }
        DosEnterCritSec();
        // A pass that completed just before this request may still have its
        // notice on the way; one that has not completed posts none.
        bool fEarlierPassComplete = job.semStart != 0;
        int cBefore = cComplete;
        job.bounds.xLeft = kFinalView.xLeft, job.bounds.xRight = kFinalView.xRight;
        job.bounds.yBottom = kFinalView.yBottom, job.bounds.yTop = kFinalView.yTop;
        job.colors.sColors = kFinalColors;
        job.ulIterations = kFinalLimit;
        job.fRestart = 1;
        DosSemClear(&job.semStart);
        DosExitCritSec();

        ASSERT_TRUE(ptest::PumpUntil([] { return job.semStart != 0 && job.semBusy == 0; }, 30000))
            << "the last pass does not end";
        // Whatever else might still come in.
        ptest::PumpUntil([] { return false; }, 300);
        DrainQueue();
        int cAfter = cComplete - cBefore;
        if (fEarlierPassComplete)
            EXPECT_TRUE(cAfter == 1 || cAfter == 2) << cAfter << " completion notices";
        else
            EXPECT_EQ(cAfter, 1) << "completion notices for the last pass";
        EXPECT_EQ(job.fRestart, 0);
    }

    // The image exact for the last parameters, and the window showing it
    // where the client shows image rows.
    int cWrong = 0, cWrongWindow = 0;
    for (int y = 0; y < kCy; ++y)
        for (int x = 0; x < kCx; ++x) {
            ULONG want = ExpectedPel(x, y);
            if (ptest::BitmapPel(rw.hbmImage, x, y) != want) ++cWrong;
            if (x < 140 && y < 90 - kCyStatus && ptest::WindowPel(rw.hwndClient, x, y) != want)
                ++cWrongWindow;
        }
    EXPECT_EQ(cWrong, 0) << "pels of the image differ from the last parameters' image";
    EXPECT_EQ(cWrongWindow, 0) << "pels of the window differ from the image";

    long growthKb = (RssPages() - rssAfterWarmUp) * (sysconf(_SC_PAGESIZE) / 1024);
    std::printf("requests %d (%d after a completed pass), resident memory growth after warm-up %ld KB\n",
                kRequests + 1, cIdleRestarts, growthKb);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers hold freed memory back (quarantine, shadow, history),
    // so the resident size grows by design; the leak checker covers leaks.
    std::printf("resident size not checked under a sanitizer\n");
#else
    EXPECT_LT(growthKb, 1024) << "memory grows across the run";
#endif

    // The end, as the client window's destruction asks for it.
    RequestEndAndWait(&job, tidRender);
    EXPECT_EQ(job.semBusy.load(), 0u);
    CloseRenderWindow(&rw);
}

}  // namespace
