// Dialogs and message boxes: the records they keep in the window table and
// the list of open modal windows. Shared by the dialog manager, the item
// procedures, the message box, the host's dialog widgets (qt/) and the
// test hooks.
//
// A dialog is a Window of kind Dialog (proc = the dialog procedure); each
// of its items is a Window of kind DialogItem whose parent is the dialog,
// whose id is the template's id and whose proc is the layer's item
// procedure. A message box is a Window of kind MessageBox.
#pragma once

#include <string>
#include <vector>

#include "platform/core/dlg_rules.h"
#include "platform/win/win_internal.h"

namespace plat {

// The state of one modal loop: lives in the frame of the call that runs the
// loop (WinDlgBox, WinMessageBox), so a record removed early cannot leave
// the loop waiting on freed memory.
struct ModalState {
    bool done = false;
    ULONG result = 0;
};

struct DialogItem : Window {
    int index = 0;                  // position in the template (1 = first child)
    int group = 0;                  // index of the item that starts its group
    bool radio = false;             // an auto radio button: one of its group's exclusive set
    bool picture = false;           // an SS_BITMAP static
    std::string text;               // text of a static or button, as set
};

struct Dialog : Window {
    ModalState* modal = nullptr;
    HMODULE hmod = 0;
    std::vector<HWND> items;  // template order
    HWND defaultButton = 0;   // the BS_DEFAULT push button, if any
    DialogUnits units;        // of the dialog's font, as the host measured it
};

struct MessageBoxWindow : Window {
    ModalState* modal = nullptr;
    std::string text;
    std::string caption;
};

struct FileDialogWindow : Window {
    ModalState* modal = nullptr;
};

// The dialog record of hwnd, or nullptr (also for any other kind).
Dialog* FindDialog(HWND hwnd);
// The item of a dialog with the given id (the first in template order), or nullptr.
DialogItem* FindDialogItem(HWND hwndDlg, ULONG id);
MessageBoxWindow* FindMessageBox(HWND hwnd);

// Whether a message box only informs: the information icon, one OK button.
bool OnlyInforms(const MessageBoxWindow* box);
// Ends box as its OK would (MBID_OK) if it only informs and is the
// innermost open modal window: its loop ends before it dispatches another
// message, so what the caller posts to the owner now reaches the owner
// after the box has returned. False, with nothing done, otherwise.
bool EndInformingBox(MessageBoxWindow* box);

// Open modal windows (dialogs and message boxes), innermost last. Window
// thread only.
void PushModal(HWND hwnd);
void PopModal(HWND hwnd);
// The innermost modal window that is still open (not yet dismissed), or 0.
HWND InnermostModal();
// Every modal window still open, innermost first.
std::vector<HWND> OpenModals();

// Gives the keyboard back to the owner after a modal window has closed.
void ReactivateOwner(HWND hwndOwner);

// What the keyboard rules (core/dlg_rules.h) need of each item of a
// dialog, in template order.
std::vector<ItemState> DialogItemStates(const Dialog* dlg);
// The record of a dialog item, or nullptr.
DialogItem* ItemOf(HWND hwnd);

// The procedure of every dialog item: BM_SETCHECK, BM_QUERYCHECK,
// EM_SETSEL, EM_SETTEXTLIMIT, SM_SETHANDLE; anything else gives 0.
MRESULT ItemProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

}  // namespace plat
