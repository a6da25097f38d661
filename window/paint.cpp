// Painting: the off-screen image at the client's own pel coordinates and
// the status line with the current view across the top.
#include "render/job.h"
#include "window/client_internal.h"
#include "window/core/status.h"

MRESULT ClientPaint(HWND hwnd) {
    DosEnterCritSec();
    WinBeginPaint(hwnd, rjob.hpsWindow, nullptr);
    GpiErase(rjob.hpsWindow);

    // 1:1 copy of the image's lower-left part into the image area.
    POINTL aptl[3] = {
        {0, 0},
        {rjob.cxClient, rjob.cyClient - rjob.cyStatus},
        {0, 0},
    };
    GpiBitBlt(rjob.hpsWindow, rjob.hpsMemory, 3, aptl, ROP_SRCCOPY, BBO_IGNORE);

    int cch = FormatStatusText(szBuffer, sizeof szBuffer, rjob.bounds.xLeft, rjob.bounds.xRight, rjob.bounds.yBottom,
                               rjob.bounds.yTop);
    POINTL ptl = {0, StatusBaseline(rjob.cyClient, rjob.cyStatus, cyDescender)};
    GpiCharStringAt(rjob.hpsWindow, &ptl, cch, szBuffer);

    WinEndPaint(rjob.hpsWindow);
    DosExitCritSec();
    return 0;
}
