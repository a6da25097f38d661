// Closing right after a restart: the close request follows a new-pass
// request at once (a zoom's ending click, or a dialog's OK), many times,
// with the real client window procedure, render thread, semaphores and
// critical section on the offscreen host. Each round must end the loop,
// destroy the window, have the render thread gone and every graphics object
// released; under ThreadSanitizer it must also race on nothing (the window
// releases the presentation spaces and the bitmap without the critical
// section, so a render thread still drawing would be a reported race).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/testing/testing.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "window/client.h"
#include "window/client_internal.h"

namespace {

int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The round under way (-1: none); a round's time-out guard acts only while
// its own round runs.
int currentRound = -1;

// Busy-waits about us microseconds: the gap between the restart and the
// close request, so that rounds meet the render thread in every state
// (ending its pass, waking, preparing, drawing).
void Spin(int us) {
    auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < end) {
    }
}

TEST(CloseRace, CloseRightAfterARestartEndsCleanlyEveryTime) {
    HAB habTest = WinInitialize(0);
    hab = habTest;
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, 0u);
    WinRegisterClass(hab, "Korvidax", ClientWndProc, CS_SIZEREDRAW, 0);
    const ptest::HandleCounts handles = ptest::LiveHandles();
    // A sanitizer starts a thread of its own with the first thread made:
    // let that happen before the count is taken.
    std::thread([] {}).join();
    const int threads = ThreadCount();
    // A view the render engine needs a second or more for: every point lies
    // just within the main cardioid's edge, which no shortcut covers and
    // where no orbit repeats an iterate within the limit, so each one runs
    // to the limit. The first pass is still under way when the round acts,
    // however many cores compute it.
    constexpr JobBounds kSlowView = {0.374067, 0.374117, 0.193393, 0.193443};
    const USHORT usIterationsBefore = usStartIterations;
    usStartIterations = 65535;
    constexpr int kRounds = 600;
    int done = 0;
    for (int round = 0; round < kRounds; ++round, ++done) {
        currentRound = round;
        SCOPED_TRACE(testing::Message() << "round " << round);
        rjob.bounds = kSlowView;
        ULONG fl = 0x4C3F;
        HWND hwndClient = 0;
        HWND hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "Korvidax", nullptr, 0, 0,
                                            1, &hwndClient);
        ASSERT_NE(hwndFrame, 0u);
        // A pass is under way: the render thread has cleared fRestart for it.
        ASSERT_TRUE(ptest::PumpUntil([] { return rjob.fRestart == 0 && rjob.semBusy.load() != 0; },
                                     20000));
        const bool fZoom = round % 2 == 0;
        if (fZoom) {
            // A selection with real events, ended by a click; the close
            // request goes right behind the click into the host's queue.
            ptest::MouseAt(hwndClient, ptest::Mouse::Press, 40, 30);
            ptest::MouseAt(hwndClient, ptest::Mouse::Release, 40, 30);
            ptest::MouseAt(hwndClient, ptest::Mouse::DoubleClick, 40, 30);
            ptest::MouseAt(hwndClient, ptest::Mouse::Release, 40, 30);
            ASSERT_TRUE(ptest::PumpUntil([] { return fSelecting != 0; }, 20000));
            ptest::MouseAt(hwndClient, ptest::Mouse::Move, 200, 150);
            ptest::MouseAt(hwndClient, ptest::Mouse::Press, 200, 150);
            ptest::MouseAt(hwndClient, ptest::Mouse::Release, 200, 150);
            ptest::RequestClose(hwndFrame);
        } else {
            // A dialog's OK: the new view written and the pass requested in
            // one hold of the critical section; then the close.
            DosEnterCritSec();
            rjob.bounds.xLeft = kSlowView.xLeft + round * 1e-6;
            RequestNewPass(&rjob, hwndClient);
            DosExitCritSec();
            Spin(round % 40);
            ptest::RequestClose(hwndFrame);
        }
        // The guard belongs to this round alone: it outlives the round (the
        // host keeps it until it fires), so it holds its own flag and does
        // nothing once a later round has begun.
        auto fTimedOut = std::make_shared<bool>(false);
        ptest::Later(
            [fTimedOut, round] {
                if (currentRound != round) return;
                *fTimedOut = true;
                WinPostMsg(NULLHANDLE, WM_QUIT, MPVOID, MPVOID);
            },
            20000);
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
        ASSERT_FALSE(*fTimedOut) << "the close request did not end the loop";
        if (fZoom) {
            EXPECT_EQ(fSelecting, 0);
            EXPECT_NE(rjob.bounds.xLeft, kSlowView.xLeft) << "the zoom came before the close";
        }
        WinDestroyWindow(hwndFrame);

        // The render thread was out of its pass before anything went, and
        // is gone now; nothing is left behind.
        EXPECT_EQ(rjob.fQuit, 1);
        ptest::HandleCounts now = ptest::LiveHandles();
        EXPECT_EQ(now.windows, handles.windows);
        EXPECT_EQ(now.presentationSpaces, handles.presentationSpaces);
        EXPECT_EQ(now.deviceContexts, handles.deviceContexts);
        EXPECT_EQ(now.bitmaps, handles.bitmaps);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ThreadCount() > threads && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(ThreadCount(), threads) << "the render thread did not end";
        // Checked once the thread is gone: a thread that was between two
        // passes when the window's wait returned sets semBusy once more,
        // finds fQuit and clears it again, drawing nothing.
        EXPECT_EQ(rjob.semBusy.load(), 0u);
        rjob.bounds = {-2.25, 1.75, -1.5, 1.5};
        if (HasFailure()) break;
    }
    currentRound = -1;
    usStartIterations = usIterationsBefore;
    EXPECT_EQ(done, kRounds);
    std::printf("%d rounds of a restart and a close at once\n", done);
    WinDestroyMsgQueue(hmq);
    WinTerminate(habTest);
}

}  // namespace
