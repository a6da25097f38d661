// The Options commands: each runs its dialog modally. The three dialogs
// that edit the render job run with the render thread held still, and a
// confirmed one starts a fresh image.
#include "dialogs/command.h"

#include "dialogs/dialogs.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "resources/ids.h"

namespace {

// Runs an editing dialog inside the critical section, so that the render
// thread reads nothing while the dialog writes the job. Any non-zero
// result counts as OK; the dialog has then already written the job, and a
// new pass is requested (flag, semaphore, repaint) before the render
// thread runs again.
void EditJob(HWND hwnd, PFNWP pfnDlgProc, ULONG idDlg, PVOID pFields) {
    DosEnterCritSec();
    if (WinDlgBox(HWND_DESKTOP, hwnd, pfnDlgProc, 0, idDlg, pFields)) {
        RequestNewPass(&rjob, hwnd);
    }
    DosExitCritSec();
}

}  // namespace

MRESULT ClientCommand(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (SHORT1FROMMP(mp1)) {
    case IDM_COORDS:
        EditJob(hwnd, CoordsDlgProc, IDD_COORDS, &rjob.bounds);
        return 0;
    case IDM_COLORS:
        EditJob(hwnd, ColorsDlgProc, IDD_COLORS, &rjob.colors);
        return 0;
    case IDM_ITERATIONS:
        EditJob(hwnd, IterDlgProc, IDD_ITERATIONS, &rjob.usIterations);
        return 0;
    case IDM_ABOUT:
        // Without the critical section: the image goes on being computed.
        WinDlgBox(HWND_DESKTOP, hwnd, AboutDlgProc, 0, IDD_ABOUT, nullptr);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
