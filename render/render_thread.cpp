// The render thread: waits for a pass request, then refines the off-screen
// image in seven block sizes (64 down to 1), copying each finished band of
// rows to the client window (a job with no window: in the 1-pel size alone). Every pel or block, every band copy, the
// preparation and the end of a pass run inside the critical section; the
// section is left between any two of them. The counts come from the render
// engine, whose workers compute them ahead on every core, a row of blocks
// at a time, so a hold draws and never iterates. Nothing in the loops
// allocates.
#include "render/render_thread.h"

#include <memory>

#include "platform/platform.h"
#include "render/colors.h"
#include "render/palette.h"
#include "render/smooth.h"
#include "render/deep/deep.h"
#include "render/engine.h"
#include "render/engine_threads.h"
#include "render/float_state.h"
#include "render/geometry.h"
#include "render/job.h"
#include "render/mandel.h"
#include "render/schedule.h"

std::atomic<std::uint32_t> cBandsRendered{0};
std::atomic<int> deepPercent{-1};

#ifdef KORVIDAX_RENDER_PROBES
void (*pfnProbeBeforeRestartCleared)() = nullptr;
#endif

namespace {

// The test build's probe (render_thread.h); nothing in the program's build.
inline void ProbeBeforeRestartCleared() {
#ifdef KORVIDAX_RENDER_PROBES
    if (pfnProbeBeforeRestartCleared != nullptr) pfnProbeBeforeRestartCleared();
#endif
}

// Puts hps into the colour-table mode the colour values of sColors need:
// RGB values, undithered, for 256 colours; the default table's indices for
// 2 and 16.
void PrepareColorTable(HPS hps, SHORT sColors) {
    if (sColors == 256)
        GpiCreateLogColorTable(hps, LCOL_PURECOLOR, LCOLF_RGB, 0, 0, nullptr);
    else
        GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_INDRGB, 0, 0, nullptr);
}

// What a pass computes from and draws with, taken in the hold that prepares
// it. Every change the window thread makes to these fields comes with
// fRestart in the same hold, so a pass drawn from this copy is the pass that
// reading them afresh at each pel would draw, up to the pel after which the
// restart is seen.
struct PassSnapshot {
    PassFields fields;
    SHORT sColors;
    LONG cxImage, cyImage;
    View view;  // for a view too deep for doubles
};

PassSnapshot SnapshotOf(const RenderJob* pjob) {
    const JobBounds& b = pjob->bounds;
    PassSnapshot snap = {{b.xLeft, b.xRight, b.yBottom, b.yTop, pjob->ulIterations}, pjob->colors.sColors,
                         pjob->cxImage, pjob->cyImage, pjob->view};
    if (snap.view.fractal == Fractal::kJulia) {
        snap.fields.julia = true;
        snap.fields.juliaRe = snap.view.juliaRe;
        snap.fields.juliaIm = snap.view.juliaIm;
    }
    return snap;
}

// The deep frame of the last deep pass: its reference orbit serves the next
// views as long as it can (a zoom into it, a higher limit extends it).
std::shared_ptr<const DeepFrame> pframeLast;

// For a view too deep for doubles, the deep frame of the pass (its
// reference orbit and tables, computed here, reused from the last one where
// they still serve) goes into the fields. False when the restart flag was
// found set first.
bool PrepareDeep(RenderJob* pjob, PassSnapshot* psnap) {
    const View& v = psnap->view;
    if (v.fractal != Fractal::kMandelbrot ||
        !NeedsDeep(v.re.get(), v.im.get(), v.scale.get(), int(psnap->cxImage), int(psnap->cyImage)))
        return true;
    const DeepParams params = {v.re.get(), v.im.get(), v.scale.get(), int(psnap->cxImage), int(psnap->cyImage),
                               psnap->fields.limit};
    deepPercent.store(0, std::memory_order_relaxed);
    std::shared_ptr<const DeepFrame> pframe = PrepareDeepFrame(
        params, pframeLast.get(), &pjob->fRestart.value,
        [](double share) { deepPercent.store(int(share * 100.0), std::memory_order_relaxed); });
    deepPercent.store(-1, std::memory_order_relaxed);
    if (pframe == nullptr) return false;
    pframeLast = pframe;
    psnap->fields.deep = std::move(pframe);
    psnap->fields.flipX = v.flipX;
    psnap->fields.flipY = v.flipY;
    return true;
}

// The engine for the pass's image size: the one there is, or a new one when
// the image has changed size since (the window follows its client). Null
// when the memory for one cannot be had; the thread then iterates alone.
// A job with no window gets a final-only engine, which holds the counts of
// a band of rows instead of the whole picture's.
void FitEngine(std::unique_ptr<RenderEngine>* ppengine, const PassSnapshot& snap, RenderJob* pjob) {
    RenderEngine* pe = ppengine->get();
    if (pe != nullptr && pe->Width() == snap.cxImage && pe->Height() == snap.cyImage) return;
    ppengine->reset();
    const EngineMode mode = {pjob->hwndClient == NULLHANDLE};
    *ppengine = RenderEngine::Create(int(snap.cxImage), int(snap.cyImage), EngineThreads(),
                                     &pjob->fRestart.value, mode);
}

// The colour of each count of the pass up to kTabledCounts, made once per
// pass from the snapshot, so that a pel's hold looks its colour up; counts
// beyond it (limits of a million and more) are coloured by ColorOfCount.
// Static, like the one job it serves: the thread allocates nothing per pass.
constexpr ULONG kTabledCounts = 65536;
LONG alColorOfCount[kTabledCounts];

// The colouring of a view that has one (a palette): the table of its
// colours made once per pass; the colours are RGB values, as in the
// 256-colour mode. A text that does not read (from a file, say) leaves the
// colour mode alone.
ColourMap mapColouring;

bool ColouringOf(const View& view, Colouring* pc) {
    if (view.colouring.empty()) return false;
    Colouring c;
    if (!ParseColouringText(view.colouring, c).empty()) return false;
    *pc = c;
    return true;
}

// The colours of the pass's counts: the palette's (sColors 0 in the
// snapshot, decided when it was taken) or the colour mode's.
void PrepareColorsOfCounts(PassSnapshot* psnap, const Colouring* pcolouring) {
    const PassSnapshot& snap = *psnap;
    const ULONG last = snap.fields.limit < kTabledCounts ? snap.fields.limit : kTabledCounts - 1;
    if (pcolouring != nullptr) {
        mapColouring = MakeColourMap(*pcolouring);
        psnap->fields.smooth = mapColouring.smooth;
        for (ULONG n = 0; n <= last; ++n)
            alColorOfCount[n] = LONG(ColourOf(mapColouring, n, double(n), snap.fields.limit));
        return;
    }
    for (ULONG n = 0; n <= last; ++n) alColorOfCount[n] = ColorOfCount(n, snap.fields.limit, snap.sColors);
}


// What the drawing of a pass reads, in locals of the pass: the job (for its
// restart flag), the engine (null: iterate here), the snapshot's fields,
// the memory space and the image size.
struct PassDrawing {
    RenderJob* pjob;
    RenderEngine* pengine;
    PassFields fields;  // fields.smooth: colour by the smooth values
    SHORT sColors;
    HPS hps;
    LONG cxImage, cyImage;
};

inline LONG ColorOfPassCount(const PassDrawing& d, ULONG n) {
    if (n < kTabledCounts) return alColorOfCount[n];
    if (d.sColors == 0) return LONG(ColourOf(mapColouring, n, double(n), d.fields.limit));
    return ColorOfCount(n, d.fields.limit, d.sColors);
}

// The counts of the grid points of the row of blocks of size s that starts
// at row, by column: the engine's, once it has them; without an engine,
// iterated here into the thread's own row (static, like the one job it
// serves). Null when the restart flag was found set first.
ULONG ausRowCounts[32768];

int aiRowColumns[32768], aiRowRows[32768];
float afRowSmooth[32768];

const ULONG* CountsOfRow(const PassDrawing& d, LONG s, LONG row, const float** pmu) {
    if (d.pengine != nullptr) {
        if (!d.pengine->RowReady(int(s), int(row))) return nullptr;
        if (d.fields.smooth) *pmu = d.pengine->RowSmooth(int(row));
        return d.pengine->RowCounts(int(row));
    }
    const PassFields& f = d.fields;
    *pmu = afRowSmooth;
    if (f.deep != nullptr) {
        int n = 0;
        for (LONG column = 0; column < d.cxImage; column += s, ++n) {
            aiRowColumns[n] = int(f.flipX ? d.cxImage - column : column);
            aiRowRows[n] = int(f.flipY ? d.cyImage - row : row);
        }
        const DeepStop stop = {&d.pjob->fRestart.value, nullptr, 0};
        static ULONG aulDeep[32768];
        if (!DeepCounts(*f.deep, aiRowColumns, aiRowRows, n, aulDeep, &stop)) return nullptr;
        for (LONG column = 0, i = 0; column < d.cxImage; column += s, ++i) {
            ausRowCounts[column] = aulDeep[i];
            afRowSmooth[column] = float(aulDeep[i]);
        }
        return ausRowCounts;
    }
    if (f.julia || f.smooth) {
        for (LONG column = 0; column < d.cxImage; column += s) {
            const double re = PelToRe(f.xLeft, f.xRight, d.cxImage, column);
            const double im = PelToIm(f.yBottom, f.yTop, d.cyImage, row);
            const EscapeValue e = f.julia ? JuliaSmooth(re, im, f.juliaRe, f.juliaIm, f.limit)
                                          : MandelSmooth(re, im, f.limit);
            ausRowCounts[column] = e.count;
            afRowSmooth[column] = float(e.mu);
            if (d.pjob->fRestart) return nullptr;
        }
        return ausRowCounts;
    }
    for (LONG column = 0; column < d.cxImage; column += s) {
        ausRowCounts[column] = MandelIterate(PelToRe(f.xLeft, f.xRight, d.cxImage, column),
                                             PelToIm(f.yBottom, f.yTop, d.cyImage, row), f.limit);
        if (d.pjob->fRestart) return nullptr;
    }
    return ausRowCounts;
}

// The memory space's current colour is this thread's alone: no other thread
// draws on that space (the window thread only copies from it). So within a
// row the colour is set only when it differs from the one set before it;
// each row sets its first. (Neighbouring pels mostly share a colour: in the
// default view 95 % of them.) The caller holds the critical section.
struct RowColor {
    bool fSet = false;
    LONG lColor = 0;
};

inline void SetColorOnce(HPS hps, RowColor* pcur, LONG lColor) {
    if (pcur->fSet && pcur->lColor == lColor) return;
    GpiSetColor(hps, lColor);
    *pcur = {true, lColor};
}

// The row of single pels at row (size 1), each set in its own hold, in the
// colours of counts (by column). False when the restart flag was found set.
inline LONG ColorOfPel(const PassDrawing& d, ULONG n, const float* mu, LONG column) {
    if (mu != nullptr && d.fields.smooth) return LONG(ColourOf(mapColouring, n, double(mu[column]), d.fields.limit));
    return ColorOfPassCount(d, n);
}

bool DrawRowOfPels(const PassDrawing& d, const ULONG* counts, const float* mu, LONG row) {
    // In locals: the stores into the bitmap could otherwise alias d.
    const HPS hps = d.hps;
    const LONG cxImage = d.cxImage;
    const Flag16& fRestart = d.pjob->fRestart;
    RowColor cur;
    for (LONG column = 0; column < cxImage; ++column) {
        const LONG lColor = ColorOfPel(d, counts[column], mu, column);
        DosEnterCritSec();
        SetColorOnce(hps, &cur, lColor);
        const POINTL ptl = {column, row};
        GpiSetPel(hps, &ptl);
        DosExitCritSec();
        if (fRestart) return false;
    }
    return true;
}

// The row of blocks of size s > 1 from row on, each clipped to the image and
// filled in its own hold, in the colours of counts (by column). False when
// the restart flag was found set.
bool DrawRowOfBlocks(const PassDrawing& d, const ULONG* counts, const float* mu, LONG s, LONG row) {
    const HPS hps = d.hps;
    const LONG cxImage = d.cxImage;
    const Flag16& fRestart = d.pjob->fRestart;
    const LONG yTop = row + s < d.cyImage ? row + s : d.cyImage;
    RowColor cur;
    for (LONG column = 0; column < cxImage; column += s) {
        const LONG lColor = ColorOfPel(d, counts[column], mu, column);
        DosEnterCritSec();
        SetColorOnce(hps, &cur, lColor);
        const POINTL aptl[2] = {{column, row}, {column + s < cxImage ? column + s : cxImage, yTop}};
        GpiBitBlt(hps, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_OR);
        DosExitCritSec();
        if (fRestart) return false;
    }
    return true;
}

// Copies the band of rows [row, row + s) to the same place in the window,
// cut at the status line and cxClient wide, if it starts below the status
// line. The caller holds the critical section (the client size is read here).
void CopyBand(const RenderJob* pjob, LONG s, LONG row) {
    Band band = BandAfterRow(row, s, pjob->cxClient, pjob->cyClient, pjob->cyStatus);
    if (!band.copy) return;
    POINTL aptl[3] = {{0, band.row}, {band.cxClient, band.yTop}, {0, band.row}};
    GpiBitBlt(pjob->hpsWindow, pjob->hpsMemory, 3, aptl, ROP_SRCCOPY, BBO_OR);
}

// The end of a pass, completed or abandoned. The test and the set in one
// hold: a restart request (fRestart = 1 and semStart cleared, also in the
// critical section) either is seen here or comes after and clears semStart
// again.
void EndPass(RenderJob* pjob) {
    DosEnterCritSec();
    bool fCompleted = !pjob->fRestart;
    if (fCompleted) DosSemSet(&pjob->semStart);
    DosExitCritSec();
    if (fCompleted) WinPostMsg(pjob->hwndClient, WM_IMAGECOMPLETE, MPVOID, MPVOID);
    DosSemClear(&pjob->semBusy);
}

// One pass, from the erased image to the single pels, or until fRestart is
// found set. A completed pass sets semStart (so the next wait blocks) and
// posts WM_IMAGECOMPLETE; every pass ends with semBusy clear.
void RunPass(RenderJob* pjob, std::unique_ptr<RenderEngine>* ppengine) {
    DosEnterCritSec();
    GpiErase(pjob->hpsMemory);
    PassSnapshot snap = SnapshotOf(pjob);
    // A palette's colours are RGB values, as the 256-colour mode's are.
    Colouring colouring;
    const bool fPalette = ColouringOf(snap.view, &colouring);
    if (fPalette) snap.sColors = 0;  // the colours come from the palette's map
    PrepareColorTable(pjob->hpsWindow, fPalette ? SHORT(256) : snap.sColors);
    PrepareColorTable(pjob->hpsMemory, fPalette ? SHORT(256) : snap.sColors);
    // Cleared after the tables: a request that came since the wait is
    // absorbed by this pass, whose snapshot already has its parameters.
    // An end request is not absorbed: one that came after the thread's last
    // look at fQuit would otherwise hold the closing window for a whole pass
    // (minutes for a deep view); left set, it stops this pass at its first pel.
    // RequestEndAndWait writes fQuit and fRestart in one hold, so it comes
    // wholly before this look or wholly after this clearing.
    const bool fEnding = pjob->fQuit;
    ProbeBeforeRestartCleared();
    if (!fEnding) pjob->fRestart = 0;
    DosExitCritSec();
    PrepareColorsOfCounts(&snap, fPalette ? &colouring : nullptr);
    if (!PrepareDeep(pjob, &snap)) {
        EndPass(pjob);
        return;
    }
    FitEngine(ppengine, snap, pjob);
    RenderEngine* const pengine = ppengine->get();
    if (pengine != nullptr) pengine->BeginPass(snap.fields);

    // The memory space never changes once the thread runs; the image size
    // is the snapshot's (a change of it comes with a restart). The counters
    // are wider than the sizes, so row + s and column + s cannot wrap for
    // any image the platform makes (up to 32767 pels a side). A job with no
    // window, whose coarse sizes nobody sees, draws the 1-pel size alone,
    // every pel of it computed there.
    const PassDrawing d = {pjob, pengine, snap.fields, snap.sColors, pjob->hpsMemory, snap.cxImage, snap.cyImage};
    const LONG sFirst = pjob->hwndClient == NULLHANDLE ? 1 : kFirstBlockSize;
    for (LONG s = sFirst; s > 0; s = NextBlockSize(s)) {
        for (LONG row = 0; row < d.cyImage; row += s) {
            const float* mu = nullptr;
            const ULONG* counts = CountsOfRow(d, s, row, &mu);
            if (counts == nullptr) goto EndOfPass;
            const bool fDrawn =
                s == 1 ? DrawRowOfPels(d, counts, mu, row) : DrawRowOfBlocks(d, counts, mu, s, row);
            if (!fDrawn || pjob->fRestart) goto EndOfPass;
            if (s == 1 && pengine != nullptr) pengine->RowDrawn(int(row));
            DosEnterCritSec();
            CopyBand(pjob, s, row);
            DosExitCritSec();
            cBandsRendered.fetch_add(1, std::memory_order_relaxed);
        }
        if (pjob->fRestart) goto EndOfPass;
    }

EndOfPass:
    EndPass(pjob);
}

}  // namespace

void RenderThread(void* arg) {
    RenderJob* pjob = static_cast<RenderJob*>(arg);
    HAB hab = WinInitialize(0);  // no message queue: this thread only posts
    SetExactFloatState();        // it computes too: with one thread, or a chunk no worker took

    {
        // The engine is made for the first pass's image size (and again when
        // it changes), so the number of computing threads is read then, and
        // a setting made before the window was created counts. Without the
        // memory for an engine the thread iterates each pel itself.
        std::unique_ptr<RenderEngine> pengine;
        while (!pjob->fQuit) {
            DosSemWait(&pjob->semStart, SEM_INDEFINITE_WAIT);
            DosSemSet(&pjob->semBusy);
            // Set before this test: a window thread that set fQuit and then
            // found semBusy clear knows this thread will draw nothing more.
            if (pjob->fQuit) break;
            RunPass(pjob, &pengine);
        }
    }  // the workers end here, before the window learns that this thread has

    DosSemClear(&pjob->semBusy);
    WinTerminate(hab);
    EndThread();
}
