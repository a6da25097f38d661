// What the tests and benchmarks that run the real render thread share: a
// window of their own class with its presentation space, a memory
// presentation space with a bitmap of the image's size, and the render job
// completed with them as the client window completes it at creation.
#pragma once

#include <map>

#include "platform/platform.h"
#include "render/job.h"

struct RenderWindow {
    HAB hab = 0;
    HMQ hmq = 0;
    HWND hwndFrame = 0, hwndClient = 0;
    HDC hdcWindow = 0, hdcMemory = 0;
    HPS hpsWindow = 0, hpsMemory = 0;
    HBITMAP hbmImage = 0;
};

struct RenderWindowSetup {
    PCSZ pszClass;            // registered with pfnWndProc and flClassStyle
    PFNWP pfnWndProc;
    ULONG flClassStyle = 0;
    bool fVisible = true;
    LONG cxClient = 0;        // the client's size in pels (0: as the host makes it)
    LONG cyClient = 0;
    SHORT cxImage, cyImage;   // the bitmap's size
};

// On the calling thread, which becomes the window thread: joins the window
// system, makes the message queue, the window, both presentation spaces and
// the bitmap in the display's format, selected into the memory space (not
// erased). False if any of them cannot be made.
bool OpenRenderWindow(RenderWindow* prw, const RenderWindowSetup& setup);
// Releases all of it, in the order the client window does; the render
// thread must have ended.
void CloseRenderWindow(RenderWindow* prw);

// The default colour table's indices (CLR_WHITE to CLR_PALEGRAY) as the
// platform draws them on the bitmap, read at pel (0, 0). Leaves the memory
// space in index mode and pel (0, 0) drawn; erase afterwards.
std::map<LONG, ULONG> DrawnIndexColours(const RenderWindow& rw);

// The job's handles and sizes as the client window sets them: both spaces,
// the client, the image size, cyStatus, and both colour modes allowed.
void BindJob(RenderJob* pjob, const RenderWindow& rw, SHORT cxImage, SHORT cyImage, SHORT cyStatus);
