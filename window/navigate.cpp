// The wheel and the keys that move the view: zoom about the pointer with
// the wheel, zoom about the centre of the visible part with + and -, pan
// with the arrow keys. Each is a change of view like a zoom selection: the
// view left goes into the history and a new pass starts.
#include "render/job.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/notice.h"
#include "window/view.h"

namespace {

constexpr ULONG ID_WHEEL_TIMER = 1;
// The wheel counts as resting when no notch has come for this long; the
// notches before are one change.
constexpr ULONG WHEEL_REST_MS = 150;

USHORT fWheelPending;  // notches have been gathered into viewWheel
View viewWheel;
SHORT sWheelRest;      // a turn smaller than a notch, kept for the next one

// The part of the image the client shows: its width and height in pels.
void VisiblePart(LONG* pcx, LONG* pcy) {
    LONG cx = rjob.cxClient < rjob.cxImage ? rjob.cxClient : rjob.cxImage;
    LONG cy = rjob.cyClient - rjob.cyStatus;
    if (cy > rjob.cyImage) cy = rjob.cyImage;
    *pcx = cx > 0 ? cx : rjob.cxImage;
    *pcy = cy > 0 ? cy : rjob.cyImage;
}

// view zoomed by factor about pel (x, y) of the image. The caller holds
// the critical section (the image size is read).
View ZoomedAboutPel(const View& view, LONG x, LONG y, double factor) {
    return ZoomedAbout(view, int(rjob.cxImage), int(rjob.cyImage), double(x), double(y), factor);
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
    // A notch that would pass the reachable views is not taken (SetView
    // would refuse the whole gathering).
    for (; notches > 0; --notches) {
        const View next = ZoomedAboutPel(viewWheel, x, y, 0.5);
        if (TooDeep(next)) break;
        viewWheel = next;
    }
    for (; notches < 0; ++notches) {
        const View next = ZoomedAboutPel(viewWheel, x, y, 2.0);
        if (TooWide(next, int(rjob.cxImage), int(rjob.cyImage))) break;
        viewWheel = next;
    }
    const bool fStopped = notches != 0;
    DosExitCritSec();
    if (fStopped)
        ShowStatusNote(hwnd, notches < 0 ? "This is as far out as the program goes."
                                         : "This is as deep as the program goes.");
    fWheelPending = 1;
    WinStartTimer(hab, hwnd, ID_WHEEL_TIMER, WHEEL_REST_MS);
    return 0;
}

MRESULT ClientTimer(HWND hwnd, MPARAM mp1) {
    if (LONGFROMMP(mp1) == ID_WHEEL_TIMER) FlushWheel(hwnd);
    if (LONGFROMMP(mp1) == ID_SIZE_TIMER) SizeSettled(hwnd);
    if (LONGFROMMP(mp1) == ID_PROGRESS_TIMER) ProgressTick(hwnd);
    if (LONGFROMMP(mp1) == ID_NOTICE_TIMER) NoticeTick(hwnd);
    return 0;
}

void FlushWheel(HWND hwnd) {
    if (!fWheelPending) return;
    fWheelPending = 0;
    WinStopTimer(hab, hwnd, ID_WHEEL_TIMER);
    if (!SameView(viewWheel, CurrentView())) SetView(hwnd, viewWheel, ViewCause::kWheel);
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
    View view = CurrentView();
    bool fMove = true;
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
        view = MovedBy(view, (vk == VK_RIGHT ? 0.25 : -0.25) * double(cx), 0);
        break;
    case VK_UP:
    case VK_DOWN:
        view = MovedBy(view, 0, (vk == VK_UP ? 0.25 : -0.25) * double(cy));
        break;
    default:
        if (ch == '+')
            view = ZoomedAboutPel(view, cx / 2, cy / 2, 0.5);
        else if (ch == '-')
            view = ZoomedAboutPel(view, cx / 2, cy / 2, 2.0);
        else
            fMove = false;
    }
    DosExitCritSec();
    if (fMove) SetView(hwnd, view, ViewCause::kKeys);
    return 0;
}
