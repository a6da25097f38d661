// Dialogs and message boxes: the records they keep in the window table and
// the list of open modal windows. Shared by the dialog manager, the item
// procedures, the message box and the test hooks.
//
// A dialog is a Window of kind Dialog (proc = the dialog procedure); each
// of its items is a Window of kind DialogItem whose parent is the dialog,
// whose id is the template's id and whose proc is the layer's item
// procedure. A message box is a Window of kind MessageBox.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win_internal.h"

class QButtonGroup;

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
    QButtonGroup* radios = nullptr; // the exclusive set of an auto radio button
    std::string text;               // text of a static or button, as set
};

struct Dialog : Window {
    ModalState* modal = nullptr;
    HMODULE hmod = 0;
    std::vector<HWND> items;  // template order
    HWND defaultButton = 0;   // the BS_DEFAULT push button, if any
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

// Open modal windows (dialogs and message boxes), innermost last. Window
// thread only.
void PushModal(HWND hwnd);
void PopModal(HWND hwnd);
// The innermost modal window that is still open (not yet dismissed), or 0.
HWND InnermostModal();

// The host widget of a window that a modal window opened over it should
// belong to (its top-level widget), or nullptr.
QWidget* OwnerWidget(HWND hwndOwner);
// Gives the keyboard back to the owner after a modal window has closed.
void ReactivateOwner(HWND hwndOwner);
// The host title of the window that a modal window opened over hwndOwner
// goes with: the title of the owner's top-level window, so that a window
// manager's task list names the program's dialogs and message boxes too.
QString HostTitle(HWND hwndOwner);

// Virtual keys that a dialog's WM_CHAR carries in the high half of mp2.
inline constexpr USHORT DLG_VK_NEWLINE = 1;  // Return
inline constexpr USHORT DLG_VK_ENTER = 2;    // Enter on the keypad
inline constexpr USHORT DLG_VK_ESC = 3;
inline constexpr USHORT DLG_VK_TAB = 4;
inline constexpr USHORT DLG_VK_BACKTAB = 5;
inline constexpr USHORT DLG_VK_SPACE = 6;

// The procedure of every dialog item: BM_SETCHECK, BM_QUERYCHECK,
// EM_SETTEXTLIMIT; anything else gives 0.
MRESULT ItemProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Text conversions between the layer's 8-bit strings and the host's.
QString ToHost(const char* psz, int cch = -1);
std::string FromHost(const QString& s);

}  // namespace plat
