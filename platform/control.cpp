// Control-program services: RAM semaphores, the process-wide critical
// section and thread start and end. Standard library only.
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

#include "platform/control_internal.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

constexpr USHORT NO_ERROR = 0;
constexpr USHORT ERROR_INVALID_HANDLE = 6;
constexpr USHORT ERROR_NOT_OWNER = 288;

// ------------------------------------------------------------ critical section
//
// The render thread enters once per pel, the window thread now and then
// (paints, size changes, pointer moves) but sometimes for a long time
// (a dialog, a zoom drag). The lock is therefore biased toward one thread,
// the "fast" one (the thread most recently started through BeginThread):
//
//   fast:  inside = 1; [compiler barrier]; if (!slowHolds) enter; else
//          inside = 0, sleep until slowHolds clears, retry.
//   slow:  take slowMutex; slowHolds = 1; membarrier(); wait until inside == 0.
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

// The layer is compiled position-independent (the host library asks for
// it), which would make every access to these go through a call into the
// dynamic loader; they live in the executable, so the initial-exec model
// (one load relative to the thread pointer) is valid and keeps the per-pel
// entry and exit cheap.
#define KX_TLS_FAST __attribute__((tls_model("initial-exec")))
//
// A thread's state is one word, so that the fast thread's uncontended entry
// and exit each test it once: the nesting count in the low bits, and above
// them how the thread enters: the biased path with plain store and load
// (the fast thread where membarrier works), the biased path with
// sequentially consistent operations (the fast thread otherwise), or the
// slow path.
enum : unsigned { kSlowPath = 0, kFastPlain = 1u << 24, kFastOrdered = 2u << 24 };
constexpr unsigned kDepthMask = (1u << 24) - 1;
constexpr unsigned kPathMask = ~kDepthMask;
thread_local unsigned tlCrit KX_TLS_FAST = kSlowPath;  // path | nesting count

int Depth() { return int(tlCrit & kDepthMask); }
unsigned Path() { return tlCrit & kPathMask; }

std::atomic<int> fastInside{0};      // the fast thread holds or is entering
std::atomic<int> slowHolds{0};       // some other thread holds the section
std::mutex slowMutex;                // orders the other threads among themselves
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
        fastInside.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return slowHolds.load(std::memory_order_acquire) == 0;
    }
    fastInside.store(1, std::memory_order_seq_cst);
    return slowHolds.load(std::memory_order_seq_cst) == 0;
}

// Another thread holds the section: step back, sleep until it leaves, retry.
// Kept out of line so the uncontended entry stays a handful of instructions.
__attribute__((noinline)) USHORT FastEnterContended() {
    do {
        fastInside.store(0, std::memory_order_release);
        slowHolds.wait(1, std::memory_order_acquire);
    } while (!FastTryEnter());
    return NO_ERROR;
}

inline void FastEnter() {
    if (!FastTryEnter()) FastEnterContended();
}

void FastExit() { fastInside.store(0, std::memory_order_release); }

__attribute__((noinline)) USHORT SlowEnter() {
    slowMutex.lock();
    if (haveMembarrier) {
        slowHolds.store(1, std::memory_order_relaxed);
        syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    } else {
        slowHolds.store(1, std::memory_order_seq_cst);
    }
    // The fast thread holds it for at most one pel: spin briefly, then yield,
    // then nap, so a long pel does not burn this core.
    for (int i = 0; fastInside.load(std::memory_order_acquire) != 0; ++i) {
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
    return NO_ERROR;
}

__attribute__((noinline)) USHORT SlowExit() {
    slowHolds.store(0, std::memory_order_release);
    slowHolds.notify_all();
    slowMutex.unlock();
    return NO_ERROR;
}

// Every entry but the fast thread's first on the plain path (its count
// already raised), and every exit but its last; out of line so that the
// render thread's entry and exit stay a few instructions with no frame.
__attribute__((noinline)) USHORT EnterOther(unsigned state) {
    if ((state & kDepthMask) != 0) return NO_ERROR;  // nested
    if ((state & kPathMask) == kSlowPath) return SlowEnter();
    FastEnter();
    return NO_ERROR;
}

__attribute__((noinline)) USHORT ExitOther(unsigned state) {
    if ((state & kDepthMask) == 0) return ERROR_NOT_OWNER;
    tlCrit = state - 1;
    if ((state & kDepthMask) > 1) return NO_ERROR;  // still nested
    if ((state & kPathMask) == kSlowPath) return SlowExit();
    FastExit();
    return NO_ERROR;
}

// ------------------------------------------------------------ threads

std::atomic<bool> failNextThreadStart{false};
std::atomic<LONG> nextThreadId{1};

struct ThreadStart {
    PFNTHREAD pfn;
    void* arg;
};

// Gives up the fast path when the thread ends, however it ends.
struct FastRelease {
    ~FastRelease() {
        if (Path() != kSlowPath) {
            tlCrit &= kDepthMask;
            fastTaken.store(false, std::memory_order_release);
        }
    }
};
thread_local FastRelease tlFastRelease;

void* ThreadMain(void* p) {
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    bool expected = false;
    if (fastTaken.compare_exchange_strong(expected, true)) {
        tlCrit = haveMembarrier ? kFastPlain : kFastOrdered;
        (void)&tlFastRelease;  // instantiate the thread-local so its destructor runs
    }
    start.pfn(start.arg);
    EndThread();
}

}  // namespace

namespace plat {
int CritSecDepth() { return Depth(); }
}  // namespace plat

// ------------------------------------------------------------ semaphores

USHORT DosSemSet(HSEM hsem) {
    if (hsem == nullptr) return ERROR_INVALID_HANDLE;
    hsem->store(1, std::memory_order_release);
    return NO_ERROR;
}

USHORT DosSemClear(HSEM hsem) {
    if (hsem == nullptr) return ERROR_INVALID_HANDLE;
    hsem->store(0, std::memory_order_release);
    hsem->notify_all();
    return NO_ERROR;
}

USHORT DosSemWait(HSEM hsem, LONG lTimeOut) {
    if (hsem == nullptr) return ERROR_INVALID_HANDLE;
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

// The fast thread's uncontended entry and exit test the thread's state
// once and run straight through: the render thread makes them once per pel.
USHORT DosEnterCritSec() {
    const unsigned state = tlCrit;
    tlCrit = state + 1;
    if (state != kFastPlain) [[unlikely]]
        return EnterOther(state);
    // FastTryEnter's plain path, inline.
    fastInside.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (slowHolds.load(std::memory_order_acquire) != 0) [[unlikely]]
        return FastEnterContended();
    return NO_ERROR;
}

USHORT DosExitCritSec() {
    const unsigned state = tlCrit;
    if (state != (kFastPlain | 1)) [[unlikely]]
        return ExitOther(state);
    tlCrit = kFastPlain;
    FastExit();
    return NO_ERROR;
}

// ------------------------------------------------------------ threads

LONG BeginThread(PFNTHREAD pfn, void* pStack, ULONG cbStack, void* arg) {
    // The caller's stack area is too small for the host's libraries (8 KB
    // against a 16 KB minimum on this host); the thread gets its own.
    (void)pStack;
    (void)cbStack;
    if (pfn == nullptr) return -1;
    if (failNextThreadStart.exchange(false)) return -1;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return -1;
    pthread_attr_setstacksize(&attr, 1u << 20);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* start = new ThreadStart{pfn, arg};
    pthread_t t;
    int rc = pthread_create(&t, &attr, ThreadMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return -1;
    }
    return nextThreadId.fetch_add(1);
}

void EndThread() {
    // A thread that ends inside the critical section would keep every other
    // thread standing still forever; release what it holds.
    while (Depth() > 0) DosExitCritSec();
    pthread_exit(nullptr);
}

void ptest::FailNextThreadStart() { failNextThreadStart.store(true); }
