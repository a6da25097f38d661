// Window-system internals shared inside platform/: the window record, the
// window table and the message pump. Frames and clients, dialogs and their
// items, and message boxes all live in the one table, so that every call
// that takes an HWND (WinSendMsg, WinWindowFromID, WinEnableWindow,
// WinSetFocus, ...) works on any of them.
#pragma once

#include <thread>

#include "platform/core/icon_decode.h"
#include "platform/platform.h"
#include "platform/win/gfx_surface.h"

namespace plat {

// The host's record of the widget that realises a window (win_host.h).
struct HostWindow;

enum class WindowKind { Frame, Client, Menu, Dialog, DialogItem, MessageBox, FileDialog };

struct Window {
    virtual ~Window();  // releases the host record (not the widget)

    HWND hwnd = 0;         // set by AddWindow
    WindowKind kind = WindowKind::Client;
    HWND parent = 0;       // HWND_DESKTOP for top-level windows
    HWND owner = 0;
    ULONG id = 0;          // item id within its parent (FID_CLIENT-like ids for a client)
    ULONG style = 0;
    PFNWP proc = nullptr;  // window or dialog procedure; null: WinDefWindowProc
    ULONG windowClass = 0; // WC_* for dialog items, 0 otherwise
    HostWindow* host = nullptr;  // the host widget realising this window, if any
    std::thread::id thread = std::this_thread::get_id();  // the thread whose queue serves it
};

// The window table. AddWindow takes ownership and returns the new handle.
HWND AddWindow(Window* w);
Window* FindWindow(HWND hwnd);
// Removes the entry and deletes the record (not the widget).
void RemoveWindow(HWND hwnd);

// The pump shared by WinGetMsg, modal dialogs, message boxes and the tests:
// takes the calling thread's next posted message, else makes a WM_PAINT for
// one of its windows that has an update region, else (if wait) sleeps in
// the host's event loop until something arrives. Returns true and fills
// *pqmsg when it has a message (which may be WM_QUIT), false if it did not
// wait and had none.
bool NextMessage(QMSG* pqmsg, bool wait);
// Puts a WM_QUIT back at the front of the calling thread's queue, so that a
// modal loop that meets it can end and leave it for the outer WinGetMsg.
void RepostQuit(const QMSG& qmsg);

// Runs a modal loop on the calling thread until *done becomes true (set by
// the code that dismisses the modal window). Messages are dispatched as
// WinGetMsg + WinDispatchMsg would. If WM_QUIT is met the loop ends early
// and leaves it queued; returns false in that case.
bool RunModalLoop(const bool* done);

// The client surface of a window (frame or client), or nullptr.
TiledSurface* WindowSurface(HWND hwnd);

bool IsGuiThread();

}  // namespace plat

namespace plat {

// A resource of module hmod (0: the program's own table), or nullptr.
const void* FindResource(HMODULE hmod, ULONG type, ULONG id, ULONG* pcb);
// The icon resource id of module hmod decoded (both masks applied: black,
// white, transparent); false if there is none or it does not decode.
bool FindIcon(HMODULE hmod, ULONG id, IconPels* icon);

}  // namespace plat
