// The view the client shows and the history of the views left behind. Every
// change of view goes through SetView: it records the view it leaves, writes
// the job in one hold and requests the new pass. Back, Forward and Default
// View go to a recorded view (or the start-up one).
#include "window/view.h"

#include <string>

#include "render/job.h"
#include "render/job_requests.h"
#include "render/palette.h"
#include "resources/ids.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/notice.h"

VIEWHISTORY vhClient;
VIEW viewStartup;
ViewCause causeLastChange = ViewCause::kStart;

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
    WriteJobView(&rjob, view);
    causeLastChange = cause;
    RequestNewPass(&rjob, hwnd);
    DosExitCritSec();
    NotePassRequested(hwnd);
    if (cause != ViewCause::kHistory && cause != ViewCause::kStart && cause != ViewCause::kLive &&
        !SameView(viewLeft, view))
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
    WriteJobView(&rjob, view);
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
    View to = viewStartup;
    const View now = CurrentView();
    to.iterations = now.iterations;
    to.colors = now.colors;
    to.antialias = now.antialias;
    WinEnableMenuItem(hwndMenu, IDM_DEFAULTVIEW, !SameView(now, to));
    WinCheckMenuItem(hwndMenu, IDM_JULIA, now.fractal == Fractal::kJulia);
    WinCheckMenuItem(hwndMenu, IDM_ANTIALIAS, now.antialias > 1);
    Colouring colouring;
    const bool fPalette = !now.colouring.empty() && ParseColouringText(now.colouring, colouring).empty();
    WinEnableMenuItem(hwndMenu, IDM_DISTANCE, fPalette);
    WinCheckMenuItem(hwndMenu, IDM_DISTANCE, fPalette && colouring.distance);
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
    case IDM_DEFAULTVIEW: {
        // The start-up view with the limit, colours and antialiasing as they are now.
        View now = CurrentView();
        View to = viewStartup;
        to.iterations = now.iterations;
        to.colors = now.colors;
        to.antialias = now.antialias;
        if (!SameView(now, to)) SetView(hwnd, to, ViewCause::kKeys);
        break;
    }
    case IDM_JULIA:
        ToggleJulia(hwnd);
        break;
    case IDM_ANTIALIAS: {
        // Off, or on with the N of --supersample (3 unless it gave 2 to 4);
        // a view like any other change, so Back turns it back.
        View to = CurrentView();
        to.antialias = to.antialias > 1 ? 1 : std::uint8_t(startSupersample >= 2 ? startSupersample : 3);
        SetView(hwnd, to, ViewCause::kKeys);
        break;
    }
    case IDM_DISTANCE:
        ToggleDistance(hwnd);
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

// ---------------------------------------------------------------- distance shading

void ToggleDistance(HWND hwnd) {
    View view = CurrentView();
    Colouring colouring;
    if (view.colouring.empty() || !ParseColouringText(view.colouring, colouring).empty()) return;
    colouring.distance = !colouring.distance;
    view.colouring = ColouringText(colouring);
    SetView(hwnd, view, ViewCause::kKeys);
}

// ---------------------------------------------------------------- Julia

POINTL ptlPointer = {-1, -1};

namespace {

// The Mandelbrot view a Julia set was entered from: the constant follows
// its points, and the way back returns to it.
View viewMandelbrot;
bool fHaveMandelbrot = false;

}  // namespace

void ToggleJulia(HWND hwnd) {
    DosEnterCritSec();
    const View now = rjob.view;
    const int cx = int(rjob.cxImage), cy = int(rjob.cyImage);
    DosExitCritSec();
    if (now.fractal == Fractal::kJulia) {
        View back = fHaveMandelbrot ? viewMandelbrot : viewStartup;
        back.iterations = now.iterations;
        back.colors = now.colors;
        back.antialias = now.antialias;
        back.fractal = Fractal::kMandelbrot;
        SetView(hwnd, back, ViewCause::kKeys);
        return;
    }
    const bool fInside = ptlPointer.x >= 0 && ptlPointer.y >= 0 && ptlPointer.x < cx && ptlPointer.y < cy;
    View julia = now;
    julia.fractal = Fractal::kJulia;
    julia.juliaRe = (fInside ? PelRe(now, cx, ptlPointer.x) : now.re).ToDouble();
    julia.juliaIm = (fInside ? PelIm(now, cy, ptlPointer.y) : now.im).ToDouble();
    // The whole set in view: -2 to 2 by -1.5 to 1.5, fitted to the image.
    View fitted;
    if (!FitDoubleBounds({-2.0, 2.0, -1.5, 1.5}, cx, cy, julia, &fitted)) return;
    viewMandelbrot = now;
    fHaveMandelbrot = true;
    SetView(hwnd, fitted, ViewCause::kKeys);
}

void FollowJuliaConstant(HWND hwnd, LONG x, LONG y) {
    DosEnterCritSec();
    const View now = rjob.view;
    const int cx = int(rjob.cxImage), cy = int(rjob.cyImage);
    DosExitCritSec();
    if (now.fractal != Fractal::kJulia || x < 0 || y < 0 || x >= cx || y >= cy) return;
    const View& from = fHaveMandelbrot ? viewMandelbrot : viewStartup;
    View next = now;
    next.juliaRe = PelRe(from, cx, x).ToDouble();
    next.juliaIm = PelIm(from, cy, y).ToDouble();
    if (!SameView(next, now)) SetView(hwnd, next, ViewCause::kLive);
}
