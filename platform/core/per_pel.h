// The calls the render thread makes once per pel, defined inline so that a
// caller's per-pel loop makes no call for their common case: the fast
// thread's uncontended entry to and exit from the critical section, an RGB
// colour set on a memory presentation space, a pel and a two-point fill
// wholly on its bitmap. On this path a call and its return cost about as
// much as the work itself. Every other case goes to the out-of-line code in
// control.cpp and gfx_*.cpp, which does all the checking.
//
// Included at the end of platform.h, and only there; nothing here is for
// use outside platform/ but through those calls.
#pragma once

#ifndef KORVIDAX_PLATFORM_PER_PEL
#error "platform/core/per_pel.h is part of platform/platform.h: include that instead"
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/core/handles.h"

namespace plat {

// ---------------------------------------------------------------- critical section
//
// control.cpp explains the lock. A thread's state is one word: the nesting
// count in the low bits, how the thread enters above them.

inline constexpr unsigned kCritDepthMask = (1u << 24) - 1;
inline constexpr unsigned kCritPathMask = ~kCritDepthMask;
// The slow path, the fast thread's path with plain store and load (where
// membarrier works), the fast thread's path with ordered operations.
inline constexpr unsigned kCritSlowPath = 0, kCritFastPlain = 1u << 24,
                          kCritFastOrdered = 2u << 24;

// The layer is compiled position-independent (the host library asks for
// it), which would make every access to this go through a call into the
// dynamic loader; it lives in the executable, so the initial-exec model
// (one load relative to the thread pointer) is valid.
extern __thread unsigned tlCrit __attribute__((tls_model("initial-exec")));
extern std::atomic<int> critFastInside;  // the fast thread holds or is entering
extern std::atomic<int> critSlowHolds;   // some other thread holds the section

USHORT CritEnterOther(unsigned state);  // state: before the count was raised
USHORT CritFastEnterContended();
USHORT CritExitOther(unsigned state);

// ---------------------------------------------------------------- presentation spaces

// What the per-pel calls need of a presentation space (the first part of
// its record, gfx_state.h): the current colour as a pel, and for a memory
// space with a bitmap a direct view of the bitmap's pels. cx and cy are 0
// for every other space, so a bounds check alone tells a direct write.
struct PelView {
    bool directRgb = false;             // a memory space in RGB mode
    LONG color = CLR_DEFAULT;           // the current colour value
    std::uint32_t pixel = 0xFF000000u;  // ... resolved: 0xFFRRGGBB (black)
    std::uint32_t* bottom = nullptr;    // pel (x, y) is bottom[x + y * step]
    std::ptrdiff_t step = 0;            // minus the row length
    LONG cx = 0, cy = 0;
};

static_assert(sizeof(Handle) == sizeof(LHANDLE) && Handle(-1) == LHANDLE(-1), "handles are LHANDLEs");
extern HandleTable<PelView, HandleKind::PresSpace> psTable;

BOOL SetColorOther(HPS hps, LONG lColor);
LONG SetPelOther(HPS hps, const POINTL* pptlPoint);
LONG BitBltOther(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptlPoints, LONG lRop,
                 ULONG flOptions);

// Sets the n pels from p on in one colour, four at a time (the last four
// overlapping the ones before when n is not a multiple of four), so that
// the rows of a block cost a few stores whatever its size.
inline void FillPels(std::uint32_t* p, std::ptrdiff_t n, std::uint32_t px) {
    if (n >= 4) {
        typedef std::uint32_t Four __attribute__((vector_size(16)));
        const Four four = {px, px, px, px};
        std::uint32_t* const end = p + n;
        for (; end - p >= 16; p += 16) {  // a cache line's worth per round
            std::memcpy(p, &four, sizeof four);
            std::memcpy(p + 4, &four, sizeof four);
            std::memcpy(p + 8, &four, sizeof four);
            std::memcpy(p + 12, &four, sizeof four);
        }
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

// Fills h rows of w pels (both at least 1) from row on, step pels apart.
// Blocks two, four and eight pels wide, the most numerous, take one or two
// stores per row and no loop across it.
inline void FillBlock(std::uint32_t* row, std::ptrdiff_t step, LONG w, LONG h, std::uint32_t px) {
    if (w == 2) {
        const std::uint64_t two = px * 0x0000000100000001ull;
        do {
            std::memcpy(row, &two, sizeof two);
            row += step;
        } while (--h > 0);
        return;
    }
    typedef std::uint32_t Four __attribute__((vector_size(16)));
    const Four four = {px, px, px, px};
    if (w == 4) {
        do {
            std::memcpy(row, &four, sizeof four);
            row += step;
        } while (--h > 0);
        return;
    }
    if (w == 8) {
        do {
            std::memcpy(row, &four, sizeof four);
            std::memcpy(row + 4, &four, sizeof four);
            row += step;
        } while (--h > 0);
        return;
    }
    do {
        FillPels(row, w, px);
        row += step;
    } while (--h > 0);
}

// The two-point fill of a block wholly on a memory space's bitmap (the
// render thread's always is): straight to the stores. Only a memory space
// with a bitmap has a size, so this one test tells it; the unsigned
// compares also reject negative and inverted edges. False: not done.
inline bool FillOnBitmap(PelView* v, const POINTL* aptl) {
    const LONG x0 = aptl[0].x, y0 = aptl[0].y, x1 = aptl[1].x, y1 = aptl[1].y;
    // One branch for the four tests (& rather than &&).
    const bool onBitmap = (ULONG(x0) < ULONG(x1)) & (ULONG(x1) <= ULONG(v->cx)) &
                          (ULONG(y0) < ULONG(y1)) & (ULONG(y1) <= ULONG(v->cy));
    if (!__builtin_expect(onBitmap, 1)) return false;
    FillBlock(v->bottom + std::ptrdiff_t(y0) * v->step + x0, v->step, x1 - x0, y1 - y0, v->pixel);
    return true;
}

}  // namespace plat

// ---------------------------------------------------------------- the calls

inline USHORT DosEnterCritSec() {
    const unsigned state = plat::tlCrit;
    plat::tlCrit = state + 1;
    if (state != plat::kCritFastPlain) [[unlikely]]
        return plat::CritEnterOther(state);
    // The fast thread's first entry: announce, then look for a holder.
    plat::critFastInside.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (plat::critSlowHolds.load(std::memory_order_acquire) != 0) [[unlikely]]
        return plat::CritFastEnterContended();
    return 0;
}

inline USHORT DosExitCritSec() {
    const unsigned state = plat::tlCrit;
    if (state != (plat::kCritFastPlain | 1)) [[unlikely]]
        return plat::CritExitOther(state);
    plat::tlCrit = plat::kCritFastPlain;
    plat::critFastInside.store(0, std::memory_order_release);
    return 0;
}

// An RGB value on a memory space (the render thread's case) is its own pel.
inline BOOL GpiSetColor(HPS hps, LONG lColor) {
    plat::PelView* v = plat::psTable.Get(hps);
    if (v != nullptr && v->directRgb && ULONG(lColor) <= 0xFFFFFFu) [[likely]] {
        v->color = lColor;
        v->pixel = 0xFF000000u | ULONG(lColor);
        return TRUE;
    }
    return plat::SetColorOther(hps, lColor);
}

inline LONG GpiSetPel(HPS hps, const POINTL* pptlPoint) {
    if (pptlPoint == nullptr) [[unlikely]]
        return plat::SetPelOther(hps, pptlPoint);
    const LONG x = pptlPoint->x, y = pptlPoint->y;
    plat::PelView* v = plat::psTable.Get(hps);
    if (v != nullptr && (ULONG(x) < ULONG(v->cx)) & (ULONG(y) < ULONG(v->cy))) [[likely]] {
        v->bottom[x + std::ptrdiff_t(y) * v->step] = v->pixel;
        return 1;
    }
    // The other cases get a copy of the point: the caller's own then never
    // leaves its registers on the common path.
    const POINTL ptl = {x, y};
    return plat::SetPelOther(hps, &ptl);
}

inline LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptlPoints,
                      LONG lRop, ULONG flOptions) {
    if (lCount == 2 && lRop == ROP_PATCOPY && aptlPoints != nullptr) [[likely]] {
        plat::PelView* v = plat::psTable.Get(hpsTarget);
        if (v != nullptr && plat::FillOnBitmap(v, aptlPoints)) [[likely]]
            return 1;
        // A copy of the two corners, as for GpiSetPel.
        const POINTL aptl[2] = {aptlPoints[0], aptlPoints[1]};
        return plat::BitBltOther(hpsTarget, hpsSource, 2, aptl, lRop, flOptions);
    }
    return plat::BitBltOther(hpsTarget, hpsSource, lCount, aptlPoints, lRop, flOptions);
}
