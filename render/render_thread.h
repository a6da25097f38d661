// The render thread: progressive refinement of the off-screen image.
#pragma once

#include <atomic>
#include <cstdint>

// Thread entry; arg is the address of the RenderJob. Never returns: it ends
// the thread.
void RenderThread(void* arg);

// The bands of rows the render thread has finished since the program
// started, over all its passes: one for each row of blocks of a pass that
// was drawn to its end (copied to the window or not). A progress source for
// a caller that waits for a pass without a window to watch.
extern std::atomic<std::uint32_t> cBandsRendered;
// The share (in percent) of a deep view's reference orbit computed so far,
// while the render thread computes one; -1 otherwise.
extern std::atomic<int> deepPercent;

#ifdef KORVIDAX_RENDER_PROBES
// The test build of the render thread only (tests/render_thread): called,
// when set, in the hold that prepares a pass, between the thread's look at
// fQuit and its clearing of fRestart, so that a test can put the window
// thread's requests exactly there.
extern void (*pfnProbeBeforeRestartCleared)();
// ... and, when set, after the first row of an antialiasing refinement has
// been drawn and copied (not held), the single pels all drawn, so that a
// test can request a pass while the refinement is under way.
extern void (*pfnProbeInRefinement)();
#endif
