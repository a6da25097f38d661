// Window timers: a host timer on the window thread per (window, id) pair
// that posts WM_TIMER to its window at every interval. A timer whose window
// has gone stops itself.
#include <QTimer>
#include <map>
#include <utility>

#include "platform/win/win_internal.h"

namespace {

using namespace plat;

std::map<std::pair<HWND, ULONG>, QTimer*> timers;  // window thread only

}  // namespace

ULONG WinStartTimer(HAB /*hab*/, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
    if (!IsGuiThread() || !FindWindow(hwnd)) return 0;
    QTimer*& timer = timers[{hwnd, idTimer}];
    if (!timer) {
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [hwnd, idTimer] {
            if (FindWindow(hwnd)) {
                WinPostMsg(hwnd, WM_TIMER, MPFROMLONG(idTimer), MPVOID);
            } else {
                WinStopTimer(0, hwnd, idTimer);
            }
        });
    }
    timer->start(int(dtTimeout > 0x7FFFFFFF ? 0x7FFFFFFF : dtTimeout));
    return idTimer;
}

BOOL WinStopTimer(HAB /*hab*/, HWND hwnd, ULONG idTimer) {
    if (!IsGuiThread()) return FALSE;
    auto it = timers.find({hwnd, idTimer});
    if (it == timers.end()) return FALSE;
    QTimer* timer = it->second;
    timers.erase(it);
    timer->stop();
    timer->deleteLater();  // it may be the one whose signal is running
    return TRUE;
}
