// The Coordinates dialog: the four bounds of the view as editable text, with
// as many decimals as tell the bounds of each range apart (at least the
// seven of " 1.7500000"), numbers of any length. OK takes the four texts
// only when each is a finite number and the view they make has a width and
// a height; otherwise a message box says what is wrong and the dialog stays
// open with the field in question selected. A field left as shown stands
// for the exact bound it showed, so OK without an edit keeps the view.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/core/bound_text.h"
#include "dialogs/dialogs.h"
#include "resources/ids.h"
#include "view/real_text.h"

namespace {

// The fields in the order of the bounds they edit.
constexpr USHORT aidField[4] = {IDC_REAL_MIN, IDC_REAL_MAX, IDC_IMAG_MIN, IDC_IMAG_MAX};
// The longest text a field takes (the entry field's own limit).
constexpr SHORT cchField = 32767;

COORDSEDIT* pEdit;       // as handed over with WM_INITDLG
Region rgnShown;         // the bounds the fields showed
std::string aszShown[4]; // and their texts

BigFloat& BoundOf(Region& r, int i) {
    return i == 0 ? r.xLeft : i == 1 ? r.xRight : i == 2 ? r.yBottom : r.yTop;
}

// The text of a bound: "%10.7f" where seven decimals tell the range's bounds
// apart (and the double form fits), more decimals where they do not.
std::string BoundText(const BigFloat& bound, int decimals) {
    if (decimals <= 7) {
        char sz[40];
        FormatBound(bound.ToDouble(), sz, sizeof sz);
        return sz;
    }
    return FixedText(bound, decimals, 10);
}

// Tells the user what is wrong and gives the field the focus with its
// whole text selected, ready to be typed over.
void Refuse(HWND hwnd, USHORT idField, PCSZ pszText) {
    WinMessageBox(HWND_DESKTOP, hwnd, pszText, "Korvidax Set", 0,
                  MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    WinSetFocus(HWND_DESKTOP, WinWindowFromID(hwnd, idField));
    WinSendDlgItemMsg(hwnd, idField, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), MPVOID);
}

std::string FieldText(HWND hwnd, USHORT id) {
    std::vector<char> buf(std::size_t(cchField) + 1);
    const ULONG cch = WinQueryDlgItemText(hwnd, id, LONG(buf.size()), buf.data());
    return std::string(buf.data(), cch);
}

// Reads the four fields; on success writes the view they make.
bool TakeBounds(HWND hwnd) {
    Region r = rgnShown;
    bool fEdited = false, afEdited[4] = {};
    std::string texts[4];
    for (int i = 0; i < 4; i++) {
        texts[i] = FieldText(hwnd, aidField[i]);
        afEdited[i] = texts[i] != aszShown[i];
        fEdited = fEdited || afEdited[i];
        double d = 0;
        if (afEdited[i] && !ReadBound(texts[i].c_str(), &d)) {
            // The text as typed, without the blanks around it, and not too long to read.
            std::size_t b = texts[i].find_first_not_of(' '), e = texts[i].find_last_not_of(' ');
            std::string shown = b == std::string::npos ? "" : texts[i].substr(b, e - b + 1);
            if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
            Refuse(hwnd, aidField[i], ("Not a finite number: " + shown).c_str());
            return false;
        }
    }
    if (fEdited) {
        // All four at one precision, fine enough for the longest and for
        // the ranges' widths; a field left as shown keeps its exact bound.
        const std::string_view views[4] = {texts[0], texts[1], texts[2], texts[3]};
        BigFloat read[4];
        int bad = 0;
        if (!ReadBounds(views, rgnShown.xLeft.Precision(), read, &bad)) {
            Refuse(hwnd, aidField[bad], "Not a finite number");
            return false;
        }
        for (int i = 0; i < 4; i++)
            if (afEdited[i]) BoundOf(r, i) = read[i];
    }
    if (!fEdited) return true;  // OK without an edit: the view as it was
    // Reversed bounds mirror the picture; equal ones leave nothing to show.
    if (Compare(r.xLeft, r.xRight) == 0) {
        Refuse(hwnd, IDC_REAL_MAX, "The view has no width");
        return false;
    }
    if (Compare(r.yBottom, r.yTop) == 0) {
        Refuse(hwnd, IDC_IMAG_MAX, "The view has no height");
        return false;
    }
    View view;
    if (!FitRegion(r, int(pEdit->cx), int(pEdit->cy), pEdit->view, &view) || TooDeep(view) ||
        TooWide(view, int(pEdit->cx), int(pEdit->cy))) {
        Refuse(hwnd, IDC_REAL_MAX, "The view is beyond the views this program reaches");
        return false;
    }
    pEdit->view = view;
    return true;
}

}  // namespace

MRESULT CoordsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG: {
        pEdit = static_cast<COORDSEDIT*>(PVOIDFROMMP(mp2));
        rgnShown = RegionOf(pEdit->view, int(pEdit->cx), int(pEdit->cy));
        const int dx = DecimalsToTellApart(rgnShown.xLeft, rgnShown.xRight, 7);
        const int dy = DecimalsToTellApart(rgnShown.yBottom, rgnShown.yTop, 7);
        for (int i = 0; i < 4; i++) {
            WinSendDlgItemMsg(hwnd, aidField[i], EM_SETTEXTLIMIT, MPFROMSHORT(cchField), MPVOID);
            aszShown[i] = BoundText(BoundOf(rgnShown, i), i < 2 ? dx : dy);
            WinSetDlgItemText(hwnd, aidField[i], aszShown[i].c_str());
            // What the field holds (it may trim or cut what it was given).
            aszShown[i] = FieldText(hwnd, aidField[i]);
        }
        return 0;
    }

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
