// The floating-point state every computing thread needs for exact counts:
// IEEE doubles rounded to nearest, with subnormal inputs and results kept
// (no flush-to-zero, no denormals-are-zero). A library or a host that sets
// those modes in a thread that then starts ours would otherwise change
// counts at the edge of escape without a word, since a new thread inherits
// its creator's modes.
#pragma once

// Puts the calling thread's floating-point modes into that state. Returns
// true when they already were in it (nothing changed). Called at the start
// of every thread that iterates (the engine's workers, the render thread).
bool SetExactFloatState();

// The calling thread's modes are in that state.
bool FloatStateIsExact();
