// The view the client shows and the history of the views left behind: every
// change that starts a new pass records the view it leaves; Back, Forward
// and Default View go to a recorded view (or the start-up one) and start a
// new pass exactly as a confirmed dialog does.
#include "window/view.h"

#include "render/job.h"
#include "render/job_requests.h"
#include "resources/ids.h"

VIEWHISTORY vhClient;
VIEW viewStartup;

VIEW CurrentView() {
    DosEnterCritSec();
    VIEW view = {rjob.bounds.xLeft,        rjob.bounds.xRight, rjob.bounds.yBottom, rjob.bounds.yTop,
                 rjob.usIterations, rjob.colors.sColors};
    DosExitCritSec();
    return view;
}

void StartViewHistory(HWND hwnd) {
    viewStartup = CurrentView();
    ClearHistory(&vhClient);
    UpdateViewMenu(hwnd);
}

void NoteViewChange(HWND hwnd, const VIEW& viewBefore) {
    if (SameView(CurrentView(), viewBefore)) return;
    RecordView(&vhClient, viewBefore);
    UpdateViewMenu(hwnd);
}

void ShowView(HWND hwnd, const VIEW& view) {
    DosEnterCritSec();
    rjob.bounds.xLeft = view.xLeft;
    rjob.bounds.xRight = view.xRight;
    rjob.bounds.yBottom = view.yBottom;
    rjob.bounds.yTop = view.yTop;
    rjob.usIterations = view.usIterations;
    rjob.colors.sColors = view.sColors;
    RequestNewPass(&rjob, hwnd);
    DosExitCritSec();
}

void ChangeView(HWND hwnd, const VIEW& view) {
    VIEW viewNow = CurrentView();
    if (SameView(view, viewNow)) return;
    RecordView(&vhClient, viewNow);
    ShowView(hwnd, view);
    UpdateViewMenu(hwnd);
}

void UpdateViewMenu(HWND hwnd) {
    HWND hwndMenu = WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_MENU);
    if (!hwndMenu) return;
    WinEnableMenuItem(hwndMenu, IDM_BACK, vhClient.cBack > 0);
    WinEnableMenuItem(hwndMenu, IDM_FORWARD, vhClient.cForward > 0);
    WinEnableMenuItem(hwndMenu, IDM_DEFAULTVIEW, !SameView(CurrentView(), viewStartup));
}

MRESULT ViewCommand(HWND hwnd, USHORT idCommand) {
    VIEW viewTo;
    switch (idCommand) {
    case IDM_BACK:
        if (HistoryBack(&vhClient, CurrentView(), &viewTo)) ShowView(hwnd, viewTo);
        break;
    case IDM_FORWARD:
        if (HistoryForward(&vhClient, CurrentView(), &viewTo)) ShowView(hwnd, viewTo);
        break;
    case IDM_DEFAULTVIEW:
        ChangeView(hwnd, viewStartup);
        break;
    }
    UpdateViewMenu(hwnd);
    return 0;
}
