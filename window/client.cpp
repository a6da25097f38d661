// The client window procedure: message dispatch, creation, size changes,
// destruction and the completion notice.

#include "dialogs/command.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "render/render_thread.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/core/color_mode.h"
#include "window/core/start_view.h"
#include "window/core/status.h"
#include "window/drag.h"
#include "window/file.h"
#include "window/notice.h"
#include "window/view.h"
#include "resources/ids.h"

HDC hdcWindow;
HDC hdcMemory;
HBITMAP hbmImage;
SHORT cxStatusText;
SHORT cyDescender;
CHAR szBuffer[CCH_BUFFER];
LONG tidRender = -1;
ULONG ulStartIterations = 500;
SHORT sStartColors = 0;
StartRequest startRequest;
BOOL fStartIterationsGiven;
std::string startColouring;
int startSupersample;

namespace {

constexpr PCSZ szCaption = "Korvidax Set";
constexpr ULONG flPsOptions = PU_PELS | GPIT_MICRO | GPIA_ASSOC;  // 0x5008
constexpr ULONG cbRenderStack = 8192;
// The client's size counts as settled when it has not changed for this
// long: one pass per settled size, not one per step of a drag.
constexpr ULONG SIZE_SETTLE_MS = 100;
// The image has taken a size from the client (the first one is taken at once).
BOOL fImageSized;
// The largest image: the bitmap's size, that of the screen.
LONG cxBitmap, cyBitmap;

// The render thread's stack area. The platform runs the thread on a stack
// of its own (the host needs more than 8 KB) but takes the area all the same.
alignas(16) BYTE abRenderStack[cbRenderStack];

void ShowFailure(HWND hwnd, PCSZ pszText) {
    WinMessageBox(HWND_DESKTOP, hwnd, pszText, szCaption, 0,
                  MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
}

// Releases what creation made so far, so a refused window leaves nothing
// behind. Handles that were never made are 0 and skipped.
void ReleaseGraphics() {
    if (rjob.hpsMemory && hbmImage) GpiSetBitmap(rjob.hpsMemory, NULLHANDLE);
    if (rjob.hpsWindow) GpiDestroyPS(rjob.hpsWindow);
    if (rjob.hpsMemory) GpiDestroyPS(rjob.hpsMemory);
    if (hdcMemory) DevCloseDC(hdcMemory);
    if (hbmImage) GpiDeleteBitmap(hbmImage);
    rjob.hpsWindow = rjob.hpsMemory = NULLHANDLE;
    hdcMemory = NULLHANDLE;
    hbmImage = NULLHANDLE;
}

// The first view, asked for on the command line (or the job's bounds),
// fitted to a cx x cy image.
View FirstView(LONG cx, LONG cy) {
    View base;
    base.iterations = ulStartIterations;
    base.colors = rjob.colors.sColors;
    View view;
    std::string message;
    if (!StartViewOf(startRequest, int(cx), int(cy), base, &view, &message))
        FitDoubleBounds({-2.25, 1.75, -1.5, 1.5}, int(cx), int(cy), base, &view);
    if (fStartIterationsGiven) view.iterations = ulStartIterations;
    if (!startColouring.empty()) view.colouring = startColouring;
    if (startSupersample > 0) view.antialias = std::uint8_t(startSupersample);
    return view;
}

}  // namespace

BOOL ImageSized() { return fImageSized; }

MRESULT ClientCreate(HWND hwnd) {
    SIZEL sizl = {0, 0};
    tidRender = -1;

    // 1-2: the window's device context and its presentation space.
    hdcWindow = WinOpenWindowDC(hwnd);
    rjob.hpsWindow = GpiCreatePS(hab, hdcWindow, &sizl, flPsOptions);

    // 3: measure the status line with the text of four zeros.
    int cch = FormatStatusText(szBuffer, sizeof szBuffer, 0.0, 0.0, 0.0, 0.0);
    POINTL aptl[TXTBOX_COUNT] = {};
    GpiQueryTextBox(rjob.hpsWindow, cch, szBuffer, TXTBOX_COUNT, aptl);
    cxStatusText = SHORT(aptl[TXTBOX_CONCAT].x);
    cyDescender = SHORT(-aptl[TXTBOX_BOTTOMLEFT].y);
    rjob.cyStatus = SHORT(aptl[TXTBOX_TOPLEFT].y + cyDescender);

    // 4-5: the memory device context and its presentation space.
    hdcMemory = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    rjob.hpsMemory = GpiCreatePS(hab, hdcMemory, &sizl, flPsOptions);

    // 6: the bitmap is as large as the screen below the status line: the
    // largest image the client can show. The image itself follows the
    // client's size (SetImageSize); until the first size it is the bitmap's.
    cxBitmap = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    cyBitmap = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) - rjob.cyStatus;
    if (cyBitmap < 1) cyBitmap = 1;
    rjob.cxImage = cxBitmap;
    rjob.cyImage = cyBitmap;
    fImageSized = FALSE;

    // 7-9: the off-screen bitmap in the display's preferred format.
    LONG alFormats[2] = {};
    GpiQueryDeviceBitmapFormats(rjob.hpsWindow, 2, alFormats);
    BITMAPINFOHEADER bmp = {12, USHORT(cxBitmap), USHORT(cyBitmap), USHORT(alFormats[0]),
                            USHORT(alFormats[1])};
    hbmImage = GpiCreateBitmap(rjob.hpsMemory, &bmp, 0, nullptr, nullptr);
    if (!hbmImage) {
        ShowFailure(hwnd, "Could not create bitmap for storing image.");
        ReleaseGraphics();
        return 1;
    }

    // 10: select and erase it.
    GpiSetBitmap(rjob.hpsMemory, hbmImage);
    GpiErase(rjob.hpsMemory);

    // 11-12: the colour modes the display allows.
    LONG lColors = 0;
    DevQueryCaps(hdcWindow, CAPS_COLORS, 1, &lColors);
    ColorMode mode = ColorModeFromCount(lColors);
    rjob.colors.f16Colors = mode.f16Colors;
    rjob.colors.f256Colors = mode.f256Colors;
    rjob.colors.sColors = StartColorMode(mode, sStartColors);

    // 13-14: start values: the view asked for, fitted to the image; the
    // thread counts as busy from the start and the first pass is requested
    // before it exists.
    if (startRequest.kind == StartRequest::Kind::kBounds) {
        const JobBounds& b = rjob.bounds;
        startRequest.bounds = {b.xLeft, b.xRight, b.yBottom, b.yTop};
    }
    WriteJobView(&rjob, FirstView(rjob.cxImage, rjob.cyImage));
    rjob.fRestart = 1;
    rjob.fQuit = 0;
    rjob.hwndClient = hwnd;
    DosSemSet(&rjob.semBusy);
    DosSemClear(&rjob.semStart);

    // 15: the render thread.
    tidRender = BeginThread(RenderThread, abRenderStack, cbRenderStack, &rjob);
    if (tidRender == -1) {
        ShowFailure(hwnd, "Could not create second thread.");
        ReleaseGraphics();
        return 1;
    }
    StartViewHistory(hwnd);
    UpdateNoticeMenu(hwnd);
    NotePassRequested(hwnd);
    return 0;
}

// The image for a client of this size: the part below the status line, at
// most the bitmap's size (a client larger than the screen shows the
// screen-sized image in its lower-left corner).
static void ImageForClient(LONG cxClient, LONG cyClient, LONG* pcx, LONG* pcy) {
    LONG cx = cxClient, cy = cyClient - rjob.cyStatus;
    *pcx = cx < cxBitmap ? cx : cxBitmap;
    *pcy = cy < cyBitmap ? cy : cyBitmap;
}

MRESULT ClientSize(HWND hwnd, MPARAM mp2) {
    DosEnterCritSec();
    rjob.cxClient = USHORT(SHORT1FROMMP(mp2));
    rjob.cyClient = USHORT(SHORT2FROMMP(mp2));
    LONG cx, cy;
    ImageForClient(rjob.cxClient, rjob.cyClient, &cx, &cy);
    DosExitCritSec();
    if (cx <= 0 || cy <= 0) return 0;  // minimised: the image stays as it is
    // The sizes the window takes while it is still starting (before its
    // first picture is complete) are taken at once, with the first view
    // fitted to them, so the first picture is of the size it is shown at
    // and ends as the start-up's does (unless the view has been changed
    // meanwhile).
    if (!fImageSized || (cCompletions == 0 && causeLastChange == ViewCause::kStart)) {
        fImageSized = TRUE;
        DosEnterCritSec();
        const bool fNewSize = cx != rjob.cxImage || cy != rjob.cyImage;
        DosExitCritSec();
        if (!fNewSize) return 0;
        const bool fFirstView = SameView(CurrentView(), viewStartup);
        SetImageSize(hwnd, cx, cy);
        if (fFirstView) {
            SetView(hwnd, FirstView(cx, cy), ViewCause::kStart);
            StartViewHistory(hwnd);
        }
        return 0;
    }
    WinStartTimer(hab, hwnd, ID_SIZE_TIMER, SIZE_SETTLE_MS);
    return 0;
}

void SizeSettled(HWND hwnd) {
    WinStopTimer(hab, hwnd, ID_SIZE_TIMER);
    DosEnterCritSec();
    LONG cx, cy;
    ImageForClient(rjob.cxClient, rjob.cyClient, &cx, &cy);
    DosExitCritSec();
    SetImageSize(hwnd, cx, cy);
}

MRESULT ClientDestroy(HWND hwnd) {
    // A selection still in progress holds the critical section, which keeps
    // the render thread from ever finishing its pass: end it first.
    if (fSelecting) EndSelection();
    DragCancel();
    // The client's timers go with it.
    for (ULONG id : {ULONG(1), ID_SIZE_TIMER, ID_PROGRESS_TIMER, ID_NOTICE_TIMER}) WinStopTimer(hab, hwnd, id);

    // Wait until the render thread has ended. If it was never started,
    // there is nothing to wait for.
    RequestEndAndWait(&rjob, tidRender);
    tidRender = -1;

    GpiSetBitmap(rjob.hpsMemory, NULLHANDLE);
    GpiDestroyPS(rjob.hpsWindow);
    GpiDestroyPS(rjob.hpsMemory);
    DevCloseDC(hdcMemory);
    GpiDeleteBitmap(hbmImage);
    rjob.hpsWindow = rjob.hpsMemory = NULLHANDLE;
    hdcMemory = NULLHANDLE;
    hbmImage = NULLHANDLE;
    return 0;
}


namespace {

// A confirmed Options dialog's view (called inside the dialog's hold).
void SetDialogView(HWND hwnd, const View& view) { SetView(hwnd, view, ViewCause::kDialog); }

// The commands of the menu bar. File and View are the window's own; they
// act as a key does during a selection, which they cancel first. The
// Options commands may change the view, which then goes into the history.
MRESULT Command(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    FlushWheel(hwnd);
    USHORT id = SHORT1FROMMP(mp1);
    switch (id) {
    case IDM_SAVE:
    case IDM_COPY:
    case IDM_EXIT:
    case IDM_BACK:
    case IDM_FORWARD:
    case IDM_DEFAULTVIEW:
    case IDM_OPENLOCATION:
    case IDM_SAVELOCATION:
    case IDM_COPYLOCATION:
    case IDM_FULLSCREEN:
    case IDM_NOTICE:
    case IDM_JULIA:
    case IDM_ANTIALIAS:
    case IDM_DISTANCE:
        if (fSelecting) {
            EndSelection();
            DragCancel();
        }
        if (id == IDM_NOTICE) {
            ToggleCompletionNotice(hwnd);
            return 0;
        }
        if (id == IDM_BACK || id == IDM_FORWARD || id == IDM_DEFAULTVIEW || id == IDM_FULLSCREEN ||
            id == IDM_JULIA || id == IDM_ANTIALIAS || id == IDM_DISTANCE)
            return ViewCommand(hwnd, id);
        return FileCommand(hwnd, id);
    }
    return ClientCommand(hwnd, msg, mp1, mp2, SetDialogView);
}

// Button 1 down ends a selection with its zoom (the view left goes into
// the history); outside a selection it is the press a drag may start from.
MRESULT Button1Down(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    FlushWheel(hwnd);
    if (!fSelecting) {
        DragPress(mp1);
        return ClientButton1Down(hwnd, msg, mp1, mp2);
    }
    return ClientButton1Down(hwnd, msg, mp1, mp2);
}

MRESULT Button1Up(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return ClientButton1Up(hwnd, msg, mp1, mp2);
}

// Any key cancels a selection; outside one, + - and the arrows move the view.
MRESULT Char(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    if (fSelecting) {
        DragCancel();
        return ClientChar();
    }
    FlushWheel(hwnd);
    return ClientKey(hwnd, mp1, mp2);
}

}  // namespace

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        return ClientCreate(hwnd);
    case WM_DESTROY:
        return ClientDestroy(hwnd);
    case WM_SIZE:
        return ClientSize(hwnd, mp2);
    case WM_COMMAND:
        return Command(hwnd, msg, mp1, mp2);
    case WM_PAINT:
        return ClientPaint(hwnd);
    case WM_MOUSEMOVE:
        ptlPointer = {SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1))};
        if ((SHORT2FROMMP(mp2) & KC_SHIFT) && !fSelecting) FollowJuliaConstant(hwnd, ptlPointer.x, ptlPointer.y);
        DragMove(hwnd, mp1);
        return ClientMouseMove(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
        return Button1Down(hwnd, msg, mp1, mp2);
    case WM_BUTTON1UP:
        return Button1Up(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DBLCLK:
        FlushWheel(hwnd);
        return ClientButton1DblClk(hwnd, msg, mp1, mp2);
    case WM_CHAR:
        return Char(hwnd, mp1, mp2);
    case WM_MOUSEWHEEL:
        return ClientWheel(hwnd, mp1, mp2);
    case WM_TIMER:
        return ClientTimer(hwnd, mp1);
    case WM_IMAGECOMPLETE:
        return ClientImageComplete(hwnd);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
