// Faults the test hooks (platform/testing/) can ask the control program
// for. Nothing in the program sets them.
#pragma once

#include <atomic>

namespace plat {

// The next BeginThread fails (and clears this).
extern std::atomic<bool> failNextThreadStart;

// The threads BeginThread started that nobody has waited for yet.
int ThreadsNotWaitedFor();
// The threads on the critical section's slow path waiting to enter it.
int CritSecWaiters();

}  // namespace plat
