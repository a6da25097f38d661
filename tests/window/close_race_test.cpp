// Closing right after a restart: the close request follows a new-pass
// request at once (a zoom's ending click, or a dialog's OK), many times,
// with the real client window procedure, render thread, semaphores and
// critical section on the offscreen host. Each round must end the loop,
// destroy the window, have waited for the render thread's end, complete no
// pass after the end request and release every graphics object; under
// ThreadSanitizer it must also race on nothing (the window releases the
// presentation spaces and the bitmap without the critical section, so a
// render thread still drawing would be a reported race).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "platform/testing/testing.h"
#include "render/job.h"
#include "render/job_requests.h"
#include "window/client.h"
#include "window/client_internal.h"

namespace {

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
    const int threadsNotWaitedFor = ptest::ThreadsNotWaitedFor();
    // A view the render engine needs a second or more for: every point lies
    // just within the main cardioid's edge, which no shortcut covers and
    // where no orbit repeats an iterate within the limit, so each one runs
    // to the limit. The first pass is still under way when the round acts,
    // however many cores compute it.
    constexpr JobBounds kSlowView = {0.374067, 0.374117, 0.193393, 0.193443};
    const ULONG usIterationsBefore = ulStartIterations;
    ulStartIterations = 65535;
    constexpr int kRounds = 600;
    int done = 0;
    for (int round = 0; round < kRounds; ++round, ++done) {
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
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);
        if (fZoom) {
            EXPECT_EQ(fSelecting, 0);
            EXPECT_NE(rjob.bounds.xLeft, kSlowView.xLeft) << "the zoom came before the close";
        }
        WinDestroyWindow(hwndFrame);

        // The window waited for the render thread's end before anything
        // went; nothing is left behind. No pass was completed after the end
        // request (which clears semStart): an end absorbed by the start of
        // a pass would have run it to the end and set semStart.
        EXPECT_EQ(rjob.fQuit, 1);
        EXPECT_EQ(ptest::ThreadsNotWaitedFor(), threadsNotWaitedFor) << "the render thread was not waited for";
        EXPECT_EQ(rjob.semStart.load(), 0u) << "a pass was completed after the end was requested";
        ptest::HandleCounts now = ptest::LiveHandles();
        EXPECT_EQ(now.windows, handles.windows);
        EXPECT_EQ(now.presentationSpaces, handles.presentationSpaces);
        EXPECT_EQ(now.deviceContexts, handles.deviceContexts);
        EXPECT_EQ(now.bitmaps, handles.bitmaps);
        EXPECT_EQ(rjob.semBusy.load(), 0u);
        rjob.bounds = {-2.25, 1.75, -1.5, 1.5};
        if (HasFailure()) break;
    }
    ulStartIterations = usIterationsBefore;
    EXPECT_EQ(done, kRounds);
    std::printf("%d rounds of a restart and a close at once\n", done);
    WinDestroyMsgQueue(hmq);
    WinTerminate(habTest);
}

}  // namespace
