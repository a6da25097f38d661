// The reference of the render benchmark: the render thread as it was before
// the engine, computing every point itself with MandelIterate inside the
// hold of its pel, on one core. Kept here, in the benchmark only, so that
// the engine is measured against it in the same run. It follows the
// protocol of render/job.h as the library's thread does: the benchmark
// requests passes and the end with the same calls and holds.

#include "platform/platform.h"
#include "render/colors.h"
#include "render/geometry.h"
#include "render/job.h"
#include "render/mandel.h"
#include "render/schedule.h"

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

// Computes the pel (column, row) from the job as it is now and fills its
// block of size s (clipped to the image) in the pel's colour, or sets the
// single pel at size 1. The caller holds the critical section.
void DrawPelOrBlock(const RenderJob* pjob, SHORT s, SHORT column, SHORT row) {
    double re = PelToRe(pjob->bounds.xLeft, pjob->bounds.xRight, pjob->cxImage, column);
    double im = PelToIm(pjob->bounds.yBottom, pjob->bounds.yTop, pjob->cyImage, row);
    USHORT usCount = MandelIterate(re, im, pjob->usIterations);
    LONG lColor = ColorOfCount(usCount, pjob->usIterations, pjob->colors.sColors);
    GpiSetColor(pjob->hpsMemory, lColor);

    POINTL aptl[2];
    if (s > 1) {
        Block b = ClipBlock(column, row, s, pjob->cxImage, pjob->cyImage);
        aptl[0] = {b.x0, b.y0};
        aptl[1] = {b.x1, b.y1};
        GpiBitBlt(pjob->hpsMemory, NULLHANDLE, 2, aptl, ROP_PATCOPY, BBO_OR);
    } else {
        aptl[0] = {column, row};
        GpiSetPel(pjob->hpsMemory, &aptl[0]);
    }
}

// Copies the band of rows [row, row + s) to the same place in the window,
// cut at the status line and cxClient wide, if it starts below the status
// line. The caller holds the critical section (the client size is read here).
void CopyBand(const RenderJob* pjob, SHORT s, SHORT row) {
    Band band = BandAfterRow(row, s, pjob->cxClient, pjob->cyClient, pjob->cyStatus);
    if (!band.copy) return;
    POINTL aptl[3] = {{0, band.row}, {band.cxClient, band.yTop}, {0, band.row}};
    GpiBitBlt(pjob->hpsWindow, pjob->hpsMemory, 3, aptl, ROP_SRCCOPY, BBO_OR);
}

// One pass, from the erased image to the single pels, or until fRestart is
// found set. A completed pass sets semStart (so the next wait blocks) and
// posts WM_IMAGECOMPLETE; every pass ends with semBusy clear.
void RunPass(RenderJob* pjob) {
    DosEnterCritSec();
    GpiErase(pjob->hpsMemory);
    PrepareColorTable(pjob->hpsWindow, pjob->colors.sColors);
    PrepareColorTable(pjob->hpsMemory, pjob->colors.sColors);
    // Cleared after the tables: a request that came since the wait is
    // absorbed by this pass, which reads every parameter afresh at each pel.
    // An end request is not absorbed: one that came after the thread's last
    // look at fQuit would otherwise hold the closing window for a whole pass
    // (minutes for a deep view); left set, it stops this pass at its first pel.
    // The look and the clearing are in this one hold, and the end request
    // (RequestEndAndWait, which the benchmark uses for this thread too)
    // writes fQuit and fRestart in one hold, so it cannot come between them.
    if (!pjob->fQuit) pjob->fRestart = 0;
    DosExitCritSec();

    // The image size never changes once the thread runs.
    const SHORT cxImage = pjob->cxImage;
    const SHORT cyImage = pjob->cyImage;

    for (SHORT s = kFirstBlockSize; s > 0; s = SHORT(NextBlockSize(s))) {
        for (SHORT row = 0; row < cyImage; row = SHORT(row + s)) {
            for (SHORT column = 0; column < cxImage; column = SHORT(column + s)) {
                DosEnterCritSec();
                DrawPelOrBlock(pjob, s, column, row);
                DosExitCritSec();
                if (pjob->fRestart) goto EndOfPass;
            }
            if (pjob->fRestart) goto EndOfPass;
            DosEnterCritSec();
            CopyBand(pjob, s, row);
            DosExitCritSec();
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

void ReferenceRenderThread(void* arg) {
    RenderJob* pjob = static_cast<RenderJob*>(arg);
    HAB hab = WinInitialize(0);  // no message queue: this thread only posts

    while (!pjob->fQuit) {
        DosSemWait(&pjob->semStart, SEM_INDEFINITE_WAIT);
        DosSemSet(&pjob->semBusy);
        // Set before this test: a window thread that set fQuit and then found
        // semBusy clear knows this thread will draw nothing more.
        if (pjob->fQuit) break;
        RunPass(pjob);
    }

    DosSemClear(&pjob->semBusy);
    WinTerminate(hab);
    EndThread();
}
