// Mouse and keyboard: the pointer readout in the status strip and the
// rubber-band zoom. A selection runs from a double-click with button 1 to
// the next click with button 1 (zoom) or the next key (cancel); for all of
// it the window thread holds the critical section, so the render thread
// stands still and the view cannot change under the band.
#include "render/job.h"
#include "window/client_internal.h"
#include "window/core/status.h"
#include "window/view.h"

USHORT fSelecting;
USHORT fDragSelection;
POINTL ptlAnchor;
POINTL ptlCurrent;

namespace {

// The pointer position of a mouse message: signed 16-bit halves of mp1.
POINTL PointerOf(MPARAM mp1) {
    return {SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1))};
}

// Whether the rectangle between two corners has no width or no height.
bool NoArea(POINTL ptl1, POINTL ptl2) { return ptl1.x == ptl2.x || ptl1.y == ptl2.y; }

}  // namespace

void InvertZoomRect(HPS hps, POINTL ptl1, POINTL ptl2) {
    if (NoArea(ptl1, ptl2)) return;
    RECTL rcl;
    rcl.xLeft = ptl1.x < ptl2.x ? ptl1.x : ptl2.x;
    rcl.yBottom = ptl1.y < ptl2.y ? ptl1.y : ptl2.y;
    rcl.xRight = ptl1.x < ptl2.x ? ptl2.x : ptl1.x;
    rcl.yTop = ptl1.y < ptl2.y ? ptl2.y : ptl1.y;
    WinInvertRect(hps, &rcl);
}

void EndSelection() {
    fSelecting = 0;
    InvertZoomRect(rjob.hpsWindow, ptlAnchor, ptlCurrent);
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    DosExitCritSec();
}

MRESULT ClientMouseMove(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    POINTL ptl = PointerOf(mp1);
    if (fSelecting) {
        InvertZoomRect(rjob.hpsWindow, ptlAnchor, ptlCurrent);
        ptlCurrent = ptl;
        InvertZoomRect(rjob.hpsWindow, ptlAnchor, ptlCurrent);
    } else {
        DosEnterCritSec();
    }

    GpiSetBackMix(rjob.hpsWindow, BM_OVERPAINT);
    const std::string text = ViewReadout(rjob.view, int(rjob.cxImage), int(rjob.cyImage), ptl.x, ptl.y);
    POINTL ptlText = {cxStatusText, StatusBaseline(SHORT(rjob.cyClient), SHORT(rjob.cyStatus), cyDescender)};
    GpiCharStringAt(rjob.hpsWindow, &ptlText, LONG(text.size()), text.c_str());

    if (!fSelecting) DosExitCritSec();
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT ClientButton1DblClk(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (!fSelecting) {
        DosEnterCritSec();  // held until the selection ends
        fSelecting = 1;
        WinSetCapture(HWND_DESKTOP, hwnd);
        ptlCurrent = ptlAnchor = PointerOf(mp1);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT ClientButton1Down(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (fSelecting && NoArea(ptlAnchor, PointerOf(mp1))) {
        // A click in the anchor's column or row (a triple-click among them)
        // marks no area: a view of no width or height would be one colour
        // all over. It cancels the selection, as a key does.
        EndSelection();
    } else if (fSelecting) {
        fSelecting = 0;
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        ptlCurrent = PointerOf(mp1);
        InvertZoomRect(rjob.hpsWindow, ptlAnchor, ptlCurrent);

        const View view = Selected(rjob.view, int(rjob.cxImage), int(rjob.cyImage), ptlAnchor.x,
                                   ptlAnchor.y, ptlCurrent.x, ptlCurrent.y);
        SetView(hwnd, view, fDragSelection ? ViewCause::kDrag : ViewCause::kSelection);
        DosExitCritSec();  // entered at the selection's start
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT ClientChar() {
    if (fSelecting) EndSelection();
    return 0;
}
