// The host's close request for a frame window: its window manager's close
// (the title bar's button, Alt+F4 where the window manager has that key)
// or Alt+F4 typed into a message box where none has it.
//
// With no modal window open the request is the program's: WM_CLOSE is
// posted to the frame's client (or the frame), whose procedure decides;
// the default procedure answers with WM_QUIT. While only message boxes
// that inform are open (information style, one OK button), they end as
// their OK would, innermost first, and the request goes on the same way:
// such a box asks nothing that a close could lose. While a dialog, the
// file dialog or a box that warns is open, the request is refused, as the
// program could not answer it without losing what the window holds, and
// that window comes to the front, so the refusal is seen.
#include "platform/win/dlg_internal.h"
#include "platform/win/win_host.h"
#include "platform/win/win_records.h"

namespace plat {

namespace {

// The open modal windows, innermost first, if each is a message box that
// only informs; false if any is not.
bool OnlyInformingBoxes(std::vector<MessageBoxWindow*>* boxes) {
    for (HWND h : OpenModals()) {
        MessageBoxWindow* box = FindMessageBox(h);
        if (!box || !box->modal || !OnlyInforms(box)) return false;
        boxes->push_back(box);
    }
    return true;
}

}  // namespace

void FrameCloseRequested(HWND hwndFrame) {
    Window* frame = FindWindow(hwndFrame);
    if (!frame || !IsGuiThread()) return;
    std::vector<MessageBoxWindow*> boxes;
    if (!OnlyInformingBoxes(&boxes)) {
        // The innermost window is the one that takes the input now.
        if (Window* w = FindWindow(InnermostModal())) HostBringToFront(w);
        return;
    }
    // Posted first: the boxes' loops end before they would dispatch it.
    ClientWindow* client = FindClient(hwndFrame);
    WinPostMsg(client ? client->hwnd : hwndFrame, WM_CLOSE, MPVOID, MPVOID);
    for (MessageBoxWindow* box : boxes) {
        box->modal->result = MBID_OK;
        box->modal->done = true;
        HostHide(box);
    }
}

}  // namespace plat
