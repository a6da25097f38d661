// The render thread: progressive refinement of the off-screen image.
#pragma once

// Thread entry; arg is the address of the RenderJob. Never returns: it ends
// the thread.
void RenderThread(void* arg);
