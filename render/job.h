// The render job: the one record through which the window thread and the
// render thread share everything about the image.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// A 16-bit flag that is read and written as one whole word without the
// critical section (fRestart, fQuit): a lock-free atomic, only ever loaded
// and stored, never read-modify-written.
struct Flag16 {
    std::atomic<USHORT> value;

    constexpr Flag16(USHORT v = 0) : value(v) {}
    Flag16& operator=(USHORT v) {
        value.store(v, std::memory_order_release);
        return *this;
    }
    operator USHORT() const { return value.load(std::memory_order_acquire); }
};
static_assert(sizeof(Flag16) == 2 && std::atomic<USHORT>::is_always_lock_free);

struct RenderJob {
    double xLeft;     // real part at column 0
    double xRight;    // real part at column cxImage (just past the image)
    double yBottom;   // imaginary part at row 0
    double yTop;      // imaginary part at row cyImage (just past the image)
    USHORT f16Colors;   // the 16-colour mode may be chosen
    USHORT f256Colors;  // the 256-colour mode may be chosen
    SHORT sColors;      // 2, 16 or 256
    Flag16 fRestart;    // abandon the pass in progress
    Flag16 fQuit;       // the render thread is to end
    HPS hpsWindow;
    HPS hpsMemory;
    HWND hwndClient;
    SHORT cxImage;
    SHORT cyImage;
    SHORT cxClient;
    SHORT cyClient;
    SHORT cyStatus;
    RAMSEM semStart;  // clear: a pass is requested
    RAMSEM semBusy;   // set while the render thread is inside a pass
    USHORT usIterations;
};

// The dialogs are handed field groups as one unit: the four bounds as
// consecutive doubles, the three colour fields as consecutive 16-bit words.
static_assert(offsetof(RenderJob, xRight) == offsetof(RenderJob, xLeft) + sizeof(double));
static_assert(offsetof(RenderJob, yBottom) == offsetof(RenderJob, xRight) + sizeof(double));
static_assert(offsetof(RenderJob, yTop) == offsetof(RenderJob, yBottom) + sizeof(double));
static_assert(offsetof(RenderJob, f256Colors) == offsetof(RenderJob, f16Colors) + sizeof(USHORT));
static_assert(offsetof(RenderJob, sColors) == offsetof(RenderJob, f256Colors) + sizeof(USHORT));

// The private message the render thread posts after a completed pass.
inline constexpr ULONG WM_IMAGECOMPLETE = WM_USER + 1;

// The one instance (static storage), holding its initial values until the
// client window completes it.
extern RenderJob rjob;
