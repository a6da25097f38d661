// Drawing on presentation spaces: erase, single pels, fills, copies and
// inversion. Pels are written straight into a bitmap's pels or a window's
// tiles; the host's painter is not used for any of these.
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

// What a box drawing does to the pels it covers.
struct BoxOp {
    bool invert = false;  // inverts the colours, else fills with px
    Pixel px = 0;
};

void ApplyBox(Canvas& c, const PelRect& r, BoxOp op) {
    if (c.tiles != nullptr) {
        if (op.invert)
            c.tiles->Invert(r.x, r.y, r.w, r.h);
        else
            c.tiles->Fill(r.x, r.y, r.w, r.h, op.px);
        return;
    }
    for (int y = r.y; y < r.Bottom(); ++y) {
        Pixel* p = c.image->Row(y) + r.x;
        if (!op.invert) {
            FillPels(p, r.w, op.px);
            continue;
        }
        for (int x = 0; x < r.w; ++x) p[x] ^= 0x00FFFFFFu;
    }
}

// Fills (or inverts) the pel rectangle [x0, x1) x [y0, y1) of any space,
// clipped to its surface and, while painting, to the paint region.
LONG DrawBox(PresSpace* ps, long long x0, long long y0, long long x1, long long y1, BoxOp op) {
    Canvas c(ps);
    if (!c.Ready()) return gfx::GPI_ERROR;
    gfx::PelBox b = gfx::ClipToSurface(x0, y0, x1, y1, c.width, c.height);
    if (b.Empty()) return gfx::GPI_OK;
    const Region region = Drawable(ImageRect(b, c.height), c.clip);
    for (const PelRect& r : region.Rects()) ApplyBox(c, r, op);
    c.Done(region.Bound());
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
    // (No call for the rest: a tile's row, 64 pels, leaves none.)
    for (; n > 0; --n) *dst++ = *src++;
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

struct Size {
    int width, height;
};
Size SizeOf(const PresSpace* ps, Surface* s) {
    if (ps->memory) {
        const PelImage& img = static_cast<Bitmap*>(s)->image;
        return Size{img.width, img.height};
    }
    const TiledPels& pels = static_cast<TiledSurface*>(s)->pels;
    return Size{pels.Width(), pels.Height()};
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
    const Size tsize = SizeOf(t, ts), ssize = SizeOf(s, ss);
    const int th = tsize.height, sh = ssize.height;
    gfx::PelBox b = gfx::ClipCopy(aptl[0].x, aptl[0].y, aptl[1].x, aptl[1].y, tsize.width, th,
                                  aptl[2].x, aptl[2].y, ssize.width, sh);
    if (b.Empty()) return gfx::GPI_OK;
    const int dx = int(aptl[2].x - (long long)aptl[0].x);
    const int dy = int(aptl[2].y - (long long)aptl[0].y);
    // The target box in image rows, and where the source pel for target
    // image pel (x, y) lies: row srcTop + (y - box.y), column x + srcLeft
    // of the source pels (srcPels, srcStep pels from row to row).
    const PelRect box = ImageRect(b, th);
    const Pixel* srcPels;
    std::ptrdiff_t srcStep;
    int srcTop, srcLeft;
    // A window's pels, and any copy within one surface (which must read
    // what it has not yet overwritten), are read out first; a bitmap source
    // is read in place.
    PelImage readOut;
    if (!s->memory || ts == ss) {
        const int sx = box.x + dx, sy = sh - int(b.y1) - dy;
        if (!readOut.Make(box.w, box.h, 0)) return gfx::GPI_ERROR;
        Pixel* dst = readOut.Row(0);
        const std::ptrdiff_t step = readOut.Stride();
        if (s->memory) {
            const PelImage& simg = static_cast<Bitmap*>(ss)->image;
            for (int r = 0; r < box.h; ++r)
                std::memcpy(dst + r * step, simg.Row(sy + r) + sx, std::size_t(box.w) * sizeof(Pixel));
        } else {
            static_cast<TiledSurface*>(ss)->pels.Read(sx, sy, box.w, box.h, dst, step);
        }
        srcPels = readOut.Row(0);
        srcStep = readOut.Stride();
        srcTop = 0;
        srcLeft = -box.x;
    } else {
        const PelImage& simg = static_cast<Bitmap*>(ss)->image;
        srcPels = simg.Row(0);
        srcStep = simg.Stride();
        srcTop = sh - int(b.y1) - dy;
        srcLeft = dx;
    }
    auto source = [&](int x, int y) { return srcPels + (srcTop + (y - box.y)) * srcStep + (x + srcLeft); };
    auto copyRows = [&](const PelRect& r) {
        if (t->memory) {
            PelImage& timg = static_cast<Bitmap*>(ts)->image;
            for (int y = r.y; y < r.Bottom(); ++y)
                std::memcpy(timg.Row(y) + r.x, source(r.x, y), std::size_t(r.w) * sizeof(Pixel));
            return;
        }
        // Tile by tile: each tile's part of the rows in one go, so that the
        // streaming stores fill one tile's memory from end to end.
        TiledPels& tiles = static_cast<TiledSurface*>(ts)->pels;
        for (int y = r.y, rows = 0; y < r.Bottom(); y += rows)
            for (int x = r.x, cols = 0; x < r.Right(); x += cols) {
                Pixel* dst = tiles.BlockForWriting(x, y, r.Right() - x, r.Bottom() - y, &cols, &rows);
                for (int i = 0; i < rows; ++i)
                    StreamPels(dst + i * TiledPels::kNextImageRow, source(x, y + i), std::size_t(cols));
            }
    };
    // Only a window space that is painting has a clip region; every other
    // copy is one rectangle of rows (the render thread's band copies).
    PelRect shown = box;
    if (!t->memory && t->painting) {
        const Region region = t->paint.Intersected(shown);
        for (const PelRect& r : region.Rects()) copyRows(r);
        shown = region.Bound();
    } else {
        copyRows(shown);
    }
    if (!t->memory) EndStreaming();
    pels.Unlock();
    if (!shown.Empty()) ts->Touched(shown);
    return gfx::GPI_OK;
}

}  // namespace

BOOL GpiErase(HPS hps) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr) return FALSE;
    const Pixel bg = gfx::PixelOf(gfx::RGB_BACKGROUND);
    LONG r = DrawBox(ps, 0, 0, 1LL << 32, 1LL << 32, BoxOp{false, bg});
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
    return DrawBox(ps, x, y, (long long)x + 1, (long long)y + 1, BoxOp{false, ps->pixel});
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
        return DrawBox(t, aptlPoints[0].x, aptlPoints[0].y, aptlPoints[1].x, aptlPoints[1].y,
                       BoxOp{false, t->pixel});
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
    LONG r = DrawBox(ps, prcl->xLeft, prcl->yBottom, prcl->xRight, prcl->yTop, BoxOp{true, 0});
    return r == gfx::GPI_OK ? TRUE : FALSE;
}
