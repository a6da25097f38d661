// The render thread through the real platform layer (offscreen window,
// memory bitmap, the control program's critical section, real band copies)
// against the bare-loop floor, in the same run:
//
//   1. whole seven-size images of the default view (limit 500) and of an
//      iteration-heavy view at 1920 x 1050, each timed from the pass request
//      to WM_IMAGECOMPLETE, against BareProgressiveImage; the ratio of the
//      best times is printed;
//   2. where the time goes: the same pass without band copies and without
//      host repaints, and the per-call cost of each platform call on the
//      per-pel path, measured on a thread that owns the fast path of the
//      critical section as the render thread does;
//   3. how soon the thread leaves a deep pass at a restart and at the end,
//      and the CPU the idle process uses, against the thread before the
//      engine;
//   4. the longest hold of the critical section in one go during a
//      default-view pass, by kind, against the longest single MandelIterate
//      call of that pass. The holds are timed by a second build of the
//      thread's own source whose critical-section, drawing and iteration
//      calls go through timing hooks (timed_render_thread.cpp): two clock
//      reads per hold, which lengthen a hold by one clock read (~20 ns) and
//      do not change what it does. Then a probe thread that keeps entering
//      the section, as a window thread would, records how long it actually
//      waited while the library's thread runs a pass.
//
// The client shows the whole image below a 20-pel status strip (a
// maximised window), so every band is copied in full; the offscreen host
// gets a 2560 x 1440 screen that holds it (unless QT_QPA_PLATFORM is set).
//
// Usage: render_thread_bench [repetitions-default [repetitions-heavy]]
// (repetitions-heavy 0 leaves the heavy view out)
//        render_thread_bench --default [repetitions]
// (only the default view through the engine on every hardware thread, with
// and without band copies: a quick look while working on the drawing path)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/render/floor.h"
#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "render/engine_threads.h"
#include "render/kernel.h"
#include "render/geometry.h"
#include "render/colors.h"
#include "render/mandel.h"
#include "render/render_thread.h"
#include "tests/support/render_window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCx = 1920, kCy = 1050;
constexpr SHORT kCyStatus = 20;
// The upper edge of the period-3 bulb: the bulb's inside among slowly
// escaping filaments. The view lies above imaginary part 0.625, outside the
// cardioid and period-2 shortcuts, so every count is iterated in full:
// about 1,150 iterations per point on average at limit 1400.
constexpr BenchView kHeavyView = {"edge of the period-3 bulb", -0.24, -0.04, 0.63, 0.81, 1400};
// Wholly inside the lower period-3 bulb: every point takes all 65535 steps,
// minutes of work on one core, many seconds on all of them.
constexpr BenchView kDeepView = {"inside the period-3 bulb", -0.15, -0.09, -0.77, -0.72, 65535};

RenderJob job;
RenderWindow rw;  // the window, both presentation spaces, the bitmap
int cImageComplete;
LONG tidThread = -1;  // the render thread of the moment
char abStack[8192];

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// ---------------------------------------------------------------- timing hooks

// What a hold of the timed thread did, and the longest hold of each kind.
enum HoldKind { kOther, kPrepare, kBlock, kPel, kBand, kHoldKinds };
const char* const apszHoldKind[kHoldKinds] = {
    "end of a pass, or a band test without a copy", "preparing (erase, colour tables)",
    "one block (size 2 to 64)", "one pel (size 1)", "one band copy"};
// Histograms in steps of 0.1 us up to 10 ms (the last bucket takes the
// rest): static, so that the hooks allocate nothing.
constexpr int kBuckets = 100000;
Clock::time_point tHoldStart;
HoldKind holdKind;
long aacHolds[kHoldKinds][kBuckets];
long acIterations[kBuckets];

void Count(long* ac, double us) { ++ac[std::min(kBuckets - 1, int(us * 10.0))]; }

// The value below which the fraction f of the counted holds lie, and the largest.
double Quantile(const long* ac, double f) {
    long n = 0;
    for (int i = 0; i < kBuckets; ++i) n += ac[i];
    long k = 0, limit = long(f * double(n));
    for (int i = 0; i < kBuckets; ++i)
        if ((k += ac[i]) > limit || (f >= 1.0 && k == n)) return (i + 1) / 10.0;
    return 0;
}
long Total(const long* ac) {
    long n = 0;
    for (int i = 0; i < kBuckets; ++i) n += ac[i];
    return n;
}

}  // namespace

USHORT TimedEnterCritSec() {
    USHORT r = DosEnterCritSec();
    holdKind = kOther;
    tHoldStart = Clock::now();
    return r;
}

USHORT TimedExitCritSec() {
    Count(aacHolds[holdKind], Micros(Clock::now() - tHoldStart));
    return DosExitCritSec();
}

BOOL TimedErase(HPS hps) {
    holdKind = kPrepare;
    return GpiErase(hps);
}

LONG TimedSetPel(HPS hps, const POINTL* pptl) {
    holdKind = kPel;
    return GpiSetPel(hps, pptl);
}

LONG TimedBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptl, LONG lRop,
                 ULONG flOptions) {
    holdKind = lCount == 3 ? kBand : kBlock;
    return GpiBitBlt(hpsTarget, hpsSource, lCount, aptl, lRop, flOptions);
}

std::uint16_t TimedMandelIterate(double re, double im, std::uint16_t limit) {
    Clock::time_point t0 = Clock::now();
    std::uint16_t n = MandelIterate(re, im, limit);
    Count(acIterations, Micros(Clock::now() - t0));
    return n;
}

void TimedRenderThread(void* arg);
void ReferenceRenderThread(void* arg);

namespace {

MRESULT BenchWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_IMAGECOMPLETE:
        ++cImageComplete;
        return 0;
    case WM_PAINT: {
        DosEnterCritSec();
        HPS hps = WinBeginPaint(hwnd, rw.hpsWindow, nullptr);
        WinEndPaint(hps);
        DosExitCritSec();
        return 0;
    }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void RenderStart(void* arg) { RenderThread(arg); }
void ReferenceRenderStart(void* arg) { ReferenceRenderThread(arg); }
void TimedRenderStart(void* arg) { TimedRenderThread(arg); }

void SetView(const BenchView& v) {
    job.bounds.xLeft = v.xLeft;
    job.bounds.xRight = v.xRight;
    job.bounds.yBottom = v.yBottom;
    job.bounds.yTop = v.yTop;
    job.ulIterations = v.limit;
    job.colors.sColors = 256;
}

// Requests a pass of view v and returns the time until its WM_IMAGECOMPLETE.
double TimePass(const BenchView& v, SHORT cxClient, SHORT cyClient) {
    int n = cImageComplete;
    Clock::time_point t0 = Clock::now();
    DosEnterCritSec();
    SetView(v);
    job.cxClient = cxClient;
    job.cyClient = cyClient;
    job.fRestart = 1;
    DosSemClear(&job.semStart);
    DosExitCritSec();
    if (!ptest::PumpUntil([n] { return cImageComplete > n; }, 600000)) {
        std::fprintf(stderr, "no WM_IMAGECOMPLETE\n");
        std::exit(1);
    }
    Clock::time_point t1 = Clock::now();
    while (job.semBusy.load() != 0) std::this_thread::yield();
    return Seconds(t1 - t0);
}

// The same, but the window thread does not pump meanwhile: no host repaint
// competes with the band copies for the window's surface. Completion is
// seen in the semaphores; the notice is dispatched afterwards.
double TimePassNoPump(const BenchView& v, SHORT cxClient, SHORT cyClient) {
    int n = cImageComplete;
    Clock::time_point t0 = Clock::now();
    DosEnterCritSec();
    SetView(v);
    job.cxClient = cxClient;
    job.cyClient = cyClient;
    job.fRestart = 1;
    DosSemClear(&job.semStart);
    DosExitCritSec();
    while (job.semStart.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    Clock::time_point t1 = Clock::now();
    while (job.semBusy.load() != 0) std::this_thread::yield();
    ptest::PumpUntil([n] { return cImageComplete > n; }, 60000);
    return Seconds(t1 - t0);
}

double TimeFloor(const BenchView& v, std::vector<std::int32_t>& pels, std::uint64_t* pSum) {
    Clock::time_point t0 = Clock::now();
    *pSum = BareProgressiveImage(v, kCx, kCy, pels);
    return Seconds(Clock::now() - t0);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The floor and the real thread, interleaved so that drift hits both alike;
// with fBreakdown also the real thread with the window thread not pumping
// (no host repaints), without band copies (client size 0) and with them.
void CompareWithFloor(const BenchView& v, int reps, bool fBreakdown) {
    std::vector<std::int32_t> pels;
    std::vector<double> floor, real, noCopies, noPump;
    std::uint64_t sum = 0;
    for (int i = 0; i < reps; ++i) {
        floor.push_back(TimeFloor(v, pels, &sum));
        real.push_back(TimePass(v, kCx, kCy + kCyStatus));
        if (fBreakdown) {
            noCopies.push_back(TimePassNoPump(v, 0, 0));
            noPump.push_back(TimePassNoPump(v, kCx, kCy + kCyStatus));
        }
    }
    const double points = double(PointsPerPass(kCx, kCy));
    const double fMin = Best(floor), rMin = Best(real);
    std::printf("%s (%dx%d, limit %u, %.0f iterations per point on average, %d runs each):\n", v.name,
                kCx, kCy, unsigned(v.limit), double(sum) / points, reps);
    std::printf("  bare floor      best %8.1f ms  median %8.1f ms  (%.1f ns per point)\n", fMin * 1e3,
                Median(floor) * 1e3, fMin * 1e9 / points);
    std::printf("  render thread   best %8.1f ms  median %8.1f ms  (%.1f ns per point)\n", rMin * 1e3,
                Median(real) * 1e3, rMin * 1e9 / points);
    std::printf("  RATIO %.3f (best to best), %.3f (median to median); overhead %.1f ns per point\n",
                rMin / fMin, Median(real) / Median(floor), (rMin - fMin) * 1e9 / points);
    if (!fBreakdown) return;
    const double cMin = Best(noCopies), pMin = Best(noPump);
    std::printf("  where the overhead goes (best of each, ns per point):\n");
    std::printf("    per-pel calls (pass without band copies: %.1f ms)         %5.1f\n", cMin * 1e3,
                (cMin - fMin) * 1e9 / points);
    std::printf("    band copies (pass with copies, no host repaints: %.1f ms) %5.1f\n", pMin * 1e3,
                (pMin - cMin) * 1e9 / points);
    std::printf("    host repaints competing with the copies                   %5.1f\n",
                (rMin - pMin) * 1e9 / points);
}

// ---------------------------------------------------------------- holds

// Keeps entering and leaving the critical section at short random
// intervals, as a window thread would with paints and pointer moves, and
// records how long each entry waited.
struct Probe {
    std::atomic<bool> stop{false};
    std::vector<double> waits;  // microseconds
    void Run() {
        unsigned seed = 12345;
        waits.reserve(1 << 20);
        while (!stop.load(std::memory_order_relaxed)) {
            Clock::time_point t0 = Clock::now();
            DosEnterCritSec();
            Clock::time_point t1 = Clock::now();
            DosExitCritSec();
            waits.push_back(Micros(t1 - t0));
            seed = seed * 1103515245u + 12345u;
            Clock::time_point until = t1 + std::chrono::microseconds(5 + (seed >> 16) % 45);
            while (Clock::now() < until) {
            }
        }
    }
};

void PrintWaits(const char* what, std::vector<double> w) {
    std::sort(w.begin(), w.end());
    auto q = [&](double f) { return w[std::min(w.size() - 1, std::size_t(f * double(w.size())))]; };
    std::printf("  %s: %zu entries, median %.2f us, 99.9%% %.2f us, 99.99%% %.2f us, longest %.1f us\n",
                what, w.size(), q(0.5), q(0.999), q(0.9999), w.back());
}

// The longest single MandelIterate call of a pass of view v: every
// scheduled point timed on its own, the best of three per point (so that an
// interrupt does not count as iteration; the timing in place above counts
// whatever happened during the call).
void LongestIteration(const BenchView& v) {
    std::vector<float> best(std::size_t(PointsPerPass(kCx, kCy)), 1e30f);
    for (int rep = 0; rep < 3; ++rep) {
        std::size_t i = 0;
        ForEachScheduledPoint(
            kCx, kCy,
            [&](int, int column, int row, const Block&) {
                double re = PelToRe(v.xLeft, v.xRight, kCx, column);
                double im = PelToIm(v.yBottom, v.yTop, kCy, row);
                Clock::time_point t0 = Clock::now();
                volatile std::uint16_t n = MandelIterate(re, im, v.limit);
                (void)n;
                float us = float(Micros(Clock::now() - t0));
                best[i] = std::min(best[i], us);
                ++i;
            },
            [](int, int) {});
    }
    // The cost of the two clock reads, measured the same way around nothing.
    float clockCost = 1e30f;
    for (int k = 0; k < 100000; ++k) {
        Clock::time_point t0 = Clock::now();
        clockCost = std::min(clockCost, float(Micros(Clock::now() - t0)));
    }
    std::printf("  longest MandelIterate call of a default-view pass, best of 3 per point: %.2f us "
                "(clock reads %.3f us)\n",
                *std::max_element(best.begin(), best.end()), clockCost);
}

// The window thread's view: how long a probe that keeps entering the
// section waits while the library's render thread runs a pass of view v.
void ProbeWaits(const BenchView& v) {
    std::printf("waits of a probe thread entering the section every 5-50 us (the window "
                "thread's view):\n");
    {
        Probe idle;
        std::thread t([&] { idle.Run(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        idle.stop = true;
        t.join();
        PrintWaits("render thread idle (the probe's own cost)", idle.waits);
    }
    Probe probe;
    std::thread t([&] { probe.Run(); });
    double s = TimePass(v, kCx, kCy + kCyStatus);
    probe.stop = true;
    t.join();
    PrintWaits("during a pass", probe.waits);
    std::printf("  (the probe's entries stop the render thread: that pass took %.1f ms)\n", s * 1e3);
}

void PrintHolds(const char* what, const long* ac) {
    std::printf("  %-46s %8ld  %8.1f %8.1f %8.1f %8.1f\n", what, Total(ac), Quantile(ac, 0.5),
                Quantile(ac, 0.999), Quantile(ac, 0.99999), Quantile(ac, 1.0));
}

// Starts a render thread (pfn: the library's, the reference or the timed
// build; KORVIDAX_THREADS = threads when threads is not null) on view v, as
// the client window starts it, and waits for its first pass.
void StartRender(PFNTHREAD pfn, const char* threads, const BenchView& v) {
    if (threads) setenv("KORVIDAX_THREADS", threads, 1);
    else unsetenv("KORVIDAX_THREADS");
    int n = cImageComplete;
    SetView(v);
    job.fQuit = 0;
    job.fRestart = 1;
    job.cxClient = kCx;
    job.cyClient = kCy + kCyStatus;
    DosSemSet(&job.semBusy);
    DosSemClear(&job.semStart);
    tidThread = BeginThread(pfn, abStack, sizeof abStack, &job);
    if (tidThread == -1) std::exit(1);
    ptest::PumpUntil([n] { return cImageComplete > n; }, 600000);
    while (job.semBusy.load() != 0) std::this_thread::yield();
}

// Runs passes of view v on the timed build of the thread, started afresh as
// the client window starts it, and prints the holds of each kind (to 0.1 us).
void TimedHolds(const BenchView& v, int passes) {
    StartRender(TimedRenderStart, nullptr, v);
    for (int i = 1; i < passes; ++i) TimePass(v, kCx, kCy + kCyStatus);

    std::printf("holds of the critical section in one go, %d %s passes (timed build), us:\n",
                passes, v.name);
    std::printf("  %-46s %8s  %8s %8s %8s %8s\n", "", "count", "median", "99.9%", "99.999%",
                "longest");
    for (int k = 0; k < kHoldKinds; ++k) PrintHolds(apszHoldKind[k], aacHolds[k]);
    // (The render thread calls MandelIterate only when it has no engine.)
    if (Total(acIterations) > 0) PrintHolds("MandelIterate calls (timed in place)", acIterations);
}

// The end as the window requests it: returns once the thread has ended.
void StopThread() {
    RequestEndAndWait(&job, tidThread);
    tidThread = -1;
}

// ---------------------------------------------------------------- leaving a pass

double CpuMs() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// Requests a pass of view v as the window does and waits until the thread
// has prepared it (it clears fRestart then).
void RequestAndAwaitPrepared(const BenchView& v) {
    DosEnterCritSec();
    SetView(v);
    job.fRestart = 1;
    DosSemClear(&job.semStart);
    DosExitCritSec();
    while (job.fRestart != 0) std::this_thread::yield();
}

struct Leaving {
    double restartMs, endMs, idleCpuMs;
};

// How soon a render thread (pfn) leaves a deep pass well under way (on
// every worker, for the engine): from a restart request to the next pass's
// preparation, and from the end request to the return of RequestEndAndWait
// (the thread and its workers ended); before that, the CPU time the whole
// process uses over half a second with the image completed. The best of
// reps.
Leaving MeasureLeaving(PFNTHREAD pfn, int reps) {
    Leaving best = {1e9, 1e9, 1e9};
    for (int i = 0; i < reps; ++i) {
        StartRender(pfn, nullptr, kDefaultView);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double cpu0 = CpuMs();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        best.idleCpuMs = std::min(best.idleCpuMs, CpuMs() - cpu0);

        RequestAndAwaitPrepared(kDeepView);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // every worker well into it
        Clock::time_point t0 = Clock::now();
        RequestAndAwaitPrepared(kDefaultView);
        best.restartMs = std::min(best.restartMs, Seconds(Clock::now() - t0) * 1e3);

        RequestAndAwaitPrepared(kDeepView);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        t0 = Clock::now();
        StopThread();
        best.endMs = std::min(best.endMs, Seconds(Clock::now() - t0) * 1e3);
        ptest::PumpUntil([] { return false; }, 10);  // the notices of the completed passes
    }
    unsetenv("KORVIDAX_THREADS");
    return best;
}

void CompareLeaving(int reps) {
    const Leaving ours = MeasureLeaving(RenderStart, reps);
    const Leaving before = MeasureLeaving(ReferenceRenderStart, reps);
    std::printf("leaving a deep pass (%s, limit 65535, %dx%d), best of %d, against the render thread "
                "before the engine:\n",
                kDeepView.name, kCx, kCy, reps);
    std::printf("  %-44s %9.2f ms %9.2f ms %7.1fx\n", "restart request to the next pass prepared",
                ours.restartMs, before.restartMs, ours.restartMs / before.restartMs);
    std::printf("  %-44s %9.2f ms %9.2f ms %7.1fx\n", "end request to the thread ended", ours.endMs,
                before.endMs, ours.endMs / before.endMs);
    std::printf("  %-44s %9.2f ms %9.2f ms\n", "CPU of the idle process over 500 ms", ours.idleCpuMs,
                before.idleCpuMs);
    std::printf("  TARGETS restart < 250 ms, end < 1000 ms, idle CPU < 10 ms\n");
}

// ---------------------------------------------------------------- per-call costs

struct CallCosts {
    double critSec, setColor, setPel, fill2, fill64, erase, tables, bandCopy64, bandCopy1;
};
CallCosts costs;

template <class Fn>
double NsPerCall(int n, Fn fn) {
    double best = 1e30;
    for (int rep = 0; rep < 5; ++rep) {
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < n; ++i) fn(i);
        best = std::min(best, Seconds(Clock::now() - t0) * 1e9 / n);
    }
    return best;
}

// Runs on a thread started with BeginThread before the render thread, so it
// owns the critical section's fast path just as the render thread will.
void MeasureCalls(void*) {
    // The colour-table mode of the 256-colour image the passes draw: the
    // colours below are RGB values, as the render thread sets them.
    GpiCreateLogColorTable(rw.hpsMemory, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    CallCosts& c = costs;
    c.critSec = NsPerCall(1 << 22, [](int) {
        DosEnterCritSec();
        DosExitCritSec();
    });
    c.setColor = NsPerCall(1 << 22, [](int i) { GpiSetColor(rw.hpsMemory, LONG(i & 0xFFFFFF)); });
    c.setPel = NsPerCall(1 << 22, [](int i) {
        POINTL ptl = {i % kCx, (i / kCx) % kCy};
        GpiSetPel(rw.hpsMemory, &ptl);
    });
    c.fill2 = NsPerCall(1 << 20, [](int i) {
        POINTL aptl[2] = {{(2 * i) % kCx, (2 * (i / kCx)) % kCy}, {}};
        aptl[1] = {aptl[0].x + 2, aptl[0].y + 2};
        GpiBitBlt(rw.hpsMemory, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_OR);
    });
    c.fill64 = NsPerCall(1 << 14, [](int i) {
        POINTL aptl[2] = {{(64 * i) % kCx, 0}, {}};
        aptl[1] = {aptl[0].x + 64, 64};
        GpiBitBlt(rw.hpsMemory, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_OR);
    });
    c.erase = NsPerCall(50, [](int) { GpiErase(rw.hpsMemory); });
    c.tables = NsPerCall(1 << 14, [](int) {
        GpiCreateLogColorTable(rw.hpsWindow, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
        GpiCreateLogColorTable(rw.hpsMemory, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    });
    c.bandCopy64 = NsPerCall(200, [](int i) {
        LONG row = (64 * i) % (kCy - 64);
        POINTL aptl[3] = {{0, row}, {kCx, row + 64}, {0, row}};
        GpiBitBlt(rw.hpsWindow, rw.hpsMemory, 3, aptl, ROP_SRCCOPY, BBO_OR);
    });
    c.bandCopy1 = NsPerCall(5000, [](int i) {
        LONG row = i % kCy;
        POINTL aptl[3] = {{0, row}, {kCx, row + 1}, {0, row}};
        GpiBitBlt(rw.hpsWindow, rw.hpsMemory, 3, aptl, ROP_SRCCOPY, BBO_OR);
    });
    EndThread();
}

void PrintCalls() {
    const CallCosts& c = costs;
    std::printf("per-call costs on the render thread's path (fast-path thread, no contention):\n");
    std::printf("  DosEnterCritSec + DosExitCritSec  %7.2f ns\n", c.critSec);
    std::printf("  GpiSetColor (memory space)        %7.2f ns\n", c.setColor);
    std::printf("  GpiSetPel (memory space)          %7.2f ns\n", c.setPel);
    std::printf("  GpiBitBlt fill 2x2                %7.2f ns\n", c.fill2);
    std::printf("  GpiBitBlt fill 64x64              %7.2f ns\n", c.fill64);
    std::printf("  GpiErase 1920x1050                %7.1f us\n", c.erase / 1e3);
    std::printf("  two GpiCreateLogColorTable        %7.2f ns\n", c.tables);
    std::printf("  band copy 1920x64 to the window   %7.1f us\n", c.bandCopy64 / 1e3);
    std::printf("  band copy 1920x1 to the window    %7.2f us\n", c.bandCopy1 / 1e3);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- engine against before



// The sum of the counts of every pel of view v (each pel computed once per
// pass), with the vector kernel.
double PelIterations(const BenchView& v) {
    std::vector<double> re, im;
    for (int y = 0; y < kCy; ++y)
        for (int x = 0; x < kCx; ++x) {
            re.push_back(PelToRe(v.xLeft, v.xRight, kCx, x));
            im.push_back(PelToIm(v.yBottom, v.yTop, kCy, y));
        }
    std::vector<std::uint32_t> counts(re.size());
    KernelOf(BestKernelLevel())(re.data(), im.data(), counts.data(), int(re.size()), v.limit, nullptr);
    double sum = 0;
    for (std::uint32_t c : counts) sum += c;
    return sum;
}

// Nanoseconds per step of MandelIterate on a point that never escapes: one
// core's latency floor of the scalar iteration.
// The drawing floor of the default view (BareProgressiveDrawing): the
// colours of its pels once, then the time of the bare stores.
const std::vector<std::uint32_t>& DefaultViewColors() {
    static std::vector<std::uint32_t> colors;
    if (colors.empty()) {
        colors.resize(std::size_t(kCx) * kCy);
        const BenchView& v = kDefaultView;
        for (int row = 0; row < kCy; ++row)
            for (int column = 0; column < kCx; ++column) {
                const USHORT n = MandelIterate(PelToRe(v.xLeft, v.xRight, kCx, column),
                                               PelToIm(v.yBottom, v.yTop, kCy, row), v.limit);
                colors[std::size_t(row) * kCx + column] = std::uint32_t(ColorOfCount(n, v.limit, 256));
            }
    }
    return colors;
}

double TimeDrawingFloor() {
    static std::vector<std::uint32_t> pels;
    const std::vector<std::uint32_t>& colors = DefaultViewColors();
    Clock::time_point t0 = Clock::now();
    volatile std::uint32_t sink = BareProgressiveDrawing(colors, kCx, kCy, pels);
    (void)sink;
    return Seconds(Clock::now() - t0);
}

double ScalarNsPerIteration() {
    volatile double vre = 0.0, vim = 1.0;
    double best = 1e30;
    for (int r = 0; r < 5; ++r) {
        Clock::time_point t0 = Clock::now();
        volatile std::uint16_t n = MandelIterate(vre, vim, 65535);
        (void)n;
        best = std::min(best, Seconds(Clock::now() - t0) * 1e9 / 65535);
    }
    return best;
}

// The whole seven-size picture of the default and the heavy view through
// the real render thread: the engine on all cores and on two, against the
// single-threaded render thread of before, each the best of its runs.
void CompareWithBefore(int repsDefault, int repsHeavy) {
    struct Config {
        const char* name;
        PFNTHREAD pfn;
        const char* threads;
        int cores;
        double tDefault, tHeavy;
    };
    const int hw = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<double> floor;  // the drawing floor, between the passes on all cores
    Config configs[] = {{"render thread before the engine", ReferenceRenderStart, nullptr, 1, 0, 0},
                        {"engine, KORVIDAX_THREADS=2", RenderStart, "2", 2, 0, 0},
                        {"engine, default (all cores)", RenderStart, nullptr, hw, 0, 0}};
    for (Config& c : configs) {
        StartRender(c.pfn, c.threads, kDefaultView);
        std::vector<double> d, h;
        for (int i = 0; i < repsDefault; ++i) {
            d.push_back(TimePass(kDefaultView, kCx, kCy + kCyStatus));
            if (c.threads == nullptr && c.pfn == RenderStart) floor.push_back(TimeDrawingFloor());
        }
        int reps = c.pfn == ReferenceRenderStart ? std::min(repsHeavy, 1) : repsHeavy;
        for (int i = 0; i < reps; ++i) h.push_back(TimePass(kHeavyView, kCx, kCy + kCyStatus));
        c.tDefault = Best(d);
        c.tHeavy = h.empty() ? 0 : Best(h);
        StopThread();
    }
    unsetenv("KORVIDAX_THREADS");
    const double iterations = PelIterations(kHeavyView);
    const double scalarNs = ScalarNsPerIteration();
    std::printf("the engine against the render thread before it (%dx%d, seven sizes, best runs), "
                "%d hardware threads (by default %d workers and the render thread), kernel %s:\n",
                kCx, kCy, hw, EngineThreads(), KernelLevelName(BestKernelLevel()));
    std::printf("  %-34s %10s %8s %10s %8s %s\n", "", "default", "ratio", "heavy", "ratio",
                "iterations/s per core (scalar floor 1)");
    for (const Config& c : configs) {
        double perCore = c.tHeavy > 0 ? iterations / c.tHeavy / c.cores : 0;
        std::printf("  %-34s %8.1f ms %7.1fx %8.1f ms %7.1fx %6.2f G (%.1f)\n", c.name, c.tDefault * 1e3,
                    configs[0].tDefault / c.tDefault, c.tHeavy * 1e3,
                    c.tHeavy > 0 ? configs[0].tHeavy / c.tHeavy : 0, perCore / 1e9, perCore * scalarNs * 1e-9);
    }
    std::printf("  (scalar MandelIterate %.2f ns per iteration; heavy view %.0f iterations per pel)\n",
                scalarNs, iterations / (double(kCx) * kCy));
    std::printf("  default view on all cores against its drawing floor (the same stores in a bare loop, "
                "best %.1f ms, median %.1f ms): %.2fx\n",
                Best(floor) * 1e3, Median(floor) * 1e3, configs[2].tDefault / Best(floor));
    std::printf("  TARGETS heavy >= 40x on all cores (15 threads), >= 6x with 2; default <= 25 ms\n");
}

// The default view through the engine on every hardware thread: the whole
// picture with band copies, and without (client size 0), alternating.
void DefaultViewOnly(int reps) {
    StartRender(RenderStart, nullptr, kDefaultView);
    std::vector<double> withCopies, noCopies, floor;
    for (int i = 0; i < reps; ++i) {
        withCopies.push_back(TimePass(kDefaultView, kCx, kCy + kCyStatus));
        noCopies.push_back(TimePassNoPump(kDefaultView, 0, 0));
        floor.push_back(TimeDrawingFloor());
    }
    StopThread();
    std::printf("default view, engine with the default workers, %d runs: best %.2f ms, median %.2f ms; "
                "without band copies best %.2f ms, median %.2f ms; drawing floor best %.2f ms, "
                "median %.2f ms (%.2fx)\n",
                reps, Best(withCopies) * 1e3, Median(withCopies) * 1e3, Best(noCopies) * 1e3,
                Median(noCopies) * 1e3, Best(floor) * 1e3, Median(floor) * 1e3,
                Best(withCopies) / Best(floor));
}

}  // namespace

int main(int argc, char** argv) {
    const bool fDefaultOnly = argc > 1 && std::strcmp(argv[1], "--default") == 0;
    if (fDefaultOnly) --argc, ++argv;
    int repsDefault = std::max(1, argc > 1 ? std::atoi(argv[1]) : 7);
    int repsHeavy = std::max(0, argc > 2 ? std::atoi(argv[2]) : 3);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        // A screen that holds the whole client: the host paints only what
        // lies on a screen, and the repaints are part of what is measured.
        const char* config = "/tmp/korvidax_bench_screen.json";
        if (std::FILE* f = std::fopen(config, "w")) {
            std::fputs("{\"screens\": [{\"name\": \"Bench\", \"x\": 0, \"y\": 0, \"width\": 2560, "
                       "\"height\": 1440, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                       f);
            std::fclose(f);
        }
        setenv("QT_QPA_PLATFORM", (std::string("offscreen:configfile=") + config).c_str(), 1);
    }

    // The client shows the whole image below the status strip, as a
    // maximised window does: every band is copied in full.
    if (!OpenRenderWindow(&rw, {.pszClass = "RenderThreadBench",
                                .pfnWndProc = BenchWndProc,
                                .cxClient = kCx,
                                .cyClient = kCy + kCyStatus,
                                .cxImage = kCx,
                                .cyImage = kCy})) {
        std::fprintf(stderr, "could not create the window, the spaces or the bitmap\n");
        return 1;
    }
    ptest::PumpUntil([] { return false; }, 100);
    SIZEL surface = ptest::WindowSurfaceSize(rw.hwndClient);
    GpiErase(rw.hpsMemory);
    std::printf("window client %dx%d pels (status strip %d), image %dx%d\n", int(surface.cx),
                int(surface.cy), int(kCyStatus), kCx, kCy);

    // Per-call costs first, on a thread that then ends and hands the fast
    // path of the critical section on to the render thread.
    const LONG tidCalls = BeginThread(MeasureCalls, abStack, sizeof abStack, nullptr);
    if (tidCalls == -1) return 1;
    DosWaitThread(tidCalls);

    BindJob(&job, rw, kCx, kCy, kCyStatus);
    if (fDefaultOnly) {
        DefaultViewOnly(repsDefault);
        CloseRenderWindow(&rw);
        return 0;
    }
    if (repsHeavy > 0) CompareWithBefore(repsDefault, repsHeavy);
    CompareLeaving(3);

    // The job as the client window completes it; the first pass is a warm-up.
    SetView(kDefaultView);
    job.fQuit = 0;
    job.fRestart = 1;
    job.cxClient = kCx;
    job.cyClient = kCy + kCyStatus;
    DosSemSet(&job.semBusy);
    DosSemClear(&job.semStart);
    const int nBefore = cImageComplete;
    tidThread = BeginThread(RenderStart, abStack, sizeof abStack, &job);
    if (tidThread == -1) return 1;
    ptest::PumpUntil([nBefore] { return cImageComplete > nBefore; }, 60000);
    while (job.semBusy.load() != 0) std::this_thread::yield();

    CompareWithFloor(kDefaultView, repsDefault, true);
    if (repsHeavy > 0) CompareWithFloor(kHeavyView, repsHeavy, false);

    ProbeWaits(kDefaultView);
    // The timed build needs the fast path of the critical section too: it
    // starts once the library's thread has ended.
    StopThread();
    TimedHolds(kDefaultView, 3);
    StopThread();
    LongestIteration(kDefaultView);
    PrintCalls();
    CloseRenderWindow(&rw);
    return 0;
}
