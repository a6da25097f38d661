// The Options commands: each runs its dialog modally. The three dialogs
// that edit the view run with the render thread held still, on a copy of
// the job's view; a confirmed one hands the new view to the window's one
// function that changes it, before the render thread runs again.
#include "dialogs/command.h"

#include "dialogs/dialogs.h"
#include "render/job.h"
#include "render/palette.h"
#include "resources/ids.h"

namespace {

// Runs an editing dialog inside the critical section, so that the render
// thread reads nothing meanwhile. Any non-zero result counts as OK.
void EditView(HWND hwnd, USHORT id, PFNSETVIEW pfnSetView) {
    DosEnterCritSec();
    // The job's own limit and colours are the view's; the dialogs show them.
    View view = rjob.view;
    view.iterations = rjob.ulIterations;
    view.colors = rjob.colors.sColors;
    BOOL fOk = FALSE;
    switch (id) {
    case IDM_COORDS: {
        COORDSEDIT edit = {view, rjob.cxImage, rjob.cyImage};
        fOk = WinDlgBox(HWND_DESKTOP, hwnd, CoordsDlgProc, 0, IDD_COORDS, &edit) != 0;
        view = edit.view;
        break;
    }
    case IDM_COLORS: {
        JobColors colors = rjob.colors;
        colors.sColors = view.colors;
        fOk = WinDlgBox(HWND_DESKTOP, hwnd, ColorsDlgProc, 0, IDD_COLORS, &colors) != 0;
        view.colors = colors.sColors;
        if (fOk) view.colouring.clear();  // a colour mode chosen: the palette goes
        break;
    }
    case IDM_PALETTE: {
        Colouring colouring = DefaultColouring();
        if (!view.colouring.empty() && !ParseColouringText(view.colouring, colouring).empty())
            colouring = DefaultColouring();
        fOk = WinDlgBox(HWND_DESKTOP, hwnd, PaletteDlgProc, 0, IDD_PALETTE, &colouring) != 0;
        view.colouring = ColouringText(colouring);
        break;
    }
    case IDM_ITERATIONS: {
        ULONG ulIterations = view.iterations;
        fOk = WinDlgBox(HWND_DESKTOP, hwnd, IterDlgProc, 0, IDD_ITERATIONS, &ulIterations) != 0;
        view.iterations = ulIterations;
        break;
    }
    }
    if (fOk && pfnSetView != nullptr) pfnSetView(hwnd, view);
    DosExitCritSec();
}

}  // namespace

MRESULT ClientCommand(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, PFNSETVIEW pfnSetView) {
    const USHORT id = SHORT1FROMMP(mp1);
    switch (id) {
    case IDM_COORDS:
    case IDM_COLORS:
    case IDM_ITERATIONS:
    case IDM_PALETTE:
        EditView(hwnd, id, pfnSetView);
        return 0;
    case IDM_ABOUT:
        // Without the critical section: the image goes on being computed.
        WinDlgBox(HWND_DESKTOP, hwnd, AboutDlgProc, 0, IDD_ABOUT, nullptr);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
