// Text: the text box and drawing a string at a baseline point, in the
// host's default font (win_host.h: the desktop's fixed-pitch font, sized
// in device pixels, so that texts measured and drawn one after the other
// line up, as the status line and the pointer readout need). Characters
// are single bytes, taken as Latin-1.
#include <cstring>
#include <mutex>

#include "platform/win/gfx_state.h"
#include "platform/win/win_host.h"

using namespace plat;

namespace {

bool TextOf(LONG count, PCH pch) { return count >= 0 && (count == 0 || pch != nullptr); }

}  // namespace

BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCH pchString, LONG lCount2, POINTL* aptlPoints) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr || !TextOf(lCount1, pchString)) return FALSE;
    if (lCount2 < 0 || (lCount2 > 0 && aptlPoints == nullptr)) return FALSE;
    std::unique_lock<std::mutex> g;
    if (!ps->memory) g = std::unique_lock<std::mutex>(ps->use);
    const HostFontMetrics fm = HostTextMetrics();
    const LONG ascent = fm.ascent, descent = fm.descent;
    const LONG advance = HostTextWidth(pchString, int(lCount1));
    POINTL box[TXTBOX_COUNT];
    box[TXTBOX_TOPLEFT] = {0, ascent};
    box[TXTBOX_BOTTOMLEFT] = {0, -descent};
    box[TXTBOX_TOPRIGHT] = {advance, ascent};
    box[TXTBOX_BOTTOMRIGHT] = {advance, -descent};
    box[TXTBOX_CONCAT] = {advance, 0};
    for (LONG i = 0; i < lCount2 && i < TXTBOX_COUNT; ++i) aptlPoints[i] = box[i];
    return TRUE;
}

LONG GpiCharStringAt(HPS hps, const POINTL* pptlPoint, LONG lCount, PCH pchString) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr || pptlPoint == nullptr || !TextOf(lCount, pchString)) return gfx::GPI_ERROR;
    Canvas c(ps);
    if (!c.Ready()) return gfx::GPI_ERROR;
    const HostFontMetrics fm = HostTextMetrics();
    const int ascent = fm.ascent, descent = fm.descent;
    const int advance = HostTextWidth(pchString, int(lCount));
    // The baseline of pel row y is image row h - y: the text box covers pel
    // rows y - descent to y + ascent - 1.
    const long long baseline = (long long)c.height - pptlPoint->y;
    const long long x = pptlPoint->x;
    if (lCount == 0 || baseline + descent <= 0 || baseline - ascent >= c.height || x >= c.width ||
        x + advance + ascent <= 0) {
        c.Done(PelRect{});
        return gfx::GPI_OK;  // nothing of it lands on the surface
    }
    const PelRect cells{int(x), int(baseline - ascent), advance, ascent + descent};
    // Glyphs may reach a little past their cells (overhangs, smoothing).
    const int over = ascent / 2 + 1;
    const PelRect reach = Intersect(PelRect{cells.x - over, cells.y - 2, cells.w + 2 * over, cells.h + 4},
                                    PelRect{0, 0, c.width, c.height});
    if (reach.Empty()) {
        c.Done(PelRect{});
        return gfx::GPI_OK;
    }
    // The host draws on a bitmap's pels themselves; on a window, on the
    // pels the text may reach, read out of its tiles and written back after.
    PelImage readOut;
    PelArea target;
    int left = 0, top = 0;  // image coordinates of the target's first pel
    if (c.tiles != nullptr) {
        if (!readOut.Make(reach.w, reach.h, 0)) {
            c.Done(PelRect{});
            return gfx::GPI_ERROR;
        }
        left = reach.x;
        top = reach.y;
        c.tiles->Read(reach.x, reach.y, reach.w, reach.h, readOut.Row(0), readOut.Stride());
        target = readOut.View();
    } else {
        target = c.image->View();
    }
    HostText text;
    text.pch = pchString;
    text.cch = int(lCount);
    text.x = int(x);
    text.baseline = int(baseline);
    text.color = ps->pixel;
    text.fillCells = ps->backMix == BM_OVERPAINT;
    text.cells = cells;
    text.background = gfx::PixelOf(gfx::RGB_BACKGROUND);
    HostDrawText(target, left, top, c.clip, text);
    PelRect touched = reach;
    if (c.clip != nullptr) touched = c.clip->Intersected(touched).Bound();
    if (c.tiles != nullptr) {
        const gfx::Pixel* src = readOut.Row(0);
        const std::ptrdiff_t step = readOut.Stride();
        for (int y = touched.y, rows = 0; y < touched.Bottom(); y += rows)
            for (int tx = touched.x, cols = 0; tx < touched.Right(); tx += cols) {
                gfx::Pixel* dst = c.tiles->BlockForWriting(tx, y, touched.Right() - tx, touched.Bottom() - y,
                                                           &cols, &rows);
                for (int i = 0; i < rows; ++i)
                    std::memcpy(dst + i * TiledPels::kNextImageRow, src + (y + i - top) * step + (tx - left),
                                std::size_t(cols) * sizeof(gfx::Pixel));
            }
    }
    c.Done(touched);
    return gfx::GPI_OK;
}
