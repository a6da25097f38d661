// The fixture of the tests that run the program's own client window on the
// offscreen host: the window thread as main makes it (anchor block, queue,
// the client's class), and a watch that records and closes every message
// box that opens.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/testing.h"

// One window thread for the whole test program; a test file installs it
// with ::testing::AddGlobalTestEnvironment(new ClientWindowSystem).
struct ClientWindowSystem : ::testing::Environment {
    HMQ hmq = 0;
    void SetUp() override;
    void TearDown() override;
};

// Every message box that opens is recorded (with its host title and the
// text the host shows) and closed with a click, from inside its own modal
// loop, until stop is set: OK, or for a Yes/No box the answer fYes gives.
struct BoxWatch {
    std::vector<ptest::MessageBoxInfo> boxes;
    std::vector<std::string> titles;
    std::vector<std::string> shown;
    bool fYes = false;
    bool stop = false;
};

// Looks for a box now and then every 10 ms on the window thread.
void WatchBoxes(std::shared_ptr<BoxWatch> watch);
