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
#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/dlg_number.h"
#include "platform/core/mnemonic.h"
#include "platform/win/dlg_internal.h"

namespace plat {

namespace {

std::string ItemText(const DialogItem* it) {
    if (auto* edit = qobject_cast<QLineEdit*>(it->widget.data())) return FromHost(edit->text());
    return it->text;
}

}  // namespace

QString ToHost(const char* psz, int cch) { return QString::fromLatin1(psz, cch); }

std::string FromHost(const QString& s) { return s.toLatin1().toStdString(); }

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
    if (!it || !it->widget) return 0;
    switch (msg) {
    case BM_SETCHECK:
        // Returns the state before. An exclusive set refuses to lose its
        // checked button, so unchecking lifts the exclusion for a moment.
        if (auto* b = qobject_cast<QRadioButton*>(it->widget.data())) {
            bool was = b->isChecked();
            bool check = SHORT1FROMMP(mp1) != 0;
            if (check) {
                b->setChecked(true);
            } else if (was) {
                bool exclusive = it->radios && it->radios->exclusive();
                if (exclusive) it->radios->setExclusive(false);
                b->setChecked(false);
                if (exclusive) it->radios->setExclusive(true);
            }
            return was ? 1 : 0;
        }
        return 0;
    case BM_QUERYCHECK:
        if (auto* b = qobject_cast<QRadioButton*>(it->widget.data())) return b->isChecked() ? 1 : 0;
        return 0;
    case EM_SETSEL:
        // Characters first to last (last exclusive); 0 to 0xFFFF: all of them.
        if (auto* edit = qobject_cast<QLineEdit*>(it->widget.data())) {
            int first = SHORT1FROMMP(mp1), last = SHORT2FROMMP(mp1);
            int n = int(edit->text().size());
            first = std::min(first, n);
            last = std::min(last, n);
            edit->setSelection(first, std::max(0, last - first));
            return TRUE;
        }
        return FALSE;
    case EM_SETTEXTLIMIT:
        if (auto* edit = qobject_cast<QLineEdit*>(it->widget.data())) {
            edit->setMaxLength(SHORT1FROMMP(mp1));
            return TRUE;
        }
        return FALSE;
    }
    return 0;
}

}  // namespace plat

using namespace plat;

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    if (!it || !it->widget) return FALSE;
    std::string text = pszText ? pszText : "";
    QWidget* w = it->widget;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(ToHost(text.c_str()));  // cut to the field's limit
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(ToHost(text.c_str()));
        it->text = text;
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(ToHost(MnemonicText(text).c_str()));
        it->text = text;
    }
    return TRUE;
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, PSZ pchBuffer) {
    if (!pchBuffer || cchBufferMax <= 0) return 0;
    pchBuffer[0] = '\0';
    DialogItem* it = FindDialogItem(hwndDlg, idItem);
    if (!it || !it->widget) return 0;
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
    if (!it || !it->widget) return FALSE;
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
