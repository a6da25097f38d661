// The window-system calls on input and the screen: pointer capture, the
// enabled state, the keyboard focus and the system values. The window
// system keeps the rules (the window thread only, a window's WS_DISABLED
// style); the host moves the pointer grab and the focus between widgets.
#include "platform/win/win_host.h"
#include "platform/win/win_internal.h"

using namespace plat;

LONG WinQuerySysValue(HWND /*hwndDesktop*/, LONG iSysValue) {
    if (!IsGuiThread()) return 0;
    return HostSysValue(iSysValue);
}

BOOL WinSetCapture(HWND /*hwndDesktop*/, HWND hwnd) {
    if (!IsGuiThread()) return FALSE;
    if (!hwnd) {
        HostSetCapture(nullptr);
        return TRUE;
    }
    Window* w = FindWindow(hwnd);
    if (!w || !HostHasWidget(w)) return FALSE;
    HostSetCapture(w);
    return TRUE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
    if (!IsGuiThread()) return FALSE;
    Window* w = FindWindow(hwnd);
    if (!w) return FALSE;
    if (fEnable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    HostEnable(w, fEnable != FALSE);
    return TRUE;
}

BOOL WinSetFocus(HWND /*hwndDesktop*/, HWND hwndSetFocus) {
    if (!IsGuiThread()) return FALSE;
    if (!hwndSetFocus) {
        HostSetFocus(nullptr);
        return TRUE;
    }
    Window* w = FindWindow(hwndSetFocus);
    if (!w || !HostHasWidget(w)) return FALSE;
    HostSetFocus(w);
    return TRUE;
}

HWND WinQueryFocus(HWND /*hwndDesktop*/) {
    if (!IsGuiThread()) return 0;
    // The window whose widget has the focus, or holds the widget that has it.
    return HostFocusWindow();
}
