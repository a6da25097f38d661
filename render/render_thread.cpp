// The render thread: waits for a pass request, then refines the off-screen
// image in seven block sizes (64 down to 1), copying each finished band of
// rows to the client window. Every pel or block, every band copy, the
// preparation and the end of a pass run inside the critical section; the
// section is left between any two of them. The counts come from the render
// engine, whose workers compute them ahead on every core, a row of blocks
// at a time, so a hold draws and never iterates. Nothing in the loops
// allocates.
#include "render/render_thread.h"

#include <memory>

#include "platform/platform.h"
#include "render/colors.h"
#include "render/engine.h"
#include "render/engine_threads.h"
#include "render/float_state.h"
#include "render/geometry.h"
#include "render/job.h"
#include "render/mandel.h"
#include "render/schedule.h"

std::atomic<std::uint32_t> cBandsRendered{0};

namespace {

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
};

PassSnapshot SnapshotOf(const RenderJob* pjob) {
    const JobBounds& b = pjob->bounds;
    return {{b.xLeft, b.xRight, b.yBottom, b.yTop, pjob->usIterations}, pjob->colors.sColors};
}

// The colour of each count of the pass up to kTabledCounts, made once per
// pass from the snapshot, so that a pel's hold looks its colour up; counts
// beyond it (limits of a million and more) are coloured by ColorOfCount.
// Static, like the one job it serves: the thread allocates nothing per pass.
constexpr ULONG kTabledCounts = 65536;
LONG alColorOfCount[kTabledCounts];

void PrepareColorsOfCounts(const PassSnapshot& snap) {
    const ULONG last = snap.fields.limit < kTabledCounts ? snap.fields.limit : kTabledCounts - 1;
    for (ULONG n = 0; n <= last; ++n) alColorOfCount[n] = ColorOfCount(n, snap.fields.limit, snap.sColors);
}


// What the drawing of a pass reads, in locals of the pass: the job (for its
// restart flag), the engine (null: iterate here), the snapshot's fields,
// the memory space and the image size.
struct PassDrawing {
    RenderJob* pjob;
    RenderEngine* pengine;
    PassFields fields;
    SHORT sColors;
    HPS hps;
    LONG cxImage, cyImage;
};

inline LONG ColorOfPassCount(const PassDrawing& d, ULONG n) {
    return n < kTabledCounts ? alColorOfCount[n] : ColorOfCount(n, d.fields.limit, d.sColors);
}

// The counts of the grid points of the row of blocks of size s that starts
// at row, by column: the engine's, once it has them; without an engine,
// iterated here into the thread's own row (static, like the one job it
// serves). Null when the restart flag was found set first.
ULONG ausRowCounts[32768];

const ULONG* CountsOfRow(const PassDrawing& d, LONG s, LONG row) {
    if (d.pengine != nullptr)
        return d.pengine->RowReady(int(s), int(row)) ? d.pengine->RowCounts(int(row)) : nullptr;
    const PassFields& f = d.fields;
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
bool DrawRowOfPels(const PassDrawing& d, const ULONG* counts, LONG row) {
    // In locals: the stores into the bitmap could otherwise alias d.
    const HPS hps = d.hps;
    const LONG cxImage = d.cxImage;
    const Flag16& fRestart = d.pjob->fRestart;
    RowColor cur;
    for (LONG column = 0; column < cxImage; ++column) {
        const LONG lColor = ColorOfPassCount(d, counts[column]);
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
bool DrawRowOfBlocks(const PassDrawing& d, const ULONG* counts, LONG s, LONG row) {
    const HPS hps = d.hps;
    const LONG cxImage = d.cxImage;
    const Flag16& fRestart = d.pjob->fRestart;
    const LONG yTop = row + s < d.cyImage ? row + s : d.cyImage;
    RowColor cur;
    for (LONG column = 0; column < cxImage; column += s) {
        const LONG lColor = ColorOfPassCount(d, counts[column]);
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

// One pass, from the erased image to the single pels, or until fRestart is
// found set. A completed pass sets semStart (so the next wait blocks) and
// posts WM_IMAGECOMPLETE; every pass ends with semBusy clear.
void RunPass(RenderJob* pjob, RenderEngine* pengine) {
    DosEnterCritSec();
    GpiErase(pjob->hpsMemory);
    PrepareColorTable(pjob->hpsWindow, pjob->colors.sColors);
    PrepareColorTable(pjob->hpsMemory, pjob->colors.sColors);
    const PassSnapshot snap = SnapshotOf(pjob);
    // Cleared after the tables: a request that came since the wait is
    // absorbed by this pass, whose snapshot already has its parameters.
    // An end request is not absorbed: one that came after the thread's last
    // look at fQuit would otherwise hold the closing window for a whole pass
    // (minutes for a deep view); left set, it stops this pass at its first pel.
    if (!pjob->fQuit) pjob->fRestart = 0;
    DosExitCritSec();
    PrepareColorsOfCounts(snap);
    if (pengine != nullptr) pengine->BeginPass(snap.fields);

    // The image size and the memory space never change once the thread
    // runs. The counters are wider than the sizes, so row + s and column + s
    // cannot wrap for any image the platform makes (up to 32767 pels a side).
    const PassDrawing d = {pjob, pengine, snap.fields, snap.sColors, pjob->hpsMemory, pjob->cxImage, pjob->cyImage};
    for (LONG s = kFirstBlockSize; s > 0; s = NextBlockSize(s)) {
        for (LONG row = 0; row < d.cyImage; row += s) {
            const ULONG* counts = CountsOfRow(d, s, row);
            if (counts == nullptr) goto EndOfPass;
            const bool fDrawn =
                s == 1 ? DrawRowOfPels(d, counts, row) : DrawRowOfBlocks(d, counts, s, row);
            if (!fDrawn || pjob->fRestart) goto EndOfPass;
            DosEnterCritSec();
            CopyBand(pjob, s, row);
            DosExitCritSec();
            cBandsRendered.fetch_add(1, std::memory_order_relaxed);
        }
        if (pjob->fRestart) goto EndOfPass;
    }

EndOfPass:
    // The test and the set in one hold: a restart request (fRestart = 1 and
    // semStart cleared, also in the critical section) either is seen here or
    // comes after and clears semStart again.
    DosEnterCritSec();
    bool fCompleted = !pjob->fRestart;
    if (fCompleted) DosSemSet(&pjob->semStart);
    DosExitCritSec();
    if (fCompleted) WinPostMsg(pjob->hwndClient, WM_IMAGECOMPLETE, MPVOID, MPVOID);
    DosSemClear(&pjob->semBusy);
}

}  // namespace

void RenderThread(void* arg) {
    RenderJob* pjob = static_cast<RenderJob*>(arg);
    HAB hab = WinInitialize(0);  // no message queue: this thread only posts
    SetExactFloatState();        // it computes too: with one thread, or a chunk no worker took

    {
        // The number of computing threads is read now, not earlier, so that
        // a setting made before the window was created counts. Without the
        // memory for an engine the thread iterates each pel itself.
        std::unique_ptr<RenderEngine> pengine = RenderEngine::Create(
            pjob->cxImage, pjob->cyImage, EngineThreads(), &pjob->fRestart.value);
        while (!pjob->fQuit) {
            DosSemWait(&pjob->semStart, SEM_INDEFINITE_WAIT);
            DosSemSet(&pjob->semBusy);
            // Set before this test: a window thread that set fQuit and then
            // found semBusy clear knows this thread will draw nothing more.
            if (pjob->fQuit) break;
            RunPass(pjob, pengine.get());
        }
    }  // the workers end here, before the window learns that this thread has

    DosSemClear(&pjob->semBusy);
    WinTerminate(hab);
    EndThread();
}
