// How many threads the render engine computes with, and the workers'
// scheduling priority.
#pragma once

// The most computing threads the engine takes (KORVIDAX_THREADS, --threads).
inline constexpr int kMaxThreads = 256;

// The number of computing threads: KORVIDAX_THREADS from the environment as
// it is when this is called, a whole number n from 1 to kMaxThreads (the
// render thread and n - 1 workers; 1: the render thread computes alone);
// anything else, or nothing, gives the default: as many as there are
// hardware threads, but at least three when there are two or more (two
// workers at least, as a pool of one would be no pool). Read when the engine starts, so that a
// command line that sets the variable before the window is made takes
// effect.
int EngineThreads();

// Lowers the calling thread's scheduling priority below the window thread's,
// so that the window keeps answering while every core computes.
void LowerWorkerPriority();
