// The Iterations dialog: the iteration limit, 1 to 1,000,000,000.
#include <charconv>
#include <cstring>
#include <string>

#include "dialogs/dialogs.h"
#include "resources/ids.h"

namespace {

ULONG* pulIterations;  // as handed over with WM_INITDLG

// The field's whole number (blanks around it aside): false when the text
// is not one; a number beyond the range is read as one above it.
bool ReadCount(const char* text, unsigned long long* pn) {
    const char* b = text;
    while (*b == ' ') ++b;
    const char* e = b + std::strlen(b);
    while (e > b && e[-1] == ' ') --e;
    if (b < e && *b == '+') ++b;
    if (b == e) return false;
    for (const char* p = b; p < e; ++p)
        if (*p < '0' || *p > '9') return false;
    auto [end, ec] = std::from_chars(b, e, *pn);
    if (ec == std::errc::result_out_of_range) *pn = ~0ULL;
    return end == e;
}

}  // namespace

MRESULT IterDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        pulIterations = static_cast<ULONG*>(PVOIDFROMMP(mp2));
        WinSendDlgItemMsg(hwnd, IDC_ITERATIONS, EM_SETTEXTLIMIT, MPFROMSHORT(10), MPVOID);
        WinSetDlgItemText(hwnd, IDC_ITERATIONS, std::to_string(*pulIterations).c_str());
        return 0;

    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
            // A plain zero keeps its own refusal; any other text that is not
            // a whole number from 1 to 1,000,000,000 is told so.
            char szText[32];
            WinQueryDlgItemText(hwnd, IDC_ITERATIONS, sizeof szText, szText);
            unsigned long long n = 0;
            const bool fNumber = ReadCount(szText, &n);
            if (!fNumber || n == 0 || n > kMaxIterations) {
                WinMessageBox(HWND_DESKTOP, hwnd,
                              fNumber && n == 0 ? "Zero Iterations?  Get real!"
                                                : "Iterations must be a whole number from 1 to 1000000000.",
                              "Korvidax Set", 0, MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
                // Stays open, the text as typed and selected.
                WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, IDC_ITERATIONS));
                WinSendDlgItemMsg(hwnd, IDC_ITERATIONS, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), MPVOID);
                return 0;
            }
            *pulIterations = ULONG(n);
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
