// The clipboard on the host's: a bitmap put there is copied into the
// host's clipboard as an image and then deleted, as it now belongs to the
// clipboard; a text is copied. Window thread only.
#include <algorithm>
#include <cstring>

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

BOOL WinSetClipbrdText(HAB /*hab*/, PCSZ pszText) {
    if (!open || !pszText) return FALSE;
    HostSetClipboardText(pszText);
    return TRUE;
}

LONG WinQueryClipbrdText(HAB /*hab*/, LONG cb, PSZ pszBuffer) {
    if (!open) return -1;
    const std::optional<std::string> text = HostClipboardText();
    if (!text) return -1;
    if (pszBuffer && cb > 0) {
        const std::size_t n = std::min(text->size(), std::size_t(cb - 1));
        std::memcpy(pszBuffer, text->data(), n);
        pszBuffer[n] = '\0';
    }
    return LONG(text->size());
}

BOOL WinCloseClipbrd(HAB /*hab*/) {
    if (!open) return FALSE;
    open = false;
    return TRUE;
}
