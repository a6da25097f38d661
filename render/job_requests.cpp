#include "render/job_requests.h"

void RequestNewPass(RenderJob* pjob, HWND hwnd) {
    pjob->fRestart = 1;
    DosSemClear(&pjob->semStart);
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void RequestEndAndWait(RenderJob* pjob, LONG tidRender) {
    // fQuit first: a render thread that sees fRestart and abandons its pass
    // then also finds fQuit set before it waits again. Both in one hold: the
    // render thread looks at fQuit and clears fRestart in one hold as it
    // prepares a pass, so the request either comes before that look (and is
    // seen) or after that clearing (and stops the pass at its first pel or
    // block). Between the two, the cleared fRestart would be the only flag
    // the pass and its workers look at, and the whole pass would run while
    // the window waits. The hold costs the window thread at most one of the
    // render thread's holds (a pel, a band copy, a pass's preparation).
    DosEnterCritSec();
    pjob->fQuit = 1;
    pjob->fRestart = 1;
    DosSemClear(&pjob->semStart);
    DosExitCritSec();
    if (tidRender == -1) return;
    DosSemWait(&pjob->semBusy, SEM_INDEFINITE_WAIT);
    // Out of its pass, the thread still ends its workers (which look at
    // fRestart), may set and clear semBusy once more (when it was between
    // two passes) and leaves the window system: the job is the caller's
    // again only once the thread has ended (however early it ended: the
    // platform keeps an ended thread until it is waited for).
    DosWaitThread(tidRender);
}
