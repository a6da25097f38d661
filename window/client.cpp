// The client window procedure: message dispatch, creation, size changes,
// destruction and the completion notice.

#include "dialogs/command.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "render/render_thread.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/core/color_mode.h"
#include "window/core/status.h"
#include "window/drag.h"
#include "window/file.h"
#include "window/view.h"
#include "resources/ids.h"

HDC hdcWindow;
HDC hdcMemory;
HBITMAP hbmImage;
SHORT cxStatusText;
SHORT cyDescender;
CHAR szBuffer[CCH_BUFFER];
LONG tidRender = -1;
USHORT usStartIterations = 500;
SHORT sStartColors = 0;

namespace {

constexpr PCSZ szCaption = "Korvidax Set";
constexpr ULONG flPsOptions = PU_PELS | GPIT_MICRO | GPIA_ASSOC;  // 0x5008
constexpr ULONG cbRenderStack = 8192;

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

}  // namespace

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

    // 6: the image is as large as a full-screen client below the menu bar
    // and the status line.
    LONG cxFull = WinQuerySysValue(HWND_DESKTOP, SV_CXFULLSCREEN);
    LONG cyMenu = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    LONG cyFull = WinQuerySysValue(HWND_DESKTOP, SV_CYFULLSCREEN);
    rjob.cxImage = SHORT(cxFull);
    rjob.cyImage = SHORT(SHORT(cyFull) - SHORT(cyMenu) - rjob.cyStatus);

    // 7-9: the off-screen bitmap in the display's preferred format.
    LONG alFormats[2] = {};
    GpiQueryDeviceBitmapFormats(rjob.hpsWindow, 2, alFormats);
    BITMAPINFOHEADER bmp = {12, USHORT(rjob.cxImage), USHORT(rjob.cyImage),
                            USHORT(alFormats[0]), USHORT(alFormats[1])};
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

    // 13-14: start values; the thread counts as busy from the start and
    // the first pass is requested before it exists.
    rjob.fRestart = 1;
    rjob.fQuit = 0;
    rjob.usIterations = usStartIterations;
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
    return 0;
}

MRESULT ClientSize(MPARAM mp2) {
    DosEnterCritSec();
    rjob.cxClient = SHORT(SHORT1FROMMP(mp2));
    rjob.cyClient = SHORT(SHORT2FROMMP(mp2));
    DosExitCritSec();
    return 0;
}

MRESULT ClientDestroy() {
    // A selection still in progress holds the critical section, which keeps
    // the render thread from ever finishing its pass: end it first.
    if (fSelecting) EndSelection();
    DragCancel();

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

MRESULT ClientImageComplete(HWND hwnd) {
    WinMessageBox(HWND_DESKTOP, hwnd, "The image is completed.", szCaption, 0,
                  MB_OK | MB_ICONASTERISK | MB_MOVEABLE);
    return 0;
}

namespace {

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
        if (fSelecting) {
            EndSelection();
            DragCancel();
        }
        if (id == IDM_SAVE || id == IDM_COPY || id == IDM_EXIT) return FileCommand(hwnd, id);
        return ViewCommand(hwnd, id);
    }
    VIEW viewBefore = CurrentView();
    MRESULT mr = ClientCommand(hwnd, msg, mp1, mp2);
    NoteViewChange(hwnd, viewBefore);
    return mr;
}

// Button 1 down ends a selection with its zoom (the view left goes into
// the history); outside a selection it is the press a drag may start from.
MRESULT Button1Down(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    FlushWheel(hwnd);
    if (!fSelecting) {
        DragPress(mp1);
        return ClientButton1Down(hwnd, msg, mp1, mp2);
    }
    VIEW viewBefore = CurrentView();
    MRESULT mr = ClientButton1Down(hwnd, msg, mp1, mp2);
    NoteViewChange(hwnd, viewBefore);
    return mr;
}

MRESULT Button1Up(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    VIEW viewBefore = CurrentView();
    MRESULT mr = ClientButton1Up(hwnd, msg, mp1, mp2);
    NoteViewChange(hwnd, viewBefore);
    return mr;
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
        return ClientDestroy();
    case WM_SIZE:
        return ClientSize(mp2);
    case WM_COMMAND:
        return Command(hwnd, msg, mp1, mp2);
    case WM_PAINT:
        return ClientPaint(hwnd);
    case WM_MOUSEMOVE:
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
