// Window timers: a host timer on the window thread per (window, id) pair
// that posts WM_TIMER to its window at every interval. A timer whose window
// has gone stops itself.
#include <map>
#include <utility>

#include "platform/win/win_host.h"
#include "platform/win/win_internal.h"

namespace {

using namespace plat;

std::map<std::pair<HWND, ULONG>, HostTimer*> timers;  // window thread only

void Fire(HWND hwnd, ULONG idTimer) {
    if (FindWindow(hwnd))
        WinPostMsg(hwnd, WM_TIMER, MPFROMLONG(idTimer), MPVOID);
    else
        WinStopTimer(0, hwnd, idTimer);
}

}  // namespace

ULONG WinStartTimer(HAB /*hab*/, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
    if (!IsGuiThread() || !FindWindow(hwnd)) return 0;
    HostTimer*& timer = timers[{hwnd, idTimer}];
    if (!timer) timer = HostMakeTimer(Fire, hwnd, idTimer);
    HostStartTimer(timer, dtTimeout > 0x7FFFFFFF ? 0x7FFFFFFF : dtTimeout);
    return idTimer;
}

BOOL WinStopTimer(HAB /*hab*/, HWND hwnd, ULONG idTimer) {
    if (!IsGuiThread()) return FALSE;
    auto it = timers.find({hwnd, idTimer});
    if (it == timers.end()) return FALSE;
    HostTimer* timer = it->second;
    timers.erase(it);
    HostDeleteTimer(timer);  // it may be the one whose call is running
    return TRUE;
}
