// The clipboard on the host's: a bitmap put there is copied into the
// host's clipboard as an image and then deleted, as it now belongs to the
// clipboard. Window thread only.
#include "platform/win/gfx_state.h"
#include "platform/win/win_host.h"
#include "platform/win/win_internal.h"

namespace {

bool open = false;  // between WinOpenClipbrd and WinCloseClipbrd

}  // namespace

using namespace plat;

BOOL WinOpenClipbrd(HAB /*hab*/) {
    if (!IsGuiThread() || !HostHasClipboard() || open) return FALSE;
    open = true;
    return TRUE;
}

BOOL WinEmptyClipbrd(HAB /*hab*/) {
    if (!open) return FALSE;
    HostClearClipboard();
    return TRUE;
}

BOOL WinSetClipbrdData(HAB /*hab*/, ULONG ulData, ULONG fmt, ULONG rgfFmtInfo) {
    if (!open || fmt != CF_BITMAP || !(rgfFmtInfo & CFI_HANDLE)) return FALSE;
    HBITMAP hbm = HBITMAP(ulData);
    PelImage copy;
    {
        std::lock_guard<std::mutex> g(objectsMutex);
        Bitmap* bm = bitmapTable.Get(hbm);
        if (!bm || bm->selectedIn) return FALSE;  // still drawn on: not the caller's to give
        std::lock_guard<SurfaceLock> gs(bm->lock);
        copy = bm->image;
    }
    HostSetClipboardImage(copy.View());
    GpiDeleteBitmap(hbm);
    return TRUE;
}

BOOL WinCloseClipbrd(HAB /*hab*/) {
    if (!open) return FALSE;
    open = false;
    return TRUE;
}
