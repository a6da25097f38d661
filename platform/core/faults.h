// Faults the test hooks (platform/testing/) can ask the control program
// for. Nothing in the program sets them.
#pragma once

#include <atomic>

namespace plat {

// The next BeginThread fails (and clears this).
extern std::atomic<bool> failNextThreadStart;

}  // namespace plat
