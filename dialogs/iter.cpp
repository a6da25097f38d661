// The Iterations dialog: the iteration limit, 1 to 65535.
#include "dialogs/dialogs.h"
#include "resources/ids.h"

namespace {

USHORT* pusIterations;  // as handed over with WM_INITDLG

}  // namespace

MRESULT IterDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        pusIterations = static_cast<USHORT*>(PVOIDFROMMP(mp2));
        WinSendDlgItemMsg(hwnd, IDC_ITERATIONS, EM_SETTEXTLIMIT, MPFROMSHORT(9), MPVOID);
        WinSetDlgItemShort(hwnd, IDC_ITERATIONS, *pusIterations, FALSE);
        return 0;

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
            // A text that is not a whole number from 0 to 65535 converts
            // to 0 as well, so it is refused like a typed zero.
            // Read as unsigned, the 16-bit word holds 0 to 65535.
            SHORT sValue = 0;
            WinQueryDlgItemShort(hwnd, IDC_ITERATIONS, &sValue, FALSE);
            USHORT usValue = USHORT(sValue);
            if (usValue == 0) {
                WinMessageBox(HWND_DESKTOP, hwnd, "Zero Iterations?  Get real!", "Korvidax Set", 0,
                              MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
                return 0;  // stays open, the text as typed
            }
            *pusIterations = usValue;
            WinDismissDlg(hwnd, TRUE);
            return 0;
        }
        case DID_CANCEL:
            WinDismissDlg(hwnd, FALSE);
            return 0;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
