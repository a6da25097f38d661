// Message boxes: caption, text, an OK button (or Yes and No) and the icon
// the style names, modal over their owner (a client window or a dialog) and
// run by the same nested loop as a dialog, so the program keeps painting
// and dispatching posted messages while one is open. Enter, Escape, the OK
// button and the host's close request all end an OK box with MBID_OK; a
// Yes/No box ends with its answer, Escape and the close request being No.
// A box that only informs also ends with the first wheel turn or
// navigation key meant for its owner (qt_boxes.cpp), which then goes on to
// the owner, so no turn or key is spent on closing it.
#include "platform/win/dlg_internal.h"
#include "platform/win/win_host.h"

namespace plat {

bool OnlyInforms(const MessageBoxWindow* box) {
    constexpr ULONG ICON_MASK = 0x00F0, BUTTONS_MASK = 0x000F;
    return (box->style & ICON_MASK) == MB_ICONASTERISK && (box->style & BUTTONS_MASK) == MB_OK;
}

bool EndInformingBox(MessageBoxWindow* box) {
    if (!box || !box->modal || box->modal->done || !OnlyInforms(box) || InnermostModal() != box->hwnd)
        return false;
    box->modal->result = MBID_OK;
    box->modal->done = true;
    HostHide(box);
    return true;
}

}  // namespace plat

using namespace plat;

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle) {
    if (!HostReady() || !IsGuiThread()) return MBID_ERROR;

    auto* rec = new MessageBoxWindow;
    rec->kind = WindowKind::MessageBox;
    rec->parent = hwndParent;
    rec->owner = hwndOwner;
    rec->id = idWindow;
    rec->style = flStyle;
    rec->text = pszText ? pszText : "";
    rec->caption = pszCaption ? pszCaption : "";
    ModalState state;
    rec->modal = &state;
    HostMakeMessageBox(rec, pszText, pszCaption, &state);
    HWND hwnd = AddWindow(rec);
    if (!hwnd) {
        HostDestroyWidget(rec);
        delete rec;
        return MBID_ERROR;
    }
    HostEndOnDeletion(rec, &state);

    PushModal(hwnd);
    HostShowModal(rec);
    RunModalLoop(&state.done);
    PopModal(hwnd);

    // A WM_QUIT met in the loop ends it with the box still open.
    const ULONG result = state.done ? state.result : MBID_ERROR;
    HostDestroyWidget(rec);
    RemoveWindow(hwnd);
    ReactivateOwner(hwndOwner);
    return result;
}
