// The Coordinates dialog: the four bounds of the view as editable text.
// OK takes the four texts only when each is a finite number and the view
// they make has a width and a height; otherwise a message box says what is
// wrong and the dialog stays open with the field in question selected.
#include <cstdio>
#include <cstring>

#include "dialogs/core/bound_text.h"
#include "dialogs/dialogs.h"
#include "render/job.h"
#include "resources/ids.h"

namespace {

// The fields in the order of the bounds they edit.
constexpr USHORT aidField[4] = {IDC_REAL_MIN, IDC_REAL_MAX, IDC_IMAG_MIN, IDC_IMAG_MAX};
constexpr double JobBounds::* apdBound[4] = {&JobBounds::xLeft, &JobBounds::xRight,
                                             &JobBounds::yBottom, &JobBounds::yTop};

JobBounds* pBounds;    // the job's bounds, as handed over with WM_INITDLG
char szBuffer[40];     // one bound's text, shown or read back

// Tells the user what is wrong and gives the field the focus with its
// whole text selected, ready to be typed over.
void Refuse(HWND hwnd, USHORT idField, PCSZ pszText) {
    WinMessageBox(HWND_DESKTOP, hwnd, pszText, "Korvidax Set", 0,
                  MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, idField));
    WinSendDlgItemMsg(hwnd, idField, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), MPVOID);
}

// Reads the four fields; on success writes them into the job.
bool TakeBounds(HWND hwnd) {
    double adValue[4];
    for (int i = 0; i < 4; i++) {
        WinQueryDlgItemText(hwnd, aidField[i], sizeof szBuffer, szBuffer);
        if (!ReadBound(szBuffer, &adValue[i])) {
            // The text as typed, without the blanks around it.
            const char* pszText = szBuffer;
            while (*pszText == ' ') pszText++;
            int cch = int(std::strlen(pszText));
            while (cch > 0 && pszText[cch - 1] == ' ') cch--;
            char szMessage[80];
            std::snprintf(szMessage, sizeof szMessage, "Not a finite number: %.*s", cch, pszText);
            Refuse(hwnd, aidField[i], szMessage);
            return false;
        }
    }
    // Reversed bounds mirror the picture; equal ones leave nothing to show.
    if (adValue[0] == adValue[1]) {
        Refuse(hwnd, IDC_REAL_MAX, "The view has no width");
        return false;
    }
    if (adValue[2] == adValue[3]) {
        Refuse(hwnd, IDC_IMAG_MAX, "The view has no height");
        return false;
    }
    for (int i = 0; i < 4; i++) pBounds->*apdBound[i] = adValue[i];
    return true;
}

}  // namespace

MRESULT CoordsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        pBounds = static_cast<JobBounds*>(PVOIDFROMMP(mp2));
        for (int i = 0; i < 4; i++) {
            FormatBound(pBounds->*apdBound[i], szBuffer, sizeof szBuffer);
            WinSetDlgItemText(hwnd, aidField[i], szBuffer);
        }
        return 0;

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            if (TakeBounds(hwnd)) WinDismissDlg(hwnd, TRUE);
            return 0;  // refused: stays open
        case DID_CANCEL:
            WinDismissDlg(hwnd, FALSE);
            return 0;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
