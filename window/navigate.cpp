// The wheel and the keys that move the view: zoom about the pointer with
// the wheel, zoom about the centre of the visible part with + and -, pan
// with the arrow keys. Each is a change of view like a zoom selection: the
// view left goes into the history and a new pass starts.
#include "render/job.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/core/view_moves.h"
#include "window/view.h"

namespace {

constexpr ULONG ID_WHEEL_TIMER = 1;
// The wheel counts as resting when no notch has come for this long; the
// notches before are one change.
constexpr ULONG WHEEL_REST_MS = 150;

USHORT fWheelPending;  // notches have been gathered into viewWheel
VIEW viewWheel;
SHORT sWheelRest;      // a turn smaller than a notch, kept for the next one

// The part of the image the client shows: its width and height in pels.
void VisiblePart(LONG* pcx, LONG* pcy) {
    LONG cx = rjob.cxClient < rjob.cxImage ? rjob.cxClient : rjob.cxImage;
    LONG cy = rjob.cyClient - rjob.cyStatus;
    if (cy > rjob.cyImage) cy = rjob.cyImage;
    *pcx = cx > 0 ? cx : rjob.cxImage;
    *pcy = cy > 0 ? cy : rjob.cyImage;
}

// view zoomed by factor about pel (x, y) of the image.
VIEW ZoomedAbout(VIEW view, LONG x, LONG y, double factor) {
    PlaneRange re = ZoomAbout(view.xLeft, view.xRight, x, rjob.cxImage, factor);
    PlaneRange im = ZoomAbout(view.yBottom, view.yTop, y, rjob.cyImage, factor);
    view.xLeft = re.lower;
    view.xRight = re.upper;
    view.yBottom = im.lower;
    view.yTop = im.upper;
    return view;
}

}  // namespace

MRESULT ClientWheel(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    if (fSelecting) return 0;
    LONG x = SHORT(SHORT1FROMMP(mp1)), y = SHORT(SHORT2FROMMP(mp1));
    int turn = sWheelRest + SHORT(SHORT1FROMMP(mp2));
    int notches = turn / WHEEL_DELTA;
    sWheelRest = SHORT(turn - notches * WHEEL_DELTA);
    if (notches == 0) return 0;

    if (!fWheelPending) viewWheel = CurrentView();
    DosEnterCritSec();  // the image's size and the client's stay as they are meanwhile
    for (; notches > 0; --notches) viewWheel = ZoomedAbout(viewWheel, x, y, 0.5);
    for (; notches < 0; ++notches) viewWheel = ZoomedAbout(viewWheel, x, y, 2.0);
    DosExitCritSec();
    fWheelPending = 1;
    WinStartTimer(hab, hwnd, ID_WHEEL_TIMER, WHEEL_REST_MS);
    return 0;
}

MRESULT ClientTimer(HWND hwnd, MPARAM mp1) {
    if (LONGFROMMP(mp1) == ID_WHEEL_TIMER) FlushWheel(hwnd);
    return 0;
}

void FlushWheel(HWND hwnd) {
    if (!fWheelPending) return;
    fWheelPending = 0;
    WinStopTimer(hab, hwnd, ID_WHEEL_TIMER);
    ChangeView(hwnd, viewWheel);
}

MRESULT ClientKey(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    USHORT fs = SHORT1FROMMP(mp1);
    if (fs & KC_KEYUP) return 0;
    // Keys with Ctrl or Alt belong to the menu.
    if (fs & (KC_CTRL | KC_ALT)) return 0;
    USHORT ch = (fs & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
    USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;

    DosEnterCritSec();
    LONG cx, cy;
    VisiblePart(&cx, &cy);
    VIEW view = CurrentView();
    bool fMove = true;
    PlaneRange r;
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
        r = PanBy(view.xLeft, view.xRight, cx, rjob.cxImage, vk == VK_RIGHT ? 0.25 : -0.25);
        view.xLeft = r.lower;
        view.xRight = r.upper;
        break;
    case VK_UP:
    case VK_DOWN:
        r = PanBy(view.yBottom, view.yTop, cy, rjob.cyImage, vk == VK_UP ? 0.25 : -0.25);
        view.yBottom = r.lower;
        view.yTop = r.upper;
        break;
    default:
        if (ch == '+')
            view = ZoomedAbout(view, cx / 2, cy / 2, 0.5);
        else if (ch == '-')
            view = ZoomedAbout(view, cx / 2, cy / 2, 2.0);
        else
            fMove = false;
    }
    DosExitCritSec();
    if (fMove) ChangeView(hwnd, view);
    return 0;
}
