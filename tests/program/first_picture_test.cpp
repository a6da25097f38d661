// The process benchmark's hook, on the real binary under the private X
// server: with KORVIDAX_EXIT_AFTER_FIRST_PICTURE=1 the program writes the
// moment its first picture was complete, on the clock the one who started
// it reads, with the image's size, and closes with exit code 0.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/program/harness.h"

namespace {

double MonotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

TEST(FirstPictureHook, PrintsTheMomentOfTheFirstPictureAndCloses) {
    setenv("KORVIDAX_EXIT_AFTER_FIRST_PICTURE", "1", 1);
    std::string out;
    const double before = MonotonicSeconds();
    // Bounded from outside: a hook that never closes fails here.
    const int status = prog::Run({"timeout", "60", KORVIDAX_BINARY}, &out);
    const double after = MonotonicSeconds();
    unsetenv("KORVIDAX_EXIT_AFTER_FIRST_PICTURE");

    EXPECT_EQ(status, 0) << out;
    double at = 0;
    int cx = 0, cy = 0, consumed = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "korvidax: first picture at %lf s, %dx%d\n%n", &at, &cx, &cy, &consumed), 3)
        << "standard output: " << out;
    EXPECT_EQ(std::size_t(consumed), out.size()) << "one line only: " << out;
    EXPECT_GT(at, before);
    EXPECT_LT(at, after);
    // The window's image on the 1280 x 1024 screen: below the menu and the
    // status line.
    EXPECT_GT(cx, 400);
    EXPECT_LE(cx, 1280);
    EXPECT_GT(cy, 300);
    EXPECT_LT(cy, 1024);
}

}  // namespace
