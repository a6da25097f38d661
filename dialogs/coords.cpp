// The Coordinates dialog: the four bounds of the view as editable text.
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
            // Each field on its own; a text holding no number gives 0.0.
            for (int i = 0; i < 4; i++) {
                WinQueryDlgItemText(hwnd, aidField[i], sizeof szBuffer, szBuffer);
                pBounds->*apdBound[i] = ParseBound(szBuffer);
            }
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
