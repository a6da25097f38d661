// The window thread's two requests to the render thread.
#pragma once

#include "platform/platform.h"
#include "render/job.h"

// Asks for a new pass with the job's parameters as they are now: sets
// fRestart, clears semStart and invalidates the whole of hwnd, the window
// that shows the image. The caller holds the critical section, the same hold
// in which it changed the parameters, so the render thread sees them and the
// request together.
void RequestNewPass(RenderJob* pjob, HWND hwnd);

// Asks the render thread to end and waits until it is out of its pass (it
// then leaves semBusy clear for good) and has ended: when this returns,
// nothing of the thread (nor of its workers) touches the job any more. The
// request is made in one hold of the critical section, so it cannot fall
// between the render thread's look at fQuit and its clearing of fRestart;
// the waits are made outside it. The caller does not hold the critical
// section. tidRender is the thread's id from BeginThread, or -1 when the
// thread was never started: the flags are set all the same, but there is
// nothing to wait for.
void RequestEndAndWait(RenderJob* pjob, LONG tidRender);
