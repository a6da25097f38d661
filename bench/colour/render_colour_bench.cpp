// What colouring costs through the real render thread and platform layer
// (offscreen window, memory bitmap, critical section, band copies), for the
// default view at 1920 x 1080, in one run:
//
//   1. the 256-colour pass against the render thread of before the engine
//      (bench/render_thread/reference_render_thread.cpp, a frozen copy),
//      TARGET within 10 % of it (it is far faster: the engine computes on
//      every core; on one computing thread too, the fairer comparison);
//   2. smooth colour with the built-in classic palette against the
//      256-colour pass, TARGET at most 1.3 times;
//   3. distance shading (the classic palette, smooth, distance=on) against
//      smooth colour: reported.
//
// Each pass is timed from the request to WM_IMAGECOMPLETE. The three
// colourings take turns pass by pass on one render thread, so a change of
// the machine's load hits them alike; the best of each is compared.
//
// Usage: render_colour_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/render/floor.h"
#include "platform/platform.h"
#include "platform/testing/testing.h"
#include "render/engine_threads.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "render/palette.h"
#include "render/render_thread.h"
#include "tests/support/render_window.h"

void ReferenceRenderThread(void* arg);

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCx = 1920, kCy = 1080;
constexpr SHORT kCyStatus = 20;

RenderJob job;
RenderWindow rw;
int cImageComplete;
LONG tidThread = -1;
char abStack[8192];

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

// The default view fitted to the image with square pels, in the colour
// mode's 256 colours, with the colouring given ("": none).
View DefaultView(const std::string& colouring) {
    View base;
    base.iterations = kDefaultView.limit;
    base.colors = 256;
    base.colouring = colouring;
    View view;
    FitDoubleBounds({kDefaultView.xLeft, kDefaultView.xRight, kDefaultView.yBottom, kDefaultView.yTop}, kCx, kCy,
                    base, &view);
    return view;
}

// Requests a pass of view and returns the time until its WM_IMAGECOMPLETE.
double TimePass(const View& view) {
    const int n = cImageComplete;
    const Clock::time_point t0 = Clock::now();
    DosEnterCritSec();
    WriteJobView(&job, view);
    job.fRestart = 1;
    DosSemClear(&job.semStart);
    DosExitCritSec();
    if (!ptest::PumpUntil([n] { return cImageComplete > n; }, 600000)) {
        std::fprintf(stderr, "no WM_IMAGECOMPLETE\n");
        std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    while (job.semBusy.load() != 0) std::this_thread::yield();
    return seconds;
}

// Starts a render thread (KORVIDAX_THREADS = threads unless null) as the
// client window does, and waits for its first pass, a warm-up.
void StartRender(PFNTHREAD pfn, const char* threads, const View& view) {
    if (threads) setenv("KORVIDAX_THREADS", threads, 1);
    else unsetenv("KORVIDAX_THREADS");
    const int n = cImageComplete;
    WriteJobView(&job, view);
    job.fQuit = 0;
    job.fRestart = 1;
    DosSemSet(&job.semBusy);
    DosSemClear(&job.semStart);
    tidThread = BeginThread(pfn, abStack, sizeof abStack, &job);
    if (tidThread == -1) std::exit(1);
    ptest::PumpUntil([n] { return cImageComplete > n; }, 600000);
    while (job.semBusy.load() != 0) std::this_thread::yield();
}

void StopThread() {
    RequestEndAndWait(&job, tidThread);
    tidThread = -1;
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

struct Colourings {
    double table, smooth, distance;  // best seconds
};

// The three colourings in turn on one render thread of the library.
Colourings TimeColourings(const char* threads, int reps) {
    Colouring shaded = DefaultColouring();
    shaded.distance = true;
    const View views[3] = {DefaultView(""), DefaultView(ColouringText(DefaultColouring())),
                           DefaultView(ColouringText(shaded))};
    StartRender(RenderStart, threads, views[0]);
    std::vector<double> t[3];
    for (int i = 0; i < reps; ++i)
        for (int k = 0; k < 3; ++k) t[k].push_back(TimePass(views[k]));
    StopThread();
    return {Best(t[0]), Best(t[1]), Best(t[2])};
}

double TimeReference(int reps) {
    const View view = DefaultView("");
    StartRender(ReferenceRenderStart, nullptr, view);
    std::vector<double> t;
    for (int i = 0; i < reps; ++i) t.push_back(TimePass(view));
    StopThread();
    return Best(t);
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        // A screen that holds the whole client: the host paints only what
        // lies on a screen, and the repaints are part of what is measured.
        const char* config = "/tmp/korvidax_colour_bench_screen.json";
        if (std::FILE* f = std::fopen(config, "w")) {
            std::fputs("{\"screens\": [{\"name\": \"Bench\", \"x\": 0, \"y\": 0, \"width\": 2560, "
                       "\"height\": 1440, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                       f);
            std::fclose(f);
        }
        setenv("QT_QPA_PLATFORM", (std::string("offscreen:configfile=") + config).c_str(), 1);
    }
    if (!OpenRenderWindow(&rw, {.pszClass = "RenderColourBench",
                                .pfnWndProc = BenchWndProc,
                                .cxClient = kCx,
                                .cyClient = kCy + kCyStatus,
                                .cxImage = kCx,
                                .cyImage = kCy})) {
        std::fprintf(stderr, "could not create the window, the spaces or the bitmap\n");
        return 1;
    }
    ptest::PumpUntil([] { return false; }, 100);
    GpiErase(rw.hpsMemory);
    BindJob(&job, rw, kCx, kCy, kCyStatus);
    job.cxClient = kCx;
    job.cyClient = kCy + kCyStatus;

    const double reference = TimeReference(std::min(reps, 3));
    const Colourings all = TimeColourings(nullptr, reps);
    const Colourings one = TimeColourings("1", std::min(reps, 3));
    unsetenv("KORVIDAX_THREADS");

    std::printf("colouring through the render thread, default view %dx%d (limit %u), best of %d passes:\n", kCx,
                kCy, unsigned(kDefaultView.limit), reps);
    std::printf("  %-44s %9.1f ms\n", "render thread before the engine (256 colours)", reference * 1e3);
    auto row = [](const char* name, double t, double against, const char* of) {
        std::printf("  %-44s %9.1f ms  %6.3fx %s\n", name, t * 1e3, t / against, of);
    };
    std::printf(" all computing threads (%d):\n", EngineThreads());
    row("256 colours", all.table, reference, "of the render thread before");
    row("smooth, classic palette", all.smooth, all.table, "of 256 colours");
    row("distance shading, classic palette", all.distance, all.smooth, "of smooth");
    std::printf(" one computing thread (KORVIDAX_THREADS=1):\n");
    row("256 colours", one.table, reference, "of the render thread before");
    row("smooth, classic palette", one.smooth, one.table, "of 256 colours");
    row("distance shading, classic palette", one.distance, one.smooth, "of smooth");
    std::printf("  TARGETS 256 colours <= 1.10x of before; smooth <= 1.30x of 256 colours (all threads)\n");
    CloseRenderWindow(&rw);
    return 0;
}
