// The render job: the one record through which the window thread and the
// render thread share everything about the image.
//
// The protocol, who writes what under which hold:
// - The window thread writes the view, the bounds, sColors, the limit, the
//   image size, cxClient and cyClient, always while it holds the critical
//   section; the render thread reads them only while it holds it. The other
//   fields are set once, before the render thread starts. The view is the
//   authority: the bounds, the limit and sColors are what the render thread
//   draws from, derived from it for the image size by the window layer's
//   one function that changes the view (window/view.h).
// - A new pass is requested in the same hold in which the parameters changed:
//   RequestNewPass (render/job_requests.h) sets fRestart, clears semStart and
//   invalidates the client.
// - The render thread clears fRestart while it prepares a pass (held, and
//   only while fQuit is clear), reads fRestart without the hold after every
//   pel or block, and after a completed pass sets semStart (held) and posts
//   WM_IMAGECOMPLETE (not held). semBusy is set while it is inside a pass.
// - The end: RequestEndAndWait, in one hold: fQuit, then fRestart, semStart
//   cleared; then, not held, a wait until semBusy is clear and one until the
//   render thread has ended (after which nothing of it touches the job).
// - No thread waits on a semaphore while it holds the critical section.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "view/view.h"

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

// The view's edges in double for the image size: the real parts of the
// first and past-the-last columns, the imaginary parts of the first and
// past-the-last rows. What the double engine computes every pel from.
struct JobBounds {
    double xLeft;     // real part at column 0
    double xRight;    // real part at column cxImage (just past the image)
    double yBottom;   // imaginary part at row 0
    double yTop;      // imaginary part at row cyImage (just past the image)
};

// The colour fields, three 16-bit words one after another, handed to the
// Colors dialog as one unit.
struct JobColors {
    USHORT f16Colors;   // the 16-colour mode may be chosen
    USHORT f256Colors;  // the 256-colour mode may be chosen
    SHORT sColors;      // 2, 16 or 256
};

struct RenderJob {
    JobBounds bounds;
    JobColors colors;
    Flag16 fRestart;    // abandon the pass in progress
    Flag16 fQuit;       // the render thread is to end
    HPS hpsWindow;
    HPS hpsMemory;
    HWND hwndClient;
    LONG cxImage;   // the image's size, at most the bitmap's (which never changes)
    LONG cyImage;
    LONG cxClient;
    LONG cyClient;
    LONG cyStatus;
    RAMSEM semStart;  // clear: a pass is requested
    RAMSEM semBusy;   // set while the render thread is inside a pass
    USHORT usIterations;  // the limit as far as 16 bits hold it (65535 above that)
    ULONG ulIterations;   // the iteration limit, 1 to kMaxIterations
    View view;            // the view the other fields are derived from
};

// The field order of the record: each group's members are adjacent and in
// order, the colour group follows the bounds and the flags follow it.
static_assert(offsetof(JobBounds, xLeft) == 0);
static_assert(offsetof(JobBounds, xRight) == offsetof(JobBounds, xLeft) + sizeof(double));
static_assert(offsetof(JobBounds, yBottom) == offsetof(JobBounds, xRight) + sizeof(double));
static_assert(offsetof(JobBounds, yTop) == offsetof(JobBounds, yBottom) + sizeof(double));
static_assert(sizeof(JobBounds) == 4 * sizeof(double));
static_assert(offsetof(JobColors, f16Colors) == 0);
static_assert(offsetof(JobColors, f256Colors) == offsetof(JobColors, f16Colors) + sizeof(USHORT));
static_assert(offsetof(JobColors, sColors) == offsetof(JobColors, f256Colors) + sizeof(USHORT));
static_assert(sizeof(JobColors) == 3 * sizeof(USHORT));
static_assert(offsetof(RenderJob, bounds) == 0);
static_assert(offsetof(RenderJob, colors) == offsetof(RenderJob, bounds) + sizeof(JobBounds));
static_assert(offsetof(RenderJob, fRestart) == offsetof(RenderJob, colors) + sizeof(JobColors));

// The private message the render thread posts after a completed pass.
inline constexpr ULONG WM_IMAGECOMPLETE = WM_USER + 1;

// The one instance (static storage), holding its initial values until the
// client window completes it.
extern RenderJob rjob;

// Puts view into the job with everything the render thread draws from that
// is derived from it: the double bounds for the job's image size, the limit
// (and its 16-bit form), the colour mode. The caller holds the critical
// section once the render thread runs.
void WriteJobView(RenderJob* pjob, const View& view);
