// Graphics internals the window system calls.
#pragma once

#include <atomic>

#include "platform/core/region.h"
#include "platform/platform.h"

namespace plat {

// Between WinBeginPaint and WinEndPaint the window's presentation space
// draws (GpiErase included) only inside region, given in the surface's
// image coordinates (device pixels, top-down).
bool PsBeginPaint(HPS hps, const Region& region);
void PsEndPaint(HPS hps);

// The window whose device context a presentation space draws on (0 for a
// memory presentation space or an unknown handle).
HWND PsWindow(HPS hps);

struct GfxCounts {
    int presentationSpaces = 0, deviceContexts = 0, bitmaps = 0;
};
GfxCounts GfxLiveHandles();

// Faults and overrides the test hooks (platform/testing/) can ask for;
// nothing in the program sets them. The display's colour count (-1: the
// screen's own), and a failure of the next GpiCreateBitmap (cleared by it).
extern std::atomic<LONG> displayColorsOverride;
extern std::atomic<bool> failNextBitmap;

// Called by the window system when a window is destroyed: its device
// context and the presentation spaces on it stop drawing (calls on them
// then fail harmlessly).
void GfxWindowDestroyed(HWND hwnd);

}  // namespace plat
