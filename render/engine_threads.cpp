#include "render/engine_threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

// Niceness of the workers: on a contended core a nice-5 thread gets about a
// third of a normal thread's share, so the window thread, the render thread
// and the rest of the desktop run first when they want to. (On the 15-core
// machine measured, pass times were the same at niceness 0, 5, 10 and 19.)
constexpr int kWorkerNice = 5;

}  // namespace

int EngineThreads() {
    if (const char* psz = std::getenv("KORVIDAX_THREADS")) {
        char* end = nullptr;
        long n = std::strtol(psz, &end, 10);
        if (end != psz && *end == '\0' && n >= 1 && n <= kMaxThreads) return int(n);
    }
    // A computing thread per hardware thread, one of them the render
    // thread: one worker fewer than there are hardware threads, so that the
    // render thread, which draws and computes any chunk no worker has
    // taken, keeps one of its own, so that it is not descheduled inside a hold for a worker's
    // time slice, nor the window thread made to wait behind a worker. (On
    // the 15-thread machine measured, the window thread's longest wait for
    // the critical section during a default-view pass was 0.15 to 2.6 ms
    // with 15 workers and 0.11 to 0.37 ms in seven runs of eight with 14;
    // the pass took the same time.) Two workers at least, as a pool of one
    // would be no pool.
    const unsigned n = std::thread::hardware_concurrency();
    if (n <= 1) return 1;
    const int threads = n < 3 ? 3 : int(n);
    return threads > kMaxThreads ? kMaxThreads : threads;
}

void LowerWorkerPriority() {
    // On Linux the niceness is a thread's own: this changes the caller alone.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWorkerNice);
}
