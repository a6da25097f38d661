// Test hooks of the control program.
#include "platform/core/faults.h"
#include "platform/testing/testing.h"

void ptest::FailNextThreadStart() { plat::failNextThreadStart.store(true); }

bool ptest::CritSecWanted() { return plat::critSlowHolds.load() != 0; }
