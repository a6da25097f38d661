// The completion notice and the progress line. The specified actions end
// with the modal box "The image is completed."; the navigation added since
// (wheel, keys, drag, history, resize, locations) explores without
// stopping, so its passes end with a note in the status line instead. A
// completion that comes while another modal window is open (a dialog, the
// file dialog) waits until it has closed, and is dropped if a new pass has
// started meanwhile.
#include "window/notice.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/job.h"
#include "render/render_thread.h"
#include "resources/ids.h"
#include "window/client.h"
#include "window/client_internal.h"
#include "window/core/progress.h"
#include "window/view.h"

BOOL fCompletionNotice = TRUE;
ULONG cCompletions;

namespace {

using Clock = std::chrono::steady_clock;

constexpr PCSZ szCaption = "Korvidax Set";
constexpr ULONG PROGRESS_MS = 250;
constexpr ULONG NOTICE_RETRY_MS = 200;

Clock::time_point tRequested = Clock::now();
std::uint32_t cBandsAtRequest = 0;
BOOL fNoticeWaiting;      // a completion waits for a modal window to close
ViewCause causeWaiting;   // and the change that started its pass

double SecondsSinceRequest() { return std::chrono::duration<double>(Clock::now() - tRequested).count(); }

bool IsSpecified(ViewCause cause) {
    return cause == ViewCause::kStart || cause == ViewCause::kSelection || cause == ViewCause::kDialog;
}

// The notice for a pass started by cause, now.
void Notify(HWND hwnd, ViewCause cause) {
    if (fCompletionNotice && IsSpecified(cause)) {
        WinMessageBox(HWND_DESKTOP, hwnd, "The image is completed.", szCaption, 0,
                      MB_OK | MB_ICONASTERISK | MB_MOVEABLE);
        return;
    }
    char sz[64];
    std::snprintf(sz, sizeof sz, "Completed in %.2f s", SecondsSinceRequest());
    ShowStatusNote(hwnd, sz);
}

// The benchmark hook (docs/architecture.md): with
// KORVIDAX_EXIT_AFTER_FIRST_PICTURE=1 in the environment the first
// completed picture writes the moment it was complete on CLOCK_MONOTONIC
// and the image's size to standard output ("korvidax: first picture at
// 1234.567890123 s, 1280x959") and closes the window instead of telling
// of the completion. The process's own start is known only to 10 ms
// (/proc's clock ticks), so the one who started it subtracts.
bool EndAfterFirstPicture(HWND hwnd) {
    static const bool fHook = [] {
        const char* psz = std::getenv("KORVIDAX_EXIT_AFTER_FIRST_PICTURE");
        return psz != nullptr && std::strcmp(psz, "1") == 0;
    }();
    if (!fHook || cCompletions != 1) return false;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    DosEnterCritSec();
    const LONG cx = rjob.cxImage, cy = rjob.cyImage;
    DosExitCritSec();
    std::printf("korvidax: first picture at %lld.%09ld s, %ldx%ld\n", (long long)now.tv_sec, now.tv_nsec,
                long(cx), long(cy));
    std::fflush(stdout);
    WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    return true;
}

}  // namespace

void NotePassRequested(HWND hwnd) {
    tRequested = Clock::now();
    cBandsAtRequest = cBandsRendered.load(std::memory_order_relaxed);
    WinStartTimer(hab, hwnd, ID_PROGRESS_TIMER, PROGRESS_MS);
}

MRESULT ClientImageComplete(HWND hwnd) {
    // A completion posted before a new pass was asked for (semStart cleared
    // since) is that of a picture already gone; so is one of the picture
    // made before the window had its size, which is drawn again at it.
    if (rjob.semStart.load() == 0 || !ImageSized()) return 0;
    ++cCompletions;
    WinStopTimer(hab, hwnd, ID_PROGRESS_TIMER);
    if (EndAfterFirstPicture(hwnd)) return 0;
    const ViewCause cause = causeLastChange;
    if (WinQueryActiveModal(hab) != NULLHANDLE) {
        fNoticeWaiting = TRUE;
        causeWaiting = cause;
        WinStartTimer(hab, hwnd, ID_NOTICE_TIMER, NOTICE_RETRY_MS);
        return 0;
    }
    Notify(hwnd, cause);
    return 0;
}

void NoticeTick(HWND hwnd) {
    if (!fNoticeWaiting) {
        WinStopTimer(hab, hwnd, ID_NOTICE_TIMER);
        return;
    }
    if (WinQueryActiveModal(hab) != NULLHANDLE) return;  // still open: wait on
    WinStopTimer(hab, hwnd, ID_NOTICE_TIMER);
    fNoticeWaiting = FALSE;
    // A pass requested since the completion has cleared semStart: the
    // picture the notice was for is gone.
    if (rjob.semStart.load() == 0) return;
    Notify(hwnd, causeWaiting);
}

void ProgressTick(HWND hwnd) {
    DosEnterCritSec();
    const bool fRunning = rjob.semStart.load() == 0;
    const int cx = int(rjob.cxImage), cy = int(rjob.cyImage);
    DosExitCritSec();
    if (!fRunning) {
        WinStopTimer(hab, hwnd, ID_PROGRESS_TIMER);
        return;
    }
    const double seconds = SecondsSinceRequest();
    if (seconds < kProgressDelaySeconds) return;
    char sz[80];
    if (const int percent = deepPercent.load(std::memory_order_relaxed); percent >= 0) {
        std::snprintf(sz, sizeof sz, "Computing the reference orbit: %d %% done, %.1f s", percent, seconds);
        ShowStatusNote(hwnd, sz);
        return;
    }
    const long long cBands = cBandsRendered.load(std::memory_order_relaxed) - cBandsAtRequest;
    std::snprintf(sz, sizeof sz, "Computing: blocks of %d, %d %% done, %.1f s", PassBlockSize(cBands, cx, cy),
                  int(PassShare(cBands, cx, cy) * 100.0), seconds);
    ShowStatusNote(hwnd, sz);
}

void ToggleCompletionNotice(HWND hwnd) {
    fCompletionNotice = !fCompletionNotice;
    UpdateNoticeMenu(hwnd);
}

void UpdateNoticeMenu(HWND hwnd) {
    HWND hwndMenu = WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_MENU);
    if (hwndMenu) WinCheckMenuItem(hwndMenu, IDM_NOTICE, fCompletionNotice);
}
