// RAM semaphores, the process-wide critical section and thread start/end,
// with real threads: the render-like thread is started through BeginThread
// (the biased fast path of the critical section), the others are plain
// std::threads (its slow path).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/testing/testing.h"

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return cond();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

alignas(16) char threadStack[8192];  // what the program passes: too small for the host

// ---------------------------------------------------------------- semaphores

TEST(Semaphores, ClearWakesEveryWaiter) {
    RAMSEM sem{0};
    DosSemSet(&sem);
    std::atomic<int> started{0}, passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            ++started;
            EXPECT_EQ(DosSemWait(&sem, SEM_INDEFINITE_WAIT), 0);
            ++passed;
        });
    ASSERT_TRUE(WaitFor([&] { return started == 4; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(passed, 0) << "a waiter passed a set semaphore";

    DosSemClear(&sem);
    bool all = WaitFor([&] { return passed == 4; });
    EXPECT_TRUE(all) << "only " << passed << " of 4 waiters woke";
    for (auto& t : waiters) all ? t.join() : t.detach();
}

TEST(Semaphores, WaitOnClearReturnsAtOnceAndTimeoutsEnd) {
    RAMSEM sem{0};
    EXPECT_EQ(DosSemWait(&sem, SEM_INDEFINITE_WAIT), 0);
    // Also while holding the critical section: only a set semaphore is a deadlock.
    DosEnterCritSec();
    EXPECT_EQ(DosSemWait(&sem, SEM_INDEFINITE_WAIT), 0);
    DosExitCritSec();

    DosSemSet(&sem);
    EXPECT_EQ(sem.load(), 1u);
    EXPECT_EQ(DosSemWait(&sem, SEM_IMMEDIATE_RETURN), ERROR_SEM_TIMEOUT);
    EXPECT_EQ(DosSemWait(&sem, 20), ERROR_SEM_TIMEOUT);
    EXPECT_NE(DosSemWait(nullptr, SEM_INDEFINITE_WAIT), 0);
    EXPECT_NE(DosSemClear(nullptr), 0);
}

// The end of the render thread rests on this: the window thread sets a
// flag (fQuit), clears a semaphore and then looks at another (semBusy);
// the render thread sets that one and then looks at the flag. Whatever
// the timing, at least one of them sees the other's store: if the window
// finds semBusy clear, the render thread finds the flag set. Without a
// full barrier in the semaphore calls each thread's store can still sit in
// its core's store buffer while its load runs, and both see old values.
// Under ThreadSanitizer every atomic access goes through the sanitizer's
// runtime, which orders it as a locked instruction would: the outcome this
// looks for cannot occur there, and the rounds only show the calls free of
// races as the sanitizer models them, which a few thousand do (200,000 took
// longer than the test's time-out on two cores).
#if defined(__SANITIZE_THREAD__)
constexpr int kOrderingRounds = 2000;
#else
constexpr int kOrderingRounds = 200000;
#endif

TEST(Semaphores, SetClearAndWaitOrderTheCallersStoresBeforeItsLoads) {
    constexpr int kRounds = kOrderingRounds;
    struct alignas(64) Line {
        std::atomic<USHORT> flag{0};
    } quit;
    alignas(64) RAMSEM busy{0};
    alignas(64) RAMSEM start{0};
    alignas(64) std::atomic<int> round{0};
    alignas(64) std::atomic<int> finished{0};
    std::vector<char> windowSawClear(kRounds), renderSawNoQuit(kRounds);
    auto await = [&](int r) {
        for (int spins = 0; round.load(std::memory_order_acquire) != r; ++spins)
            if (spins > 4096) std::this_thread::yield();
    };
    std::thread window([&] {
        for (int r = 1; r <= kRounds; ++r) {
            await(r);
            quit.flag.store(1, std::memory_order_release);
            DosSemClear(&start);
            windowSawClear[r - 1] = DosSemWait(&busy, SEM_IMMEDIATE_RETURN) == 0;
            finished.fetch_add(1);
        }
    });
    std::thread render([&] {
        for (int r = 1; r <= kRounds; ++r) {
            await(r);
            DosSemSet(&busy);
            renderSawNoQuit[r - 1] = quit.flag.load(std::memory_order_acquire) == 0;
            finished.fetch_add(1);
        }
    });
    for (int r = 1; r <= kRounds; ++r) {
        quit.flag.store(0);
        busy.store(0);
        start.store(1);
        round.store(r, std::memory_order_release);
        while (finished.load() != 2 * r) std::this_thread::yield();
    }
    window.join();
    render.join();
    int both = 0;
    for (int r = 0; r < kRounds; ++r) both += windowSawClear[r] && renderSawNoQuit[r];
    EXPECT_EQ(both, 0) << "rounds in which the window found semBusy clear and the render thread "
                          "did not see the flag, of "
                       << kRounds;
}

TEST(SemaphoresDeathTest, WaitingOnASetSemaphoreInsideTheCriticalSectionAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            RAMSEM sem{1};
            DosEnterCritSec();
            DosSemWait(&sem, SEM_INDEFINITE_WAIT);
        },
        "deadlock");
}

// ---------------------------------------------------------------- critical section

// A render-like loop: one entry per "pel", a plain counter written inside.
struct Worker {
    std::atomic<bool> stop{false};
    std::atomic<long> progress{0};
    long pels = 0;  // written only inside the critical section
    RAMSEM running{0};
};

void WorkerLoop(Worker* w) {
    while (!w->stop.load()) {
        DosEnterCritSec();
        ++w->pels;
        w->progress.store(w->pels);
        DosExitCritSec();
    }
    DosSemClear(&w->running);
}

// The window thread holds the section for a long time (a dialog or a drag)
// and enters and leaves nested levels meanwhile (paints, size changes): the
// worker stands still until the last level is left.
void ExpectHeldLongAndNested(Worker* w) {
    ASSERT_TRUE(WaitFor([&] { return w->progress.load() > 0; })) << "worker never ran";
    DosEnterCritSec();
    const long frozen = w->pels;
    for (int i = 0; i < 8; ++i) {
        DosEnterCritSec();
        EXPECT_EQ(w->pels, frozen);
        DosExitCritSec();
        std::this_thread::sleep_for(15ms);
    }
    EXPECT_EQ(w->pels, frozen) << "the worker ran while the section was held";
    EXPECT_EQ(w->progress.load(), frozen);
    DosExitCritSec();
    EXPECT_TRUE(WaitFor([&] { return w->progress.load() > frozen; })) << "worker did not resume";
    EXPECT_NE(DosExitCritSec(), 0) << "an exit without an entry must be refused";
}

TEST(CriticalSection, NestedHoldStopsAThreadStartedByBeginThread) {
    Worker w;
    DosSemSet(&w.running);
    const LONG tid = BeginThread([](void* p) { WorkerLoop(static_cast<Worker*>(p)); }, threadStack,
                                 sizeof threadStack, &w);
    ASSERT_NE(tid, -1);
    ExpectHeldLongAndNested(&w);
    w.stop = true;
    EXPECT_EQ(DosWaitThread(tid), 0);
}

TEST(CriticalSection, NestedHoldStopsAPlainThread) {
    Worker w;
    DosSemSet(&w.running);
    std::thread t(WorkerLoop, &w);
    ExpectHeldLongAndNested(&w);
    w.stop = true;
    t.join();
}

TEST(CriticalSection, ExcludesFastAndSlowThreadsFromEachOther) {
    struct Shared {
        long counter = 0;  // only ever touched inside the critical section
        RAMSEM fastDone{1};
    } s;
    constexpr long kFast = 200000, kSlow = 20000;
    const LONG tid = BeginThread(
                  [](void* p) {
                      auto* s = static_cast<Shared*>(p);
                      for (long i = 0; i < kFast; ++i) {
                          DosEnterCritSec();
                          long v = s->counter;
                          s->counter = v + 1;
                          DosExitCritSec();
                      }
                      DosSemClear(&s->fastDone);
                  },
                  threadStack, sizeof threadStack, &s);
    ASSERT_NE(tid, -1);
    auto slow = [&s] {
        for (long i = 0; i < kSlow; ++i) {
            DosEnterCritSec();
            DosEnterCritSec();  // nested: counts, does not re-lock
            long v = s.counter;
            s.counter = v + 1;
            DosExitCritSec();
            DosExitCritSec();
        }
    };
    std::thread a(slow), b(slow);
    a.join();
    b.join();
    DosSemWait(&s.fastDone, SEM_INDEFINITE_WAIT);
    EXPECT_EQ(DosWaitThread(tid), 0);
    DosEnterCritSec();
    EXPECT_EQ(s.counter, kFast + 2 * kSlow);
    DosExitCritSec();
}

// ---------------------------------------------------------------- threads

TEST(Threads, RunOnAStackOfTheirOwnAndEndWithEndThread) {
    struct Shared {
        RAMSEM atEnd{1};
        std::atomic<bool> bigFrameOk{false}, afterEnd{false};
    } s;
    const LONG tid = BeginThread(
                  [](void* p) {
                      auto* s = static_cast<Shared*>(p);
                      // Far more than the 8 KB area the caller passed.
                      volatile char frame[64 * 1024];
                      for (std::size_t i = 0; i < sizeof frame; i += 4096) frame[i] = char(i);
                      s->bigFrameOk = frame[4096] == char(4096);
                      // Ending inside the critical section releases it.
                      DosEnterCritSec();
                      DosEnterCritSec();
                      DosSemClear(&s->atEnd);
                      EndThread();
                      s->afterEnd = true;
                  },
                  threadStack, sizeof threadStack, &s);
    ASSERT_NE(tid, -1);
    DosSemWait(&s.atEnd, SEM_INDEFINITE_WAIT);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        DosEnterCritSec();
        entered = true;
        DosExitCritSec();
    });
    bool ok = WaitFor([&] { return entered.load(); });
    EXPECT_TRUE(ok) << "the ended thread still holds the critical section";
    ok ? other.join() : other.detach();
    EXPECT_EQ(DosWaitThread(tid), 0);
    EXPECT_TRUE(s.bigFrameOk);
    EXPECT_FALSE(s.afterEnd) << "EndThread returned";
}

// DosWaitThread returns once the thread has ended, whether it ends during
// the wait or had ended before it, and only then: what the thread does last
// (here a thread-local's destructor, which runs as the host ends the
// thread, after its routine) is done when the wait returns. An id is waited
// for once; an id that names no thread, and the caller's own, fail at once.
struct EndMark {
    std::atomic<bool>* pfEnded = nullptr;
    ~EndMark() {
        if (pfEnded) pfEnded->store(true);
    }
};
thread_local EndMark tlEndMark;

TEST(Threads, WaitReturnsOnceTheThreadHasEnded) {
    struct Shared {
        RAMSEM go{1};
        std::atomic<bool> fEnded{false};
        LONG tidSelf = 0;
        USHORT rcSelf = 0;
    };
    auto routine = [](void* p) {
        auto* s = static_cast<Shared*>(p);
        tlEndMark.pfEnded = &s->fEnded;
        DosSemWait(&s->go, SEM_INDEFINITE_WAIT);
        s->rcSelf = DosWaitThread(s->tidSelf);
    };
    const int notWaitedBefore = ptest::ThreadsNotWaitedFor();
    for (bool fEndsDuringTheWait : {true, false}) {
        SCOPED_TRACE(fEndsDuringTheWait ? "ends about when the wait begins" : "ended before the wait");
        Shared s;
        const LONG tid = BeginThread(routine, threadStack, sizeof threadStack, &s);
        ASSERT_NE(tid, -1);
        s.tidSelf = tid;
        EXPECT_EQ(ptest::ThreadsNotWaitedFor(), notWaitedBefore + 1);
        if (fEndsDuringTheWait) {
            // Released from a third thread while this one goes into the wait.
            std::thread release([&s] { DosSemClear(&s.go); });
            EXPECT_EQ(DosWaitThread(tid), 0);
            release.join();
        } else {
            DosSemClear(&s.go);
            while (!s.fEnded.load()) std::this_thread::yield();
            EXPECT_EQ(DosWaitThread(tid), 0);
        }
        EXPECT_TRUE(s.fEnded.load()) << "the wait returned before the thread had ended";
        EXPECT_EQ(s.rcSelf, ERROR_INVALID_THREADID) << "a thread waited for itself";
        EXPECT_EQ(DosWaitThread(tid), ERROR_INVALID_THREADID) << "an id waited for twice";
        EXPECT_EQ(ptest::ThreadsNotWaitedFor(), notWaitedBefore);
    }
    EXPECT_EQ(DosWaitThread(-1), ERROR_INVALID_THREADID);
    EXPECT_EQ(DosWaitThread(0x7654321), ERROR_INVALID_THREADID);
}

TEST(ThreadsDeathTest, WaitingForAThreadInsideTheCriticalSectionAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DosEnterCritSec();
            DosWaitThread(1);
        },
        "deadlock");
}

TEST(Threads, StartFailsWhenAskedToAndForNoRoutine) {
    static std::atomic<int> runs{0};
    auto count = [](void* done) {
        ++runs;
        DosSemClear(static_cast<HSEM>(done));
    };
    RAMSEM done{1};
    ptest::FailNextThreadStart();
    EXPECT_EQ(BeginThread(count, threadStack, sizeof threadStack, &done), -1);
    EXPECT_EQ(BeginThread(nullptr, threadStack, sizeof threadStack, &done), -1);
    // The hook fails one start only.
    LONG id = BeginThread(count, threadStack, sizeof threadStack, &done);
    ASSERT_NE(id, -1);
    DosSemWait(&done, SEM_INDEFINITE_WAIT);
    EXPECT_EQ(DosWaitThread(id), 0);
    EXPECT_EQ(runs.load(), 1) << "a failed start ran its routine";
}

}  // namespace
