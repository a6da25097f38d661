// The Colors dialog: 2, 16 or 256 colours, as far as the display offers them.
#include "dialogs/dialogs.h"
#include "render/job.h"
#include "resources/ids.h"

namespace {

JobColors* pColors;  // the job's colour group, as handed over with WM_INITDLG
SHORT sPending;      // the mode that OK writes: that of the button chosen last

}  // namespace

MRESULT ColorsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG: {
        pColors = static_cast<JobColors*>(PVOIDFROMMP(mp2));
        if (!pColors->f16Colors) WinEnableWindow(WinWindowFromID(hwnd, IDC_16COLORS), FALSE);
        if (!pColors->f256Colors) WinEnableWindow(WinWindowFromID(hwnd, IDC_256COLORS), FALSE);

        sPending = pColors->sColors;
        USHORT idButton = sPending == 256 ? IDC_256COLORS
                        : sPending == 16  ? IDC_16COLORS
                                          : IDC_2COLORS;
        WinSendDlgItemMsg(hwnd, idButton, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, idButton));
        return 1;  // the focus is set
    }

    case WM_CONTROL:
        // The buttons are automatic; each choice is reported here, a click
        // and a double-click alike.
        switch (SHORT1FROMMP(mp1)) {
        case IDC_2COLORS: sPending = 2; break;
        case IDC_16COLORS: sPending = 16; break;
        case IDC_256COLORS: sPending = 256; break;
        }
        return 0;

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            pColors->sColors = sPending;
            WinDismissDlg(hwnd, TRUE);
            return 0;
        case DID_CANCEL:
            WinDismissDlg(hwnd, FALSE);
            return 0;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
