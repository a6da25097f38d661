// How many threads the render engine computes with, and the workers'
// scheduling priority.
#pragma once

// KORVIDAX_THREADS from the environment as it is when this is called: a
// whole number from 1 to 256 (1: the render thread computes alone, n > 1:
// n workers); anything else, or nothing, gives the default: one worker
// fewer than there are hardware threads (at least two), the render thread
// being the last computing thread. Read when the engine starts, so that a
// command line that sets the variable before the window is made takes
// effect.
int EngineThreads();

// Lowers the calling thread's scheduling priority below the window thread's,
// so that the window keeps answering while every core computes.
void LowerWorkerPriority();
