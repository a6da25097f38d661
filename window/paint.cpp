// Painting: the off-screen image at the client's own pel coordinates and
// the status line with the current view across the top; notes in the status
// line where the pointer readout goes.
#include <string>

#include "render/job.h"
#include "window/client_internal.h"
#include "window/core/status.h"

namespace {

// Draws text at the status line's baseline from x on. The caller holds the
// critical section.
void DrawStatus(LONG x, const std::string& text) {
    POINTL ptl = {x, StatusBaseline(SHORT(rjob.cyClient), SHORT(rjob.cyStatus), cyDescender)};
    GpiCharStringAt(rjob.hpsWindow, &ptl, LONG(text.size()), text.c_str());
}

}  // namespace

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

    const std::string text = ViewStatusText(rjob.view, int(rjob.cxImage), int(rjob.cyImage));
    DrawStatus(0, text);
    // The readout goes after the status text, however long that is now.
    POINTL aptlBox[TXTBOX_COUNT] = {};
    if (GpiQueryTextBox(rjob.hpsWindow, LONG(text.size()), text.c_str(), TXTBOX_COUNT, aptlBox))
        cxStatusText = SHORT(aptlBox[TXTBOX_CONCAT].x < 32767 ? aptlBox[TXTBOX_CONCAT].x : 32767);

    WinEndPaint(rjob.hpsWindow);
    DosExitCritSec();
    return 0;
}

void ShowStatusNote(HWND, PCSZ pszNote) {
    DosEnterCritSec();
    GpiSetBackMix(rjob.hpsWindow, BM_OVERPAINT);
    DrawStatus(cxStatusText, std::string(pszNote) + std::string(40, ' '));
    DosExitCritSec();
}
