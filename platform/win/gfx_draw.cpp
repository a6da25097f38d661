// Drawing on presentation spaces: erase, single pels, fills, copies and
// inversion. Pels are written straight into the surface's image; the host's
// painter is not used for any of these.
//
// GpiSetPel and the two-point fill on a memory space are the render
// thread's per-pel path: one handle lookup, the bounds check and the
// stores, with no lock and no allocation (see gfx_state.h for why no lock
// is needed there), inline in core/per_pel.h. Here are their other cases.
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/win/gfx_state.h"
#include "platform/win/win_internal.h"

using namespace plat;
using gfx::Pixel;

namespace {

Pixel* Row(QImage& img, int imageRow) { return reinterpret_cast<Pixel*>(img.scanLine(imageRow)); }

void FillRect(QImage& img, const QRect& r, Pixel px) {
    for (int y = r.top(); y <= r.bottom(); ++y) FillPels(Row(img, y) + r.left(), r.width(), px);
}

void InvertRect(QImage& img, const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
        Pixel* p = Row(img, y) + r.left();
        for (int x = 0; x < r.width(); ++x) p[x] ^= 0x00FFFFFFu;
    }
}

// Fills (or inverts) the pel rectangle [x0, x1) x [y0, y1) of any space,
// clipped to its surface and, while painting, to the paint region.
template <class Op>
LONG DrawBox(PresSpace* ps, long long x0, long long y0, long long x1, long long y1, Op op) {
    Canvas c(ps);
    if (c.image == nullptr) return gfx::GPI_ERROR;
    QImage& img = *c.image;
    gfx::PelBox b = gfx::ClipToSurface(x0, y0, x1, y1, img.width(), img.height());
    if (b.Empty()) return gfx::GPI_OK;
    QRegion region = Drawable(ImageRect(b, img.height()), c.clip);
    for (const QRect& r : region) op(img, r);
    c.Done(region.boundingRect());
    return gfx::GPI_OK;
}

// A fill of a memory space: clipped to its bitmap, or an error without
// one. No clip region exists on a memory space.
LONG ClippedMemoryFill(PresSpace* ps, const POINTL* aptl) {
    if (ps->bottom == nullptr) return gfx::GPI_ERROR;
    LONG x0 = std::max<LONG>(aptl[0].x, 0), y0 = std::max<LONG>(aptl[0].y, 0);
    LONG x1 = std::min<LONG>(aptl[1].x, ps->cx), y1 = std::min<LONG>(aptl[1].y, ps->cy);
    if (x0 < x1 && y0 < y1)
        FillBlock(ps->bottom + std::ptrdiff_t(y0) * ps->step + x0, ps->step, x1 - x0, y1 - y0,
                  ps->pixel);
    return gfx::GPI_OK;
}

// Copies n pels of a row into a window's surface. The copied rows are
// read next by the host's repaint on another thread, a frame later, not by
// this one: streaming stores send them to memory without first reading the
// old pels into the cache, which cuts the memory traffic of a band copy by
// about a third. EndStreaming orders them before the surface's unlock.
// Sanitized builds take plain copies, which the sanitizers see.
#if defined(__SSE2__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void StreamPels(Pixel* dst, const Pixel* src, std::size_t n) {
    for (; n > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 15) != 0; --n) *dst++ = *src++;
    for (; n >= 16; n -= 16, dst += 16, src += 16) {
        const __m128i* s = reinterpret_cast<const __m128i*>(src);
        __m128i* d = reinterpret_cast<__m128i*>(dst);
        const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
        const __m128i c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
        _mm_stream_si128(d, a);
        _mm_stream_si128(d + 1, b);
        _mm_stream_si128(d + 2, c);
        _mm_stream_si128(d + 3, e);
    }
    std::memcpy(dst, src, n * sizeof(Pixel));
}
void EndStreaming() { _mm_sfence(); }
#else
void StreamPels(Pixel* dst, const Pixel* src, std::size_t n) {
    std::memcpy(dst, src, n * sizeof(Pixel));
}
void EndStreaming() {}
#endif

// Locks up to two distinct mutexes (either may be null) without deadlock.
template <class Mutex>
struct LockPair {
    std::unique_lock<Mutex> a, b;
    LockPair(Mutex* m1, Mutex* m2) {
        if (m1 == m2) m2 = nullptr;
        if (m1 != nullptr) a = std::unique_lock<Mutex>(*m1, std::defer_lock);
        if (m2 != nullptr) b = std::unique_lock<Mutex>(*m2, std::defer_lock);
        if (m1 != nullptr && m2 != nullptr)
            std::lock(a, b);
        else if (m1 != nullptr)
            a.lock();
        else if (m2 != nullptr)
            b.lock();
    }
    void Unlock() {
        if (a.owns_lock()) a.unlock();
        if (b.owns_lock()) b.unlock();
    }
};

// The surface a space draws on: its window's surface or its bitmap; null if
// it has none. A window space's `use` mutex must be held.
Surface* TargetOf(PresSpace* ps) {
    if (ps->memory) return ps->bitmap;
    if (ps->dead) return nullptr;
    if (ps->surface == nullptr) ps->surface = WindowSurface(ps->hwnd);
    return ps->surface;
}

// The 3-point copy: target rectangle aptl[0]..aptl[1], source lower-left
// corner aptl[2], same size, clipped to both surfaces (and to the paint
// region of a painting target). Only window surfaces are locked, and only
// for the pixel copy itself.
LONG Copy(PresSpace* t, PresSpace* s, const POINTL* aptl) {
    LockPair<std::mutex> uses(t->memory ? nullptr : &t->use, s->memory ? nullptr : &s->use);
    Surface* ts = TargetOf(t);
    Surface* ss = TargetOf(s);
    if (ts == nullptr || ss == nullptr) return gfx::GPI_ERROR;
    LockPair<SurfaceLock> pels(t->memory ? nullptr : &ts->lock, s->memory ? nullptr : &ss->lock);
    QImage& timg = ts->image;
    const QImage* simg = &ss->image;
    const int th = timg.height(), sh = simg->height();
    gfx::PelBox b = gfx::ClipCopy(aptl[0].x, aptl[0].y, aptl[1].x, aptl[1].y, timg.width(), th,
                                  aptl[2].x, aptl[2].y, simg->width(), sh);
    if (b.Empty()) return gfx::GPI_OK;
    const long long dx = aptl[2].x - (long long)aptl[0].x;
    const long long dy = aptl[2].y - (long long)aptl[0].y;
    QImage copy;
    if (ts == ss) {  // a copy within one surface reads what it has not yet overwritten
        copy = simg->copy();
        simg = &copy;
    }
    uchar* const tbits = timg.bits();
    const uchar* const sbits = simg->constBits();
    const qsizetype tstep = timg.bytesPerLine(), sstep = simg->bytesPerLine();
    const bool toWindow = !t->memory;
    auto copyRows = [&](const QRect& r) {
        const std::size_t n = std::size_t(r.width());
        for (int ti = r.top(); ti <= r.bottom(); ++ti) {
            long long si = sh - 1 - ((th - 1 - ti) + dy);  // through the pel row
            Pixel* dst = reinterpret_cast<Pixel*>(tbits + ti * tstep) + r.left();
            const Pixel* src = reinterpret_cast<const Pixel*>(sbits + si * sstep) + (r.left() + dx);
            if (toWindow)
                StreamPels(dst, src, n);
            else
                std::memcpy(dst, src, n * sizeof(Pixel));
        }
    };
    // Only a window space that is painting has a clip region; every other
    // copy is one rectangle of rows (the render thread's band copies).
    QRect shown = ImageRect(b, th);
    if (!t->memory && t->painting) {
        QRegion region = t->paint.intersected(shown);
        for (const QRect& r : region) copyRows(r);
        shown = region.boundingRect();
    } else {
        copyRows(shown);
    }
    if (toWindow) EndStreaming();
    pels.Unlock();
    if (!shown.isEmpty()) ts->Touched(shown);
    return gfx::GPI_OK;
}

}  // namespace

BOOL GpiErase(HPS hps) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr) return FALSE;
    const Pixel bg = gfx::PixelOf(gfx::RGB_BACKGROUND);
    LONG r = DrawBox(ps, 0, 0, 1LL << 32, 1LL << 32,
                     [bg](QImage& img, const QRect& rc) { FillRect(img, rc, bg); });
    return r == gfx::GPI_OK ? TRUE : FALSE;
}

// GpiSetPel's every case but a pel on a memory space's bitmap (inline,
// core/per_pel.h): a pel outside the bitmap (nothing to draw), no bitmap
// selected, a window space.
LONG plat::SetPelOther(HPS hps, const POINTL* pptlPoint) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr || pptlPoint == nullptr) return gfx::GPI_ERROR;
    const LONG x = pptlPoint->x, y = pptlPoint->y;
    if (ps->memory) {
        if (ps->bottom == nullptr) return gfx::GPI_ERROR;
        if (ULONG(x) < ULONG(ps->cx) && ULONG(y) < ULONG(ps->cy))
            ps->bottom[x + std::ptrdiff_t(y) * ps->step] = ps->pixel;
        return gfx::GPI_OK;
    }
    const Pixel px = ps->pixel;
    return DrawBox(ps, x, y, (long long)x + 1, (long long)y + 1,
                   [px](QImage& img, const QRect& rc) { FillRect(img, rc, px); });
}

// GpiBitBlt's every case but a two-point fill wholly on a memory space's
// bitmap (inline, core/per_pel.h).
LONG plat::BitBltOther(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptlPoints,
                       LONG lRop, ULONG flOptions) {
    (void)flOptions;  // only matters for stretching, which no copy here does
    PresSpace* t = PsOf(hpsTarget);
    if (t == nullptr || aptlPoints == nullptr) return gfx::GPI_ERROR;
    if (lCount == 2 && lRop == ROP_PATCOPY) {
        if (t->memory) return ClippedMemoryFill(t, aptlPoints);
        const Pixel px = t->pixel;
        return DrawBox(t, aptlPoints[0].x, aptlPoints[0].y, aptlPoints[1].x, aptlPoints[1].y,
                       [px](QImage& img, const QRect& rc) { FillRect(img, rc, px); });
    }
    if (lCount == 3 && lRop == ROP_SRCCOPY) {
        PresSpace* s = PsOf(hpsSource);
        if (s == nullptr) return gfx::GPI_ERROR;
        return Copy(t, s, aptlPoints);
    }
    return gfx::GPI_ERROR;  // no other raster operation or point count is offered
}

BOOL WinInvertRect(HPS hps, const RECTL* prcl) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr || prcl == nullptr) return FALSE;
    LONG r = DrawBox(ps, prcl->xLeft, prcl->yBottom, prcl->xRight, prcl->yTop,
                     [](QImage& img, const QRect& rc) { InvertRect(img, rc); });
    return r == gfx::GPI_OK ? TRUE : FALSE;
}
