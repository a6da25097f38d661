// How many threads the render engine computes with, and the workers'
// scheduling priority.
#pragma once

// KORVIDAX_THREADS from the environment as it is when this is called: a
// whole number from 1 to 256 (1: the render thread computes alone);
// anything else, or nothing, gives one per hardware thread. Read when the
// engine starts, so that a command line that sets the variable before the
// window is made takes effect.
int EngineThreads();

// Lowers the calling thread's scheduling priority below the window thread's,
// so that the window keeps answering while every core computes.
void LowerWorkerPriority();
