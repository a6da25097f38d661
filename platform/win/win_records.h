// Window-system records private to the window-system core: window classes,
// the client window record with its update region, and the locks that let
// other threads post, invalidate and read pels while the window thread
// creates and destroys windows.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "platform/core/region.h"
#include "platform/win/win_internal.h"

namespace plat {

// Item id of a frame's client window (WinWindowFromID(frame, FID_CLIENT)).
inline constexpr ULONG FID_CLIENT = 0x8008;

struct WindowClass {
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;  // CS_*
};

// The class registered under name, or nullptr.
const WindowClass* FindClass(const char* name);

// A client window: a window of a registered class with a retained surface.
struct ClientWindow : Window {
    ~ClientWindow() override;

    ULONG classStyle = 0;
    TiledSurface* surface = nullptr;  // owned; made and released by the host
    // Guarded by WindowLock(): the area that needs painting and the area
    // being painted between WinBeginPaint and WinEndPaint, both in client
    // pels (origin lower left, y up).
    Region update;
    Region painting;
    HPS hpsPainting = 0;
    // The client's size in pels: the surface's size, last reported by WM_SIZE.
    LONG cx = 0, cy = 0;
};

// Held by every access to the table from a thread other than the window
// thread, and by the window thread while it removes a record, so that no
// record is deleted under another thread's feet. Never held while a window
// procedure runs.
std::mutex& WindowLock();

// The client record of hwnd (a client, or a frame's client), or nullptr.
// The caller holds WindowLock() or runs on the window thread.
ClientWindow* FindClient(HWND hwnd);

// Called by the client widget when its size (device pixels) has changed:
// resizes the surface, sends WM_SIZE and invalidates as the class asks.
void ClientSizeChanged(HWND hwndClient, LONG cx, LONG cy);

// Called by the host for a close request to a frame window, also while a
// modal window is open (win_close.cpp): passed on to the program as
// WM_CLOSE, or refused with the modal window brought to the front.
void FrameCloseRequested(HWND hwndFrame);

// The first window of the table for which match(w, arg) holds, or 0
// (window thread).
HWND WindowWhere(bool (*match)(const Window* w, const void* arg), const void* arg);

// How many windows the table holds.
int LiveWindows();

// The calling thread's window with a non-empty update region, or 0.
HWND FirstInvalidWindow();

// Milliseconds on a steady clock, for QMSG::time.
ULONG MessageTime();

// Appends qmsg to the queue of the given thread and wakes it; false if
// that thread has no queue. Any thread; never blocks for long.
bool PostToThread(std::thread::id thread, const QMSG& qmsg);

// Destroys every top-level window of the calling thread (WinTerminate).
void DestroyThreadWindows();

}  // namespace plat
