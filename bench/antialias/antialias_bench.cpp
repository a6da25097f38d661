// Antialiasing's cost and what its neighbour test leaves out, in one run:
//
//   1. the seahorse valley (limit 3000) at 3840 x 2160 through the real
//      render thread on a memory bitmap with no window, as --render draws
//      it: N = 1 (the reference) and N = 3, in 256 colours and with the
//      classic palette, each timed from the thread's start to the pass's
//      end (the engine made, every pel drawn, the refined ones again);
//      best of the runs, and the ratio N = 3 / N = 1;
//   2. the same picture and the default view (limit 500) computed by the
//      engine and the refinement alone: the share of pels the neighbour
//      test refines, the time of the refinement with the test and with
//      every pel refined, and the look: how far the tested picture lies
//      from the picture refined everywhere, against how far the
//      unrefined one lies from it (mean and largest channel difference,
//      share of pels off by more than 8 levels in some channel).
//
// Usage: antialias_bench [runs]   (default 3)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/antialias.h"
#include "render/colors.h"
#include "render/engine.h"
#include "render/engine_threads.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "render/palette.h"
#include "render/render_thread.h"
#include "render/schedule.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCx = 3840, kCy = 2160;

struct Picture {
    const char* name;
    double xLeft, xRight, yBottom, yTop;
    std::uint32_t limit;
};
constexpr Picture kSeahorse = {"seahorse valley", -0.7453, -0.7433, 0.1127, 0.1142, 3000};
constexpr Picture kDefault = {"default view", -2.25, 1.75, -1.5, 1.5, 500};

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// ---- 1: through the render thread

char abStack[8192];

// The view of p fitted to the picture, with antialias n and the colouring's text.
View ViewOf(const Picture& p, int n, const std::string& colouring) {
    View v;
    v.iterations = p.limit;
    View fitted;
    FitDoubleBounds({p.xLeft, p.xRight, p.yBottom, p.yTop}, kCx, kCy, v, &fitted);
    fitted.antialias = std::uint8_t(n);
    fitted.colouring = colouring;
    return fitted;
}

// One picture as --render makes it: a render thread started on the job,
// waited for until its pass has ended, then ended.
double RenderOnce(RenderJob* pjob, const View& view) {
    WriteJobView(pjob, view);
    pjob->fRestart = 1;
    pjob->fQuit = 0;
    DosSemSet(&pjob->semBusy);
    DosSemClear(&pjob->semStart);
    const Clock::time_point t0 = Clock::now();
    const LONG tid = BeginThread(RenderThread, abStack, sizeof abStack, pjob);
    if (tid == -1) {
        std::fprintf(stderr, "antialias_bench: no render thread\n");
        std::exit(1);
    }
    DosSemWait(&pjob->semBusy, SEM_INDEFINITE_WAIT);
    const double s = Seconds(t0);
    RequestEndAndWait(pjob, tid);
    return s;
}

void ThroughTheRenderThread(int runs) {
    HAB hab = WinInitialize(WI_NODISPLAY);
    SIZEL sizl = {0, 0};
    HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    HPS hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    LONG alFormats[2] = {};
    GpiQueryDeviceBitmapFormats(hps, 2, alFormats);
    BITMAPINFOHEADER bmp = {12, USHORT(kCx), USHORT(kCy), USHORT(alFormats[0]), USHORT(alFormats[1])};
    HBITMAP hbm = GpiCreateBitmap(hps, &bmp, 0, nullptr, nullptr);
    if (!hbm) {
        std::fprintf(stderr, "antialias_bench: no bitmap of %dx%d\n", kCx, kCy);
        std::exit(1);
    }
    GpiSetBitmap(hps, hbm);

    static RenderJob job;
    job.hpsMemory = hps;
    job.hpsWindow = NULLHANDLE;  // no window: nothing to copy bands to
    job.hwndClient = NULLHANDLE;
    job.cxImage = kCx;
    job.cyImage = kCy;
    job.colors = {1, 1, 256};

    std::printf("1. %s at %d x %d through the render thread, %d computing threads, best of %d\n",
                kSeahorse.name, kCx, kCy, EngineThreads(), runs);
    for (const char* colouring : {"", "palette=classic"}) {
        const View plain = ViewOf(kSeahorse, 1, colouring), refined = ViewOf(kSeahorse, 3, colouring);
        double best1 = 1e30, best3 = 1e30;
        for (int i = 0; i < runs; ++i) {
            best1 = std::min(best1, RenderOnce(&job, plain));
            best3 = std::min(best3, RenderOnce(&job, refined));
        }
        std::printf("   %-16s N = 1: %.3f s   N = 3: %.3f s   ratio %.2f\n",
                    *colouring ? "classic palette" : "256 colours", best1, best3, best3 / best1);
    }
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    GpiDeleteBitmap(hbm);
    WinTerminate(hab);
}

// ---- 2: the engine and the refinement alone

// The counts of the whole picture.
void ComputeCounts(RenderEngine* engine, const PassFields& f) {
    engine->BeginPass(f);
    for (int s = kFirstBlockSize; s > 0; s = NextBlockSize(s))
        for (int row = 0; row < kCy; row += s) engine->RowReady(s, row);
}

// The picture of the refinement just made, on top of the pels' own colours.
std::vector<std::uint32_t> PictureOf(Refinement* r, const std::vector<std::uint32_t>& own) {
    std::vector<std::uint32_t> out(own);
    for (int row = 0; row < kCy; ++row) {
        r->RowReady(row);
        const std::uint32_t* c = r->RowColours(row);
        for (int x = 0; x < kCx; ++x)
            if (c[x] & kRefinedPel) out[std::size_t(row) * kCx + x] = c[x] & ~kRefinedPel;
    }
    return out;
}

struct Distance {
    double mean;    // mean channel difference, in levels
    int largest;    // largest channel difference
    double offBy8;  // share of pels with a channel more than 8 levels off
};
Distance DistanceOf(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    double sum = 0;
    int largest = 0;
    long off = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int worst = 0;
        for (int shift : {16, 8, 0}) {
            const int d = std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
            sum += d;
            worst = std::max(worst, d);
        }
        largest = std::max(largest, worst);
        off += worst > 8;
    }
    return {sum / (3.0 * double(a.size())), largest, double(off) / double(a.size())};
}

void EngineAndRefinementAlone(int runs) {
    const std::atomic<std::uint16_t> restart{0};
    std::unique_ptr<RenderEngine> engine = RenderEngine::Create(kCx, kCy, EngineThreads(), &restart);
    std::unique_ptr<Refinement> r = Refinement::Create(kCx, kCy);
    if (!engine || !r) {
        std::fprintf(stderr, "antialias_bench: not enough memory\n");
        std::exit(1);
    }
    std::printf("2. The engine and the refinement alone, N = 3, 256 colours, best of %d\n", runs);
    for (const Picture& p : {kSeahorse, kDefault}) {
        View v;
        v.iterations = p.limit;
        View fitted;
        FitDoubleBounds({p.xLeft, p.xRight, p.yBottom, p.yTop}, kCx, kCy, v, &fitted);
        const DoubleBounds b = DoubleBoundsOf(fitted, kCx, kCy);
        const PassFields f = {b.xLeft, b.xRight, b.yBottom, b.yTop, p.limit};
        double tPass = 1e30;
        for (int i = 0; i < runs; ++i) {
            const Clock::time_point t0 = Clock::now();
            ComputeCounts(engine.get(), f);
            tPass = std::min(tPass, Seconds(t0));
        }
        const std::uint32_t* counts = engine->RowCounts(0);
        std::vector<std::uint32_t> own(std::size_t(kCx) * kCy);
        for (std::size_t i = 0; i < own.size(); ++i) own[i] = std::uint32_t(ColorOfCount(counts[i], p.limit, 256));

        double tTested = 1e30, tAll = 1e30;
        std::int64_t refined = 0;
        std::vector<std::uint32_t> tested, all;
        for (int i = 0; i < runs; ++i) {
            Clock::time_point t0 = Clock::now();
            r->Begin({.pass = f, .n = 3}, counts, EngineThreads(), &restart);
            tested = PictureOf(r.get(), own);
            r->End();
            tTested = std::min(tTested, Seconds(t0));
            refined = r->RefinedPels();
            t0 = Clock::now();
            r->Begin({.pass = f, .n = 3, .refineAll = true}, counts, EngineThreads(), &restart);
            all = PictureOf(r.get(), own);
            r->End();
            tAll = std::min(tAll, Seconds(t0));
        }
        const Distance dTested = DistanceOf(tested, all), dOwn = DistanceOf(own, all);
        std::printf("   %s: the pass %.3f s; %.1f %% of the pels refined\n", p.name, tPass,
                    100.0 * double(refined) / (double(kCx) * kCy));
        std::printf("      refinement: tested pels %.3f s, every pel %.3f s (ratio %.2f)\n", tTested, tAll,
                    tAll / tTested);
        std::printf("      from the picture refined everywhere: tested %.4f levels (largest %d, %.4f %% of the"
                    " pels > 8 off); unrefined %.4f levels (largest %d, %.4f %% > 8 off)\n",
                    dTested.mean, dTested.largest, 100.0 * dTested.offBy8, dOwn.mean, dOwn.largest,
                    100.0 * dOwn.offBy8);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    ThroughTheRenderThread(runs);
    EngineAndRefinementAlone(runs);
    return 0;
}
