// The view the client shows and the history of the views left behind. Every
// change of view goes through SetView: it records the view it leaves, writes
// the job in one hold and requests the new pass. Back, Forward and Default
// View go to a recorded view (or the start-up one).
#include "window/view.h"

#include <string>

#include "render/job.h"
#include "render/job_requests.h"
#include "resources/ids.h"
#include "window/client_internal.h"
#include "window/notice.h"

VIEWHISTORY vhClient;
VIEW viewStartup;
ViewCause causeLastChange = ViewCause::kStart;

namespace {

// Writes view and what the render thread draws from into the job, for the
// job's image size. The caller holds the critical section.
void WriteJob(const View& view) {
    rjob.view = view;
    const DoubleBounds b = DoubleBoundsOf(view, int(rjob.cxImage), int(rjob.cyImage));
    rjob.bounds = {b.xLeft, b.xRight, b.yBottom, b.yTop};
    rjob.ulIterations = view.iterations;
    rjob.usIterations = USHORT(view.iterations < 65535 ? view.iterations : 65535);
    rjob.colors.sColors = view.colors;
}

}  // namespace

View CurrentView() {
    DosEnterCritSec();
    View view = rjob.view;
    DosExitCritSec();
    return view;
}

void StartViewHistory(HWND hwnd) {
    viewStartup = CurrentView();
    ClearHistory(&vhClient);
    UpdateViewMenu(hwnd);
}

BOOL SetView(HWND hwnd, const View& view, ViewCause cause) {
    DosEnterCritSec();
    const int cx = int(rjob.cxImage), cy = int(rjob.cyImage);
    if (TooDeep(view) || TooWide(view, cx, cy)) {
        DosExitCritSec();
        ShowStatusNote(hwnd, TooDeep(view) ? "This is as deep as the program goes."
                                           : "This is as far out as the program goes.");
        return FALSE;
    }
    const View viewLeft = rjob.view;
    WriteJob(view);
    causeLastChange = cause;
    RequestNewPass(&rjob, hwnd);
    DosExitCritSec();
    NotePassRequested(hwnd);
    if (cause != ViewCause::kHistory && cause != ViewCause::kStart && !SameView(viewLeft, view))
        RecordView(&vhClient, viewLeft);
    UpdateViewMenu(hwnd);
    return TRUE;
}

void SetImageSize(HWND hwnd, LONG cx, LONG cy) {
    if (cx <= 0 || cy <= 0) return;
    DosEnterCritSec();
    if (cx == rjob.cxImage && cy == rjob.cyImage) {
        DosExitCritSec();
        return;
    }
    rjob.cxImage = cx;
    rjob.cyImage = cy;
    const View view = rjob.view;
    // A view too wide for the new size still shows: the size is not the user's move.
    WriteJob(view);
    causeLastChange = ViewCause::kResize;
    RequestNewPass(&rjob, hwnd);
    DosExitCritSec();
    NotePassRequested(hwnd);
}

void UpdateViewMenu(HWND hwnd) {
    HWND hwndMenu = WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_MENU);
    if (!hwndMenu) return;
    WinEnableMenuItem(hwndMenu, IDM_BACK, !vhClient.aviewBack.empty());
    WinEnableMenuItem(hwndMenu, IDM_FORWARD, !vhClient.aviewForward.empty());
    WinEnableMenuItem(hwndMenu, IDM_DEFAULTVIEW, !SameView(CurrentView(), viewStartup));
}

MRESULT ViewCommand(HWND hwnd, USHORT idCommand) {
    View viewTo;
    switch (idCommand) {
    case IDM_BACK:
        if (HistoryBack(&vhClient, CurrentView(), &viewTo)) SetView(hwnd, viewTo, ViewCause::kHistory);
        break;
    case IDM_FORWARD:
        if (HistoryForward(&vhClient, CurrentView(), &viewTo)) SetView(hwnd, viewTo, ViewCause::kHistory);
        break;
    case IDM_DEFAULTVIEW:
        if (!SameView(CurrentView(), viewStartup)) SetView(hwnd, viewStartup, ViewCause::kKeys);
        break;
    case IDM_FULLSCREEN: {
        const HWND hwndFrame = WinQueryWindow(hwnd, QW_PARENT);
        WinSetFrameFullScreen(hwndFrame, !WinQueryFrameFullScreen(hwndFrame));
        break;
    }
    }
    UpdateViewMenu(hwnd);
    return 0;
}
