#include "render/job_requests.h"

void RequestNewPass(RenderJob* pjob, HWND hwnd) {
    pjob->fRestart = 1;
    DosSemClear(&pjob->semStart);
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void RequestEndAndWait(RenderJob* pjob, BOOL fStarted) {
    // fQuit first: a render thread that sees fRestart and abandons its pass
    // then also finds fQuit set before it waits again.
    pjob->fQuit = 1;
    pjob->fRestart = 1;
    DosSemClear(&pjob->semStart);
    if (fStarted) DosSemWait(&pjob->semBusy, SEM_INDEFINITE_WAIT);
}
