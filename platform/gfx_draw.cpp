// Drawing on presentation spaces: erase, single pels, fills, copies and
// inversion. Pels are written straight into the surface's image; the host's
// painter is not used for any of these.
//
// GpiSetPel and the two-point fill on a memory space are the render
// thread's per-pel path: one handle lookup, the bounds check and the
// stores, with no lock and no allocation (see gfx_state.h for why no lock
// is needed there).
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx_state.h"
#include "platform/win_internal.h"

using namespace plat;
using gfx::Pixel;

namespace {

Pixel* Row(QImage& img, int imageRow) { return reinterpret_cast<Pixel*>(img.scanLine(imageRow)); }

// Sets the n pels from p on in one colour, four at a time (the last four
// overlapping the ones before when n is not a multiple of four), so that
// the rows of a block cost a few stores whatever its size.
inline void FillPels(Pixel* p, std::ptrdiff_t n, Pixel px) {
    if (n >= 4) {
        typedef Pixel Four __attribute__((vector_size(16)));
        const Four four = {px, px, px, px};
        Pixel* const end = p + n;
        for (; end - p >= 4; p += 4) std::memcpy(p, &four, sizeof four);
        if (p != end) std::memcpy(end - 4, &four, sizeof four);
    } else if (n >= 2) {
        const std::uint64_t two = px * 0x0000000100000001ull;
        std::memcpy(p, &two, sizeof two);
        std::memcpy(p + n - 2, &two, sizeof two);
    } else if (n == 1) {
        *p = px;
    }
}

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

// Fills h rows of w pels (both at least 1) from row on, step pels apart.
// Blocks two pels wide, the most numerous, take one store per row.
inline void FillBlock(Pixel* row, std::ptrdiff_t step, LONG w, LONG h, Pixel px) {
    if (w == 2) {
        const std::uint64_t two = px * 0x0000000100000001ull;
        do {
            std::memcpy(row, &two, sizeof two);
            row += step;
        } while (--h > 0);
        return;
    }
    do {
        FillPels(row, w, px);
        row += step;
    } while (--h > 0);
}

// A fill of a memory space that is not wholly on its bitmap: clipped to it,
// or an error without one. No clip region exists on a memory space.
[[gnu::noinline]] LONG ClippedMemoryFill(PresSpace* ps, const POINTL* aptl) {
    if (ps->bottom == nullptr) return gfx::GPI_ERROR;
    LONG x0 = std::max<LONG>(aptl[0].x, 0), y0 = std::max<LONG>(aptl[0].y, 0);
    LONG x1 = std::min<LONG>(aptl[1].x, ps->cx), y1 = std::min<LONG>(aptl[1].y, ps->cy);
    if (x0 < x1 && y0 < y1)
        FillBlock(ps->bottom + std::ptrdiff_t(y0) * ps->step + x0, ps->step, x1 - x0, y1 - y0,
                  ps->pixel);
    return gfx::GPI_OK;
}

// The per-block fill when the block lies wholly on a memory space's bitmap
// (the render thread's always does): straight to the stores. Only a memory
// space with a bitmap has a size (gfx_state.h), so this one test tells it;
// the unsigned compares also reject negative and inverted edges.
static_assert(sizeof(POINTL[2]) == 16, "two corners are 16 bytes");
inline bool FillOnBitmap(PresSpace* ps, const POINTL* aptl) {
#if defined(__SSE2__)
    // The caller's compiler may store the two corners with one 16-byte
    // store; four 4-byte loads from it then wait for the store to complete
    // on some processors, one 16-byte load is forwarded from it at once.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aptl));
    const LONG x0 = _mm_cvtsi128_si32(v), y0 = _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1));
    const LONG x1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 2));
    const LONG y1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 3));
#else
    const LONG x0 = aptl[0].x, y0 = aptl[0].y, x1 = aptl[1].x, y1 = aptl[1].y;
#endif
    // One branch for the four tests (& rather than &&).
    const bool onBitmap = (ULONG(x0) < ULONG(x1)) & (ULONG(x1) <= ULONG(ps->cx)) &
                          (ULONG(y0) < ULONG(y1)) & (ULONG(y1) <= ULONG(ps->cy));
    if (__builtin_expect(onBitmap, 1)) {
        FillBlock(ps->bottom + std::ptrdiff_t(y0) * ps->step + x0, ps->step, x1 - x0, y1 - y0,
                  ps->pixel);
        return true;
    }
    return false;
}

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
    auto copyRows = [&](const QRect& r) {
        const std::size_t bytes = std::size_t(r.width()) * sizeof(Pixel);
        for (int ti = r.top(); ti <= r.bottom(); ++ti) {
            long long si = sh - 1 - ((th - 1 - ti) + dy);  // through the pel row
            std::memcpy(reinterpret_cast<Pixel*>(tbits + ti * tstep) + r.left(),
                        reinterpret_cast<const Pixel*>(sbits + si * sstep) + (r.left() + dx), bytes);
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
    pels.Unlock();
    if (!shown.isEmpty()) ts->Touched(shown);
    return gfx::GPI_OK;
}

// A pel that is not on a memory space's bitmap: outside it (nothing to
// draw), no bitmap selected, or on a window space. This and the other
// rare cases are kept out of line so that the memory paths of GpiSetPel
// and GpiBitBlt stay small leaf code with nothing to save and restore.
[[gnu::noinline]] LONG OtherPel(PresSpace* ps, LONG x, LONG y) {
    if (ps->memory) return ps->bottom != nullptr ? gfx::GPI_OK : gfx::GPI_ERROR;
    const Pixel px = ps->pixel;
    return DrawBox(ps, x, y, (long long)x + 1, (long long)y + 1,
                   [px](QImage& img, const QRect& rc) { FillRect(img, rc, px); });
}

[[gnu::noinline]] LONG OtherBitBlt(PresSpace* t, HPS hpsSource, LONG lCount,
                                   const POINTL* aptlPoints, LONG lRop) {
    if (lCount == 2 && lRop == ROP_PATCOPY) {
        const Pixel px = t->pixel;
        return DrawBox(t, aptlPoints[0].x, aptlPoints[0].y, aptlPoints[1].x, aptlPoints[1].y,
                       [px](QImage& img, const QRect& rc) { FillRect(img, rc, px); });
    }
    if (lCount == 3 && lRop == ROP_SRCCOPY) {
        PresSpace* s = psTable.Get(hpsSource);
        if (s == nullptr) return gfx::GPI_ERROR;
        return Copy(t, s, aptlPoints);
    }
    return gfx::GPI_ERROR;  // no other raster operation or point count is offered
}

}  // namespace

BOOL GpiErase(HPS hps) {
    PresSpace* ps = psTable.Get(hps);
    if (ps == nullptr) return FALSE;
    const Pixel bg = gfx::PixelOf(gfx::RGB_BACKGROUND);
    LONG r = DrawBox(ps, 0, 0, 1LL << 32, 1LL << 32,
                     [bg](QImage& img, const QRect& rc) { FillRect(img, rc, bg); });
    return r == gfx::GPI_OK ? TRUE : FALSE;
}

LONG GpiSetPel(HPS hps, const POINTL* pptlPoint) {
    PresSpace* ps = psTable.Get(hps);
    if (ps == nullptr || pptlPoint == nullptr) [[unlikely]]
        return gfx::GPI_ERROR;
    const LONG x = pptlPoint->x, y = pptlPoint->y;
    // Only a memory space with a bitmap has a size here (gfx_state.h).
    if (__builtin_expect((ULONG(x) < ULONG(ps->cx)) & (ULONG(y) < ULONG(ps->cy)), 1)) {
        ps->bottom[x + std::ptrdiff_t(y) * ps->step] = ps->pixel;
        return gfx::GPI_OK;
    }
    return OtherPel(ps, x, y);
}

LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptlPoints, LONG lRop,
               ULONG flOptions) {
    (void)flOptions;  // only matters for stretching, which no copy here does
    PresSpace* t = psTable.Get(hpsTarget);
    if (t == nullptr || aptlPoints == nullptr) [[unlikely]]
        return gfx::GPI_ERROR;
    if (lCount == 2 && lRop == ROP_PATCOPY) [[likely]] {
        if (FillOnBitmap(t, aptlPoints)) [[likely]]
            return gfx::GPI_OK;
        if (t->memory) return ClippedMemoryFill(t, aptlPoints);
    }
    return OtherBitBlt(t, hpsSource, lCount, aptlPoints, lRop);
}

BOOL WinInvertRect(HPS hps, const RECTL* prcl) {
    PresSpace* ps = psTable.Get(hps);
    if (ps == nullptr || prcl == nullptr) return FALSE;
    LONG r = DrawBox(ps, prcl->xLeft, prcl->yBottom, prcl->xRight, prcl->yTop,
                     [](QImage& img, const QRect& rc) { InvertRect(img, rc); });
    return r == gfx::GPI_OK ? TRUE : FALSE;
}
