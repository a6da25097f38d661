#include "render/engine_threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

constexpr int kMaxThreads = 256;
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
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n > unsigned(kMaxThreads) ? kMaxThreads : int(n);
}

void LowerWorkerPriority() {
    // On Linux the niceness is a thread's own: this changes the caller alone.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWorkerNice);
}
