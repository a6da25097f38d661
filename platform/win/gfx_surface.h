// A surface is a retained picture that presentation spaces draw on: the
// client area of a window (its pels in tiles, see tiled_pels.h) or a
// bitmap (its pels in one picture, core/pel_image.h). The window system owns the surfaces of windows
// (it sizes them with the window and shows them in the host's paint
// event); the graphics side draws on any surface.
//
// Rows: pel row r of a surface of height h is image row h - 1 - r (the
// pels are stored top-down as the host wants them; pel coordinates have
// the origin at the lower left).
#pragma once

#include <atomic>
#include <mutex>

#include "platform/core/region.h"
#include "platform/core/tiled_pels.h"

namespace plat {

// The lock of a surface's pels. Every hold is short (one drawing call, or a
// piece of a repaint's copy), and the render thread takes it for its band
// copies while it holds the critical section, so a waiter spins before it
// sleeps (a sleeping waiter would lose tens of microseconds to being woken),
// and waiters are served in arrival order (a repaint that copies piece by
// piece lets a waiting band copy in between two pieces). Usable with
// std::lock_guard, std::unique_lock and std::lock.
class SurfaceLock {
public:
    void lock() {
        const unsigned ticket = next_.fetch_add(1, std::memory_order_relaxed);
        if (serving_.load(std::memory_order_acquire) != ticket) WaitFor(ticket);
    }
    bool try_lock() {
        unsigned serving = serving_.load(std::memory_order_acquire);
        return next_.compare_exchange_strong(serving, serving + 1, std::memory_order_acquire,
                                             std::memory_order_relaxed);
    }
    void unlock() {
        serving_.store(serving_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

private:
    void WaitFor(unsigned ticket);
    std::atomic<unsigned> next_{0};     // the ticket the next caller draws
    std::atomic<unsigned> serving_{0};  // the ticket that holds the lock
};

struct Surface {
    virtual ~Surface() = default;

    // Guards the pels and the size of the surface. Held only for the
    // duration of one drawing call or one piece of a host repaint, never
    // while waiting for anything else.
    SurfaceLock lock;

    // Called by a drawing call (from any thread, with lock NOT held) after it
    // changed pels inside rect (image coordinates, top-down). A window's
    // surface asks the host to repaint that area on the GUI thread, without
    // blocking the caller and without waiting for the GUI thread. A
    // bitmap's surface does nothing.
    virtual void Touched(const PelRect& rect) { (void)rect; }
};

// The surface of a window's client area: its size is the client's size,
// and it costs memory for what is drawn in it rather than for its area.
struct TiledSurface : Surface {
    TiledPels pels;
};

}  // namespace plat
