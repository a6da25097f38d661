// Control-program services: RAM semaphores, the process-wide critical
// section and thread start, end and wait. Standard library only.
#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/core/faults.h"

namespace plat {
__thread unsigned tlCrit __attribute__((tls_model("initial-exec"))) = kCritSlowPath;
std::atomic<int> critFastInside{0};
std::atomic<int> critSlowHolds{0};
}  // namespace plat

namespace {

constexpr USHORT NO_ERROR = 0;
constexpr USHORT ERROR_INVALID_HANDLE = 6;
constexpr USHORT ERROR_NOT_OWNER = 288;

// ------------------------------------------------------------ critical section
//
// The render thread enters once per pel, the window thread now and then
// (paints, size changes, pointer moves) but sometimes for a long time
// (a dialog, a zoom drag). The lock is therefore biased toward one thread,
// the "fast" one (a thread started through BeginThread while no other
// thread has that role, which in this program is the render thread):
//
//   fast:  inside = 1; [compiler barrier]; if (!slowHolds) enter; else
//          inside = 0, sleep until slowHolds clears, retry.
//   slow:  take slowMutex; slowHolds = 1; membarrier(); wait until inside == 0.
//
// (inside and slowHolds are plat::critFastInside and plat::critSlowHolds.)
//
// This is Dekker's mutual exclusion with the expensive store-load fence
// moved to the slow side: the membarrier system call makes every running
// thread of the process execute a full memory barrier, so either the fast
// thread's store of `inside` is visible to the slow side, or the fast
// thread's later load sees slowHolds set. The fast path is then a plain
// store and a plain load (a few nanoseconds) instead of a locked
// read-modify-write. Where membarrier is not available, or under
// ThreadSanitizer (which does not model it), both sides use sequentially
// consistent operations, which is the textbook Dekker and still correct.

// A thread's state (plat::tlCrit, core/per_pel.h) is one word, so that the
// fast thread's uncontended entry and exit each test it once: the nesting
// count in the low bits, and above them how the thread enters: the biased
// path with plain store and load (the fast thread where membarrier works),
// the biased path with sequentially consistent operations (the fast thread
// otherwise), or the slow path.
using plat::critFastInside;
using plat::critSlowHolds;
using plat::kCritDepthMask;
using plat::kCritFastOrdered;
using plat::kCritFastPlain;
using plat::kCritPathMask;
using plat::kCritSlowPath;
using plat::tlCrit;

int Depth() { return int(tlCrit & kCritDepthMask); }
unsigned Path() { return tlCrit & kCritPathMask; }

std::mutex slowMutex;                // orders the other threads among themselves
std::atomic<int> slowWaiting{0};     // other threads inside SlowEnter, not yet in (test hooks)
std::atomic<bool> fastTaken{false};  // a thread is the fast one

#if defined(__SANITIZE_THREAD__)
constexpr bool kSanitizingThreads = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kSanitizingThreads = true;
#else
constexpr bool kSanitizingThreads = false;
#endif
#else
constexpr bool kSanitizingThreads = false;
#endif

bool RegisterMembarrier() {
    if (kSanitizingThreads) return false;
    long cmds = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (cmds < 0 || !(cmds & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
    return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

const bool haveMembarrier = RegisterMembarrier();

// One attempt of the fast thread; true when it is inside.
inline bool FastTryEnter() {
    if (haveMembarrier) {
        critFastInside.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return critSlowHolds.load(std::memory_order_acquire) == 0;
    }
    critFastInside.store(1, std::memory_order_seq_cst);
    return critSlowHolds.load(std::memory_order_seq_cst) == 0;
}

// Another thread holds the section: step back, sleep until it leaves, retry.
// Kept out of line so the uncontended entry stays a handful of instructions.
__attribute__((noinline)) USHORT FastEnterContended() {
    do {
        critFastInside.store(0, std::memory_order_release);
        critSlowHolds.wait(1, std::memory_order_acquire);
    } while (!FastTryEnter());
    return NO_ERROR;
}

inline void FastEnter() {
    if (!FastTryEnter()) FastEnterContended();
}

void FastExit() { critFastInside.store(0, std::memory_order_release); }

__attribute__((noinline)) USHORT SlowEnter() {
    slowWaiting.fetch_add(1, std::memory_order_relaxed);
    slowMutex.lock();
    if (haveMembarrier) {
        critSlowHolds.store(1, std::memory_order_relaxed);
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    } else {
        critSlowHolds.store(1, std::memory_order_seq_cst);
    }
    // The fast thread holds it for at most one pel: spin briefly, then yield,
    // then nap, so a long pel does not burn this core.
    for (int i = 0; critFastInside.load(std::memory_order_acquire) != 0; ++i) {
        if (i < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else if (i < 256) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    slowWaiting.fetch_sub(1, std::memory_order_relaxed);
    return NO_ERROR;
}

__attribute__((noinline)) USHORT SlowExit() {
    critSlowHolds.store(0, std::memory_order_release);
    critSlowHolds.notify_all();
    slowMutex.unlock();
    return NO_ERROR;
}

}  // namespace

// Every entry but the fast thread's first on the plain path (its count
// already raised), and every exit but its last: out of line, so that the
// render thread's entry and exit stay a few inline instructions.
USHORT plat::CritEnterOther(unsigned state) {
    if ((state & kCritDepthMask) != 0) return NO_ERROR;  // nested
    if ((state & kCritPathMask) == kCritSlowPath) return SlowEnter();
    FastEnter();
    return NO_ERROR;
}

USHORT plat::CritFastEnterContended() { return FastEnterContended(); }

USHORT plat::CritExitOther(unsigned state) {
    if ((state & kCritDepthMask) == 0) return ERROR_NOT_OWNER;
    tlCrit = state - 1;
    if ((state & kCritDepthMask) > 1) return NO_ERROR;  // still nested
    if ((state & kCritPathMask) == kCritSlowPath) return SlowExit();
    FastExit();
    return NO_ERROR;
}

// ------------------------------------------------------------ threads

std::atomic<bool> plat::failNextThreadStart{false};

namespace {

LONG nextThreadId = 1;  // under threadsMutex

struct ThreadStart {
    PFNTHREAD pfn;
    void* arg;
    LONG id;
};

// The threads BeginThread started that nobody has waited for yet, running
// or ended: each one's host handle and whether a DosWaitThread has claimed
// it. The host threads are joinable, so that a wait can be told that the
// thread has ended however early it did; a thread nobody waits for keeps
// its stack until the process ends.
struct ThreadEntry {
    pthread_t handle;
    bool fClaimed;
};
std::mutex threadsMutex;
std::unordered_map<LONG, ThreadEntry> threadTable;
thread_local LONG tlThreadId = 0;  // this thread's BeginThread id (0: none)

// Gives up the fast path when the thread ends, however it ends.
struct FastRelease {
    ~FastRelease() {
        if (Path() != kCritSlowPath) {
            tlCrit &= kCritDepthMask;
            fastTaken.store(false, std::memory_order_release);
        }
    }
};
thread_local FastRelease tlFastRelease;

void* ThreadMain(void* p) {
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    tlThreadId = start.id;
    bool expected = false;
    if (fastTaken.compare_exchange_strong(expected, true)) {
        tlCrit = haveMembarrier ? kCritFastPlain : kCritFastOrdered;
        (void)&tlFastRelease;  // instantiate the thread-local so its destructor runs
    }
    start.pfn(start.arg);
    EndThread();
}

}  // namespace


// ------------------------------------------------------------ semaphores

// Every semaphore call is a full memory barrier, as a call into the system
// is: what the caller stored before it is visible to every thread before
// anything the caller loads after it. The end of the render thread rests
// on that: the window thread sets fQuit and then waits for semBusy to be
// clear, the render thread sets semBusy and then tests fQuit, so at least
// one of them must see the other's store. Release stores and acquire loads
// alone let both stores wait in store buffers while both loads read old
// values (the window then releases what the render thread still draws on).
// The barrier is a read-modify-write of one word that all the calls share:
// they are totally ordered on it, and each call synchronises with the ones
// before it (a locked instruction on x86; also what ThreadSanitizer models,
// which a bare fence is not).
namespace {
std::atomic<unsigned> semaphoreCalls{0};
void SemaphoreBarrier() { semaphoreCalls.fetch_add(1, std::memory_order_acq_rel); }
}  // namespace

USHORT DosSemSet(HSEM hsem) {
    if (hsem == nullptr) return ERROR_INVALID_HANDLE;
    hsem->store(1, std::memory_order_release);
    SemaphoreBarrier();
    return NO_ERROR;
}

USHORT DosSemClear(HSEM hsem) {
    if (hsem == nullptr) return ERROR_INVALID_HANDLE;
    hsem->store(0, std::memory_order_release);
    SemaphoreBarrier();
    hsem->notify_all();
    return NO_ERROR;
}

USHORT DosSemWait(HSEM hsem, LONG lTimeOut) {
    if (hsem == nullptr) return ERROR_INVALID_HANDLE;
    SemaphoreBarrier();
    if (Depth() > 0 && lTimeOut != SEM_IMMEDIATE_RETURN &&
        hsem->load(std::memory_order_acquire) != 0) {
        // The other thread can only clear the semaphore when it runs, and it
        // cannot run while this thread holds the critical section.
        std::fprintf(stderr,
                     "DosSemWait: deadlock: waiting on a set semaphore while holding the "
                     "critical section\n");
        std::abort();
    }
    if (lTimeOut < 0) {
        for (std::uint32_t v; (v = hsem->load(std::memory_order_acquire)) != 0;)
            hsem->wait(v, std::memory_order_acquire);
        return NO_ERROR;
    }
    // A finite time-out: poll in short naps (the system itself only ever
    // waits without a limit).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lTimeOut);
    while (hsem->load(std::memory_order_acquire) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) return ERROR_SEM_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return NO_ERROR;
}

// ------------------------------------------------------------ critical section

// DosEnterCritSec and DosExitCritSec are inline (core/per_pel.h); their
// other cases are plat::CritEnterOther and plat::CritExitOther above.

// ------------------------------------------------------------ threads

LONG BeginThread(PFNTHREAD pfn, void* pStack, ULONG cbStack, void* arg) {
    // The caller's stack area is too small for the host's libraries (8 KB
    // against a 16 KB minimum on this host); the thread gets its own.
    (void)pStack;
    (void)cbStack;
    if (pfn == nullptr) return -1;
    if (plat::failNextThreadStart.exchange(false)) return -1;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return -1;
    pthread_attr_setstacksize(&attr, 1u << 20);
    std::lock_guard<std::mutex> lock(threadsMutex);
    const LONG id = nextThreadId;
    auto* start = new ThreadStart{pfn, arg, id};
    pthread_t t;
    int rc = pthread_create(&t, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return -1;
    }
    threadTable.emplace(id, ThreadEntry{t, false});
    nextThreadId = id == 0x7FFFFFFF ? 1 : id + 1;
    return id;
}

void EndThread() {
    // A thread that ends inside the critical section would keep every other
    // thread standing still forever; release what it holds.
    while (Depth() > 0) DosExitCritSec();
    pthread_exit(nullptr);
}

int plat::CritSecWaiters() { return slowWaiting.load(); }

int plat::ThreadsNotWaitedFor() {
    std::lock_guard<std::mutex> lock(threadsMutex);
    return int(threadTable.size());
}

USHORT DosWaitThread(LONG tid) {
    if (Depth() > 0) {
        // The thread waited for cannot end while it stands still at its
        // next entry, and every thread of this program enters.
        std::fprintf(stderr,
                     "DosWaitThread: deadlock: waiting for a thread while holding the critical "
                     "section\n");
        std::abort();
    }
    pthread_t handle;
    {
        std::lock_guard<std::mutex> lock(threadsMutex);
        auto it = threadTable.find(tid);
        if (it == threadTable.end() || it->second.fClaimed || tid == tlThreadId)
            return ERROR_INVALID_THREADID;
        it->second.fClaimed = true;
        handle = it->second.handle;
    }
    pthread_join(handle, nullptr);
    std::lock_guard<std::mutex> lock(threadsMutex);
    threadTable.erase(tid);
    return NO_ERROR;
}
