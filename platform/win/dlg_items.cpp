// Dialog items: their texts, their numbers and their messages.
//
// Texts cross between the caller's 8-bit strings and the host's strings as
// Latin-1, one byte per character, so that the counts the caller sees are
// character counts and a cut never splits a character.
//
// WinQueryDlgItemShort reads a whole decimal number: optional blanks, then
// (signed only) an optional "+" or "-", then at least one digit, then
// optional blanks, and nothing else; the value must lie in the range of
// the 16-bit type asked for (0 to 65535, or -32768 to 32767). Any other
// text fails, and 0 is stored, so that a caller that refuses 0 refuses a
// text that is not a number as well.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/dlg_number.h"
#include "platform/win/dlg_internal.h"
#include "platform/win/gfx_state.h"
#include "platform/win/win_host.h"

namespace plat {

namespace {

std::string ItemText(const DialogItem* it) {
    std::string typed;
    if (HostItemText(it, &typed)) return typed;
    return it->text;
}

}  // namespace

Dialog* FindDialog(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return (w && w->kind == WindowKind::Dialog) ? dynamic_cast<Dialog*>(w) : nullptr;
}

DialogItem* FindDialogItem(HWND hwndDlg, ULONG id) {
    Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg) return nullptr;
    for (HWND h : dlg->items) {
        auto* it = dynamic_cast<DialogItem*>(FindWindow(h));
        if (it && it->id == id) return it;
    }
    return nullptr;
}

MessageBoxWindow* FindMessageBox(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return (w && w->kind == WindowKind::MessageBox) ? dynamic_cast<MessageBoxWindow*>(w) : nullptr;
}

MRESULT ItemProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    (void)mp2;
    auto* it = dynamic_cast<DialogItem*>(FindWindow(hwnd));
    if (!it || !HostHasWidget(it)) return 0;
    switch (msg) {
    case BM_SETCHECK: {
        // Returns the state before.
        bool was = false;
        if (!HostSetItemCheck(it, SHORT1FROMMP(mp1) != 0, &was)) return 0;
        return was ? 1 : 0;
    }
    case BM_QUERYCHECK:
        return it->radio && HostItemChecked(it) ? 1 : 0;
    case EM_SETSEL:
        // Characters first to last (last exclusive); 0 to 0xFFFF: all of them.
        return HostSetItemSelection(it, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)) ? TRUE : FALSE;
    case EM_SETTEXTLIMIT:
        return HostSetItemLimit(it, SHORT1FROMMP(mp1)) ? TRUE : FALSE;
    case SM_SETHANDLE: {
        if (!it->picture) return FALSE;
        HBITMAP hbm = LONGFROMMP(mp1);
        if (!hbm) return HostSetItemPicture(it, nullptr) ? TRUE : FALSE;
        // The caller draws in its bitmap on this thread, so the copy the
        // host takes now cannot be torn.
        Bitmap* bm = bitmapTable.Get(hbm);
        return bm && HostSetItemPicture(it, &bm->image) ? TRUE : FALSE;
    }
    }
    return 0;
}

}  // namespace plat

using namespace plat;

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    if (!it || !HostHasWidget(it)) return FALSE;
    std::string text = pszText ? pszText : "";
    HostSetItemText(it, text);
    // A static or a button keeps the text as set; an entry field holds what
    // it shows (cut to its limit).
    if (it->windowClass == WC_STATIC || it->windowClass == WC_BUTTON) it->text = text;
    return TRUE;
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
    if (!pchBuffer || cchBufferMax <= 0) return 0;
    pchBuffer[0] = '\0';
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    if (!it || !HostHasWidget(it)) return 0;
    std::string text = ItemText(it);
    size_t cch = std::min(std::strlen(text.c_str()), size_t(cchBufferMax) - 1);
    std::memcpy(pchBuffer, text.data(), cch);
    pchBuffer[cch] = '\0';
    return ULONG(cch);
}

BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "%d", fSigned ? int(SHORT(usValue)) : int(usValue));
    return WinSetDlgItemText(hwndDlg, idItem, sz);
}

BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, SHORT* psResult, BOOL fSigned) {
    if (!psResult) return FALSE;
    *psResult = 0;
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    if (!it || !HostHasWidget(it)) return FALSE;
    long value = 0;
    if (!ParseItemShort(ItemText(it), fSigned != FALSE, &value)) return FALSE;
    *psResult = SHORT(USHORT(value & 0xFFFF));
    return TRUE;
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    if (!it) return 0;
    return WinSendMsg(it->hwnd, msg, mp1, mp2);
}
