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
            // A plain zero keeps its own refusal; any other text that is not
            // a whole number from 1 to 65535 is told so.
            // Read as unsigned, the 16-bit word holds 0 to 65535.
            SHORT sValue = 0;
            BOOL fNumber = WinQueryDlgItemShort(hwnd, IDC_ITERATIONS, &sValue, FALSE);
            USHORT usValue = USHORT(sValue);
            if (!fNumber || usValue == 0) {
                WinMessageBox(HWND_DESKTOP, hwnd,
                              fNumber ? "Zero Iterations?  Get real!"
                                      : "Iterations must be a whole number from 1 to 65535.",
                              "Korvidax Set", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
                // Stays open, the text as typed and selected.
                WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, IDC_ITERATIONS));
                WinSendDlgItemMsg(hwnd, IDC_ITERATIONS, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), MPVOID);
                return 0;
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
