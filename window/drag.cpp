// Drag to zoom: pressing button 1, moving the pointer and releasing marks
// the rectangle as a double-click and a click do. The press is remembered;
// once the pointer has moved far enough with the button held, a selection
// starts anchored at the press (critical section, capture, band), and the
// release ends it with the zoom of the click. A key cancels it as any
// selection.
#include "window/drag.h"

#include "window/client_internal.h"

namespace {

// How far the pointer must move with the button held before a press
// becomes a drag: beyond the host's double-click distance, so that the
// small movement between the clicks of a double-click never starts one.
constexpr LONG DRAG_DISTANCE = 8;

USHORT fPressed;   // button 1 is held since a press outside a selection
USHORT fDragging;  // the selection in progress was started by a drag
POINTL ptlPress;

}  // namespace

void DragPress(MPARAM mp1) {
    fPressed = 1;
    fDragging = 0;
    ptlPress = {SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1))};
}

void DragMove(HWND hwnd, MPARAM mp1) {
    if (!fPressed || fSelecting) return;
    LONG dx = SHORT(SHORT1FROMMP(mp1)) - ptlPress.x, dy = SHORT(SHORT2FROMMP(mp1)) - ptlPress.y;
    if (dx < DRAG_DISTANCE && -dx < DRAG_DISTANCE && dy < DRAG_DISTANCE && -dy < DRAG_DISTANCE) return;
    // The selection starts as a double-click at the press would start it.
    ClientButton1DblClk(hwnd, WM_BUTTON1DBLCLK, MPFROM2SHORT(USHORT(ptlPress.x), USHORT(ptlPress.y)),
                        MPVOID);
    fDragging = 1;
}

MRESULT ClientButton1Up(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    fPressed = 0;
    if (fDragging) {
        fDragging = 0;
        // The release ends the selection as the click of a two-click one does.
        if (fSelecting) {
            fDragSelection = 1;
            ClientButton1Down(hwnd, WM_BUTTON1DOWN, mp1, mp2);
            fDragSelection = 0;
        }
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void DragCancel() {
    fPressed = 0;
    fDragging = 0;
}
