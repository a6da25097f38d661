// The surface lock's wait: spin, then yield, then nap.
#include "platform/win/gfx_surface.h"

#include <chrono>
#include <thread>

namespace plat {

void SurfaceLock::WaitFor(unsigned ticket) {
    using Clock = std::chrono::steady_clock;
    // Holds are a few microseconds, a large band copy some twenty: spin
    // through those; yield through the rare long ones (a resize, an erase
    // of a large window); nap if it lasts longer still.
    constexpr auto kSpin = std::chrono::microseconds(50);
    constexpr auto kYield = std::chrono::microseconds(1000);
    const Clock::time_point start = Clock::now();
    for (unsigned i = 1; serving_.load(std::memory_order_acquire) != ticket; ++i) {
        if (i % 16 != 0) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            continue;
        }
        Clock::duration waited = Clock::now() - start;
        if (waited < kSpin) continue;
        if (waited < kYield)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

}  // namespace plat
