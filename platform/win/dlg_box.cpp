// The dialog manager: modal dialogs built from DLGTEMPLATE resources.
//
// A template's frame becomes a top-level host window, with the host's
// title bar if its frame flags ask for one (FCF_TITLEBAR; the frame item's
// text is the title) and a drawn dialog border otherwise; its items become
// host widgets placed inside it in dialog units with the origin at the
// frame's lower-left corner (win_host.h: HostMakeDialog, HostMakeItem).
// The dialog is placed at the template's position from the lower-left
// corner of its owner's top-level window (the main window), so that it
// opens over the program wherever that is, rather than somewhere on a
// large desktop.
//
// Keyboard (the rules are in core/dlg_rules.h; the host's frame applies
// them to its widgets):
// - Tab and Backtab walk the tab stops in template order, a radio group
//   counting as one stop.
// - The arrow keys move the check and the focus among the enabled buttons
//   of a radio group (Up and Left back, Down and Right on, wrapping), and
//   each move is a choice reported like a click.
// - Keys that no item takes reach the dialog procedure as WM_CHAR; the
//   default procedure turns Enter into a press of the default button and
//   Escape into WM_COMMAND DID_CANCEL.
#include <algorithm>
#include <vector>

#include "platform/core/dlg_rules.h"
#include "platform/win/dlg_internal.h"
#include "platform/win/win_host.h"

namespace plat {

namespace {

std::vector<HWND> modalWindows;  // innermost last

// Removes a dialog and its items from the window table and deletes the
// host widgets.
void DestroyDialog(HWND hwndDlg) {
    Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg) return;
    HostDestroyWidget(dlg);  // the frame takes its items' widgets along
    for (HWND h : dlg->items) RemoveWindow(h);
    RemoveWindow(hwndDlg);
}

// Builds the dialog of a template; returns its handle or 0.
HWND CreateDialog(const DLGTEMPLATE* dt, HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc,
                  HMODULE hmod) {
    const DLGTITEM& ft = dt->items[0];
    auto* dlg = new Dialog;
    dlg->kind = WindowKind::Dialog;
    dlg->parent = hwndParent;
    dlg->owner = hwndOwner;
    dlg->id = ft.id;
    dlg->style = ft.style;
    dlg->windowClass = WC_FRAME;
    dlg->proc = pfnDlgProc;
    dlg->hmod = hmod;
    HWND hwndDlg = AddWindow(dlg);
    if (!hwndDlg) {
        delete dlg;
        return 0;
    }
    HostMakeDialog(dlg, ft);

    int group = 1;
    for (int i = 1; i < dt->cItems; ++i) {
        const DLGTITEM& t = dt->items[i];
        if (t.style & WS_GROUP) group = i;
        if (!HostRealisesItem(t.windowClass)) continue;
        auto* it = new DialogItem;
        it->kind = WindowKind::DialogItem;
        it->id = t.id;
        it->style = t.style;
        it->windowClass = t.windowClass;
        it->proc = ItemProc;
        it->parent = hwndDlg;
        it->owner = hwndDlg;
        it->index = i;
        it->group = group;
        HWND hwndItem = AddWindow(it);
        if (!hwndItem) {
            delete it;
            DestroyDialog(hwndDlg);
            return 0;
        }
        dlg = FindDialog(hwndDlg);
        dlg->items.push_back(hwndItem);
        HostMakeItem(dlg, it, t);
    }
    return hwndDlg;
}

// The first item with WS_TABSTOP that can take the focus, else the first
// tab stop of the dialog.
void SetInitialFocus(HWND hwndDlg) {
    Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg || !HostHasWidget(dlg)) return;
    for (HWND h : dlg->items) {
        DialogItem* it = ItemOf(h);
        if ((it && (it->style & WS_TABSTOP)) && HostCanTakeFocus(it)) {
            HostSetFocus(it);
            return;
        }
    }
    std::vector<size_t> stops = TabStops(DialogItemStates(dlg));
    if (!stops.empty())
        if (DialogItem* it = ItemOf(dlg->items[stops.front()])) HostSetFocus(it);
}

}  // namespace

// ------------------------------------------------------------ shared helpers

DialogItem* ItemOf(HWND hwnd) { return dynamic_cast<DialogItem*>(FindWindow(hwnd)); }

std::vector<ItemState> DialogItemStates(const Dialog* dlg) {
    std::vector<ItemState> states;
    for (HWND h : dlg->items) {
        DialogItem* it = ItemOf(h);
        ItemState s;
        if (it) {
            s.canFocus = HostCanTakeFocus(it);
            s.tabStop = (it->style & WS_TABSTOP) != 0;
            s.radio = it->radio;
            s.group = it->group;
            s.checked = HostItemChecked(it);
        }
        states.push_back(s);
    }
    return states;
}

void PushModal(HWND hwnd) { modalWindows.push_back(hwnd); }

void PopModal(HWND hwnd) {
    auto it = std::find(modalWindows.rbegin(), modalWindows.rend(), hwnd);
    if (it != modalWindows.rend()) modalWindows.erase(std::next(it).base());
}

namespace {

bool StillOpen(HWND hwnd) {
    const ModalState* state = nullptr;
    if (Dialog* d = FindDialog(hwnd))
        state = d->modal;
    else if (MessageBoxWindow* m = FindMessageBox(hwnd))
        state = m->modal;
    else if (auto* f = dynamic_cast<FileDialogWindow*>(FindWindow(hwnd)))
        state = f->modal;
    return state && !state->done;
}

}  // namespace

HWND InnermostModal() {
    for (auto it = modalWindows.rbegin(); it != modalWindows.rend(); ++it)
        if (StillOpen(*it)) return *it;
    return 0;
}

std::vector<HWND> OpenModals() {
    std::vector<HWND> open;
    for (auto it = modalWindows.rbegin(); it != modalWindows.rend(); ++it)
        if (StillOpen(*it)) open.push_back(*it);
    return open;
}

void ReactivateOwner(HWND hwndOwner) { HostReactivateOwner(hwndOwner); }

}  // namespace plat

using namespace plat;

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams) {
    if (!HostReady() || !IsGuiThread() || !pfnDlgProc) return 0;
    ULONG cb = 0;
    auto* dt = static_cast<const DLGTEMPLATE*>(FindResource(hmod, RT_DIALOG, idDlg, &cb));
    if (!dt || cb < sizeof(DLGTEMPLATE) || dt->cItems < 1 || !dt->items ||
        dt->items[0].windowClass != WC_FRAME)
        return 0;

    HWND hwndDlg = CreateDialog(dt, hwndParent, hwndOwner, pfnDlgProc, hmod);
    if (!hwndDlg) return 0;

    ModalState state;
    Dialog* dlg = FindDialog(hwndDlg);
    dlg->modal = &state;
    // A frame destroyed under the loop (its owner went away) ends it.
    HostEndOnDeletion(dlg, &state);

    PushModal(hwndDlg);
    MRESULT focusSet = WinSendMsg(hwndDlg, WM_INITDLG, MPVOID, MPFROMP(pCreateParams));
    dlg = FindDialog(hwndDlg);
    if (!state.done && dlg && HostHasWidget(dlg)) {
        if (!focusSet) SetInitialFocus(hwndDlg);
        HostShowModal(dlg);
        RunModalLoop(&state.done);
    }
    PopModal(hwndDlg);
    DestroyDialog(hwndDlg);
    ReactivateOwner(hwndOwner);
    return state.done ? state.result : 0;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg) return 0;
    switch (msg) {
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT vk = SHORT2FROMMP(mp2);
        if ((fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY)) return 0;
        if (vk == VK_NEWLINE || vk == VK_ENTER) {
            // Enter presses the default button, as a click would.
            DialogItem* it = ItemOf(dlg->defaultButton);
            return it && HostClickButton(it) ? TRUE : 0;
        }
        if (vk == VK_ESC) {
            WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return TRUE;
        }
        return 0;
    }
    case WM_CLOSE:
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    }
    return 0;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
    Dialog* dlg = FindDialog(hwndDlg);
    if (!dlg || !dlg->modal) return FALSE;
    dlg->modal->result = usResult;
    dlg->modal->done = true;
    HostHide(dlg);
    return TRUE;
}

HWND WinQueryActiveModal(HAB /*hab*/) { return IsGuiThread() ? InnermostModal() : 0; }
