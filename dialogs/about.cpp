// The About box: name, icon, subject and authorship, one OK button.
#include "dialogs/dialogs.h"

MRESULT AboutDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND) {
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
        case DID_CANCEL:  // Escape closes it with the same result as OK
            WinDismissDlg(hwnd, TRUE);
            return 0;
        }
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
