// Test hooks of the graphics side: the display's colour count, a failing
// bitmap, a bitmap's pels.
#include "platform/testing/testing.h"
#include "platform/win/gfx_internal.h"
#include "platform/win/gfx_state.h"

using namespace plat;

void ptest::SetDisplayColors(LONG n) { displayColorsOverride.store(n < 0 ? -1 : n); }

void ptest::FailNextBitmap() { failNextBitmap.store(true); }

ULONG ptest::BitmapPel(HBITMAP hbm, LONG x, LONG y) {
    // The program draws into bitmaps inside the critical section; reading
    // inside it too keeps the read from racing a render thread.
    DosEnterCritSec();
    ULONG pel = 0xFFFFFFFF;
    if (Bitmap* bm = bitmapTable.Get(hbm)) {
        const PelImage& img = bm->image;
        if (x >= 0 && y >= 0 && x < img.width && y < img.height)
            pel = gfx::RgbOf(img.Row(img.height - 1 - y)[x]);
    }
    DosExitCritSec();
    return pel;
}
