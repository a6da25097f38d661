// What the window system's message semantics (win_queue.cpp,
// win_windows.cpp) ask of the host toolkit; realised in win_qt_app.cpp.
#pragma once

#include "platform/platform.h"

namespace plat {

// Joins the calling thread to the host: creates the application object if
// none exists yet. Returns true if the calling thread is (now) the host's
// GUI thread; any other thread is left alone (it creates nothing of the
// host's).
bool HostJoin();
// The GUI thread leaves: the application object is deleted if HostJoin
// made it.
void HostLeave();
// Wakes the GUI thread if it sleeps in HostWaitEvents (or makes its next
// HostWaitEvents return at once). Any thread; never blocks for long.
void HostWake();
// GUI thread: handles the host's pending events, sleeping until at least
// one arrives (or HostWake is called).
void HostWaitEvents();
// GUI thread: handles the host's pending events without sleeping.
void HostPollEvents();

}  // namespace plat
