// The render thread: waits for a pass request, then refines the off-screen
// image in seven block sizes (64 down to 1), copying each finished band of
// rows to the client window (a job with no window: in the 1-pel size alone). Every pel or block, every band copy, the
// preparation and the end of a pass run inside the critical section; the
// section is left between any two of them. The counts come from the render
// engine, whose workers compute them ahead on every core, a row of blocks
// at a time, so a hold draws and never iterates. Nothing in the loops
// allocates.
#include "render/render_thread.h"

#include <cmath>
#include <memory>

#include "platform/platform.h"
#include "render/antialias.h"
#include "render/colors.h"
#include "render/palette.h"
#include "render/smooth.h"
#include "render/deep/deep.h"
#include "render/deep_fields.h"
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
void (*pfnProbeInRefinement)() = nullptr;
#endif

namespace {

// The test build's probe (render_thread.h); nothing in the program's build.
inline void ProbeBeforeRestartCleared() {
#ifdef KORVIDAX_RENDER_PROBES
    if (pfnProbeBeforeRestartCleared != nullptr) pfnProbeBeforeRestartCleared();
#endif
}

inline void ProbeInRefinement() {
#ifdef KORVIDAX_RENDER_PROBES
    if (pfnProbeInRefinement != nullptr) pfnProbeInRefinement();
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
    const DeepPrepared prepared = PrepareDeepFields(
        psnap->view, int(psnap->cxImage), int(psnap->cyImage), pframeLast.get(), &pjob->fRestart.value,
        [](double share) { deepPercent.store(int(share * 100.0), std::memory_order_relaxed); }, &psnap->fields);
    deepPercent.store(-1, std::memory_order_relaxed);
    if (prepared == DeepPrepared::kStopped) return false;
    if (prepared == DeepPrepared::kReady) pframeLast = psnap->fields.deep;
    return true;
}

// The engine for the pass's image size: the one there is, or a new one when
// the image has changed size since (the window follows its client). Null
// when the memory for one cannot be had; the thread then iterates alone.
// A job with no window gets a final-only engine, which holds the counts of
// a band of rows instead of the whole picture's.
void FitEngine(std::unique_ptr<RenderEngine>* ppengine, const PassSnapshot& snap, RenderJob* pjob) {
    // An antialiased pass refines from the counts of the whole picture once
    // its single pels are drawn, so a final-only engine then holds them all.
    const int ringRows = snap.view.antialias >= 2 ? int(snap.cyImage) : 0;
    RenderEngine* pe = ppengine->get();
    if (pe != nullptr && pe->Width() == snap.cxImage && pe->Height() == snap.cyImage && pe->RingRows() >= ringRows)
        return;
    ppengine->reset();
    const EngineMode mode = {pjob->hwndClient == NULLHANDLE, ringRows};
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
        psnap->fields.distance = pcolouring->distance;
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
    double pelSpacing = 0;  // the distance between two pels, for distance shading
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

float afRowDistance[32768];

const ULONG* CountsOfRow(const PassDrawing& d, LONG s, LONG row, const float** pmu, const float** pde) {
    if (d.pengine != nullptr) {
        if (!d.pengine->RowReady(int(s), int(row))) return nullptr;
        if (d.fields.smooth) *pmu = d.pengine->RowSmooth(int(row));
        if (d.fields.distance) *pde = d.pengine->RowDistance(int(row));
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
        static double adEscRe[32768], adEscIm[32768];
        if (!DeepCounts(*f.deep, aiRowColumns, aiRowRows, n, aulDeep, &stop, f.smooth ? adEscRe : nullptr,
                        f.smooth ? adEscIm : nullptr))
            return nullptr;
        for (LONG column = 0, i = 0; column < d.cxImage; column += s, ++i) {
            ausRowCounts[column] = aulDeep[i];
            afRowSmooth[column] = f.smooth ? float(DeepSmoothValue(*f.deep, aiRowColumns[i], aiRowRows[i], aulDeep[i],
                                                                   f.limit, adEscRe[i], adEscIm[i]))
                                           : float(aulDeep[i]);
        }
        return ausRowCounts;
    }
    if (f.julia || f.smooth || f.distance) {
        if (f.distance) *pde = afRowDistance;
        for (LONG column = 0; column < d.cxImage; column += s) {
            const double re = PelToRe(f.xLeft, f.xRight, d.cxImage, column);
            const double im = PelToIm(f.yBottom, f.yTop, d.cyImage, row);
            const EscapeValue e =
                f.distance ? (f.julia ? JuliaSmoothDistance(re, im, f.juliaRe, f.juliaIm, f.limit)
                                      : MandelSmoothDistance(re, im, f.limit))
                           : (f.julia ? JuliaSmooth(re, im, f.juliaRe, f.juliaIm, f.limit) : MandelSmooth(re, im, f.limit));
            ausRowCounts[column] = e.count;
            afRowSmooth[column] = float(e.mu);
            afRowDistance[column] = float(e.distance);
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

// Pel (column, row) set to lColor in a hold of its own.
inline void SetPelHeld(HPS hps, RowColor* pcur, LONG column, LONG row, LONG lColor) {
    DosEnterCritSec();
    SetColorOnce(hps, pcur, lColor);
    const POINTL ptl = {column, row};
    GpiSetPel(hps, &ptl);
    DosExitCritSec();
}

// The colour of the count n at column: with smooth values, the palette's
// colour of the pel's; with distances (a palette's distance pass), an
// escaping pel's colour shaded by its distance estimate.
inline LONG ColorOfPel(const PassDrawing& d, ULONG n, const float* mu, const float* de, LONG column) {
    const LONG lColor = mu != nullptr && d.fields.smooth
                            ? LONG(ColourOf(mapColouring, n, double(mu[column]), d.fields.limit))
                            : ColorOfPassCount(d, n);
    if (de == nullptr || n == d.fields.limit) return lColor;
    return LONG(ShadeByDistance(std::uint32_t(lColor), double(de[column]), d.pelSpacing));
}

// The colours of the row of blocks of size s (by column), made before its
// holds: in one loop without them, one pel's colour is worked out while the
// last one's still is (a palette's colour takes a few dozen cycles from the
// smooth value to the table, the shading a square root more), where each
// hold's atomic operations would wait for every one in turn.
LONG alRowColors[32768];

const LONG* ColorsOfRow(const PassDrawing& d, const ULONG* counts, const float* mu, const float* de, LONG s) {
    for (LONG column = 0; column < d.cxImage; column += s)
        alRowColors[column] = ColorOfPel(d, counts[column], mu, de, column);
    return alRowColors;
}

// The row of single pels at row (size 1), each set in its own hold, in the
// colours given (by column). False when the restart flag was found set.
bool DrawRowOfPels(const PassDrawing& d, const LONG* colors, LONG row) {
    // In locals: the stores into the bitmap could otherwise alias d.
    const HPS hps = d.hps;
    const LONG cxImage = d.cxImage;
    const Flag16& fRestart = d.pjob->fRestart;
    RowColor cur;
    for (LONG column = 0; column < cxImage; ++column) {
        const LONG lColor = colors[column];
        SetPelHeld(hps, &cur, column, row, lColor);
        if (fRestart) return false;
    }
    return true;
}

// The row of blocks of size s > 1 from row on, each clipped to the image and
// filled in its own hold, in the colours given (by column). False when the
// restart flag was found set.
bool DrawRowOfBlocks(const PassDrawing& d, const LONG* colors, LONG s, LONG row) {
    const HPS hps = d.hps;
    const LONG cxImage = d.cxImage;
    const Flag16& fRestart = d.pjob->fRestart;
    const LONG yTop = row + s < d.cyImage ? row + s : d.cyImage;
    RowColor cur;
    for (LONG column = 0; column < cxImage; column += s) {
        const LONG lColor = colors[column];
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

// Antialiasing, after the single pels, for a view that asks for it: the
// pels where the picture can alias, computed again from n x n sub-points by
// the refinement's workers, row by row; each refined pel set in its own
// hold, each row copied to the window once drawn. The 2- and 16-colour
// modes stay unrefined (a blend would leave their few colours), and so do
// deep views (the deep engine computes whole pels only) and a pass without
// an engine (there is no image of counts to compare neighbours in).
// Kept from pass to pass while the image keeps its size, as the engine is.
std::unique_ptr<Refinement> prefinement;
static_assert(kMaxAntialias <= kMaxSupersample, "the refinement takes every N a view may ask for");

bool DrawRefinedRow(const PassDrawing& d, const std::uint32_t* colours, LONG row) {
    const HPS hps = d.hps;
    const LONG cxImage = d.cxImage;
    const Flag16& fRestart = d.pjob->fRestart;
    RowColor cur;
    for (LONG column = 0; column < cxImage; ++column) {
        if ((colours[column] & kRefinedPel) == 0) continue;
        const LONG lColor = LONG(colours[column] & ~kRefinedPel);
        SetPelHeld(hps, &cur, column, row, lColor);
        if (fRestart) return false;
    }
    return true;
}

void RefinePass(const PassDrawing& d, int n) {
    if (n < 2 || n > kMaxSupersample || d.pengine == nullptr || d.fields.deep != nullptr) return;
    if (d.sColors != 0 && d.sColors != 256) return;
    Refinement* pr = prefinement.get();
    if (pr == nullptr || pr->Width() != d.cxImage || pr->Height() != d.cyImage) {
        prefinement.reset();
        prefinement = Refinement::Create(int(d.cxImage), int(d.cyImage));
        pr = prefinement.get();
        if (pr == nullptr) return;
    }
    // As many workers as the engine has (the computing threads of the pass).
    pr->Begin({.pass = d.fields, .n = n, .map = d.sColors == 0 ? &mapColouring : nullptr}, d.pengine->RowCounts(0),
              d.pengine->Workers() + 1, &d.pjob->fRestart.value);
    for (LONG row = 0; row < d.cyImage; ++row) {
        if (!pr->RowReady(int(row)) || !DrawRefinedRow(d, pr->RowColours(int(row)), row)) break;
        DosEnterCritSec();
        CopyBand(d.pjob, 1, row);
        DosExitCritSec();
        if (row == 0) ProbeInRefinement();
    }
    pr->End();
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
    // The deep engine has no derivative: a deep view is drawn unshaded.
    if (snap.fields.deep != nullptr) snap.fields.distance = false;
    FitEngine(ppengine, snap, pjob);
    RenderEngine* const pengine = ppengine->get();
    if (pengine != nullptr) pengine->BeginPass(snap.fields);

    // The memory space never changes once the thread runs; the image size
    // is the snapshot's (a change of it comes with a restart). The counters
    // are wider than the sizes, so row + s and column + s cannot wrap for
    // any image the platform makes (up to 32767 pels a side). A job with no
    // window, whose coarse sizes nobody sees, draws the 1-pel size alone,
    // every pel of it computed there.
    const double pelSpacing = std::fabs(snap.fields.xRight - snap.fields.xLeft) / double(snap.cxImage);
    const PassDrawing d = {pjob,         pengine,      snap.fields,  snap.sColors, pjob->hpsMemory,
                           snap.cxImage, snap.cyImage, pelSpacing};
    const LONG sFirst = pjob->hwndClient == NULLHANDLE ? 1 : kFirstBlockSize;
    for (LONG s = sFirst; s > 0; s = NextBlockSize(s)) {
        for (LONG row = 0; row < d.cyImage; row += s) {
            const float* mu = nullptr;
            const float* de = nullptr;
            const ULONG* counts = CountsOfRow(d, s, row, &mu, &de);
            if (counts == nullptr) goto EndOfPass;
            const LONG* colors = ColorsOfRow(d, counts, mu, de, s);
            const bool fDrawn = s == 1 ? DrawRowOfPels(d, colors, row) : DrawRowOfBlocks(d, colors, s, row);
            if (!fDrawn || pjob->fRestart) goto EndOfPass;
            if (s == 1 && pengine != nullptr) pengine->RowDrawn(int(row));
            DosEnterCritSec();
            CopyBand(pjob, s, row);
            DosExitCritSec();
            cBandsRendered.fetch_add(1, std::memory_order_relaxed);
        }
        if (pjob->fRestart) goto EndOfPass;
    }
    RefinePass(d, snap.view.antialias);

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
