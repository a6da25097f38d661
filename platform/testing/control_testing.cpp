// Test hooks of the control program.
#include "platform/core/faults.h"
#include "platform/testing/testing.h"

void ptest::FailNextThreadStart() { plat::failNextThreadStart.store(true); }

int ptest::CritSecWaiters() { return plat::CritSecWaiters(); }

int ptest::ThreadsNotWaitedFor() { return plat::ThreadsNotWaitedFor(); }
