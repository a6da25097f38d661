// Graphics objects: device contexts, presentation spaces, bitmaps, device
// capabilities, colour tables and the attributes of a presentation space.
#include <atomic>
#include <new>
#include <vector>

#include "platform/win/gfx_internal.h"
#include "platform/win/gfx_state.h"
#include "platform/win/win_host.h"
#include "platform/win/win_internal.h"

namespace plat {

HandleTable<DeviceContext, HandleKind::DevContext> dcTable;
HandleTable<PelView, HandleKind::PresSpace> psTable;
HandleTable<Bitmap, HandleKind::Bitmap> bitmapTable;
std::atomic<LONG> displayColorsOverride{-1};
std::atomic<bool> failNextBitmap{false};
std::mutex objectsMutex;

Canvas::Canvas(PresSpace* ps) : ps_(ps) {
    if (ps->memory) {
        if (ps->bitmap != nullptr) {
            image = &ps->bitmap->image;
            width = image->width;
            height = image->height;
        }
        return;
    }
    use_ = std::unique_lock<std::mutex>(ps->use);
    if (ps->dead) return;
    if (ps->surface == nullptr) ps->surface = WindowSurface(ps->hwnd);
    if (ps->surface == nullptr) return;
    surface_ = ps->surface;
    surfaceLock_ = std::unique_lock<SurfaceLock>(surface_->lock);
    tiles = &ps->surface->pels;
    width = tiles->Width();
    height = tiles->Height();
    if (ps->painting) clip = &ps->paint;
}

Canvas::~Canvas() = default;

void Canvas::Done(const PelRect& rect) {
    image = nullptr;
    tiles = nullptr;
    if (surfaceLock_.owns_lock()) surfaceLock_.unlock();
    if (surface_ != nullptr && !rect.Empty()) surface_->Touched(rect);
}

Region Drawable(const PelRect& rect, const Region* clip) {
    if (clip == nullptr) return Region(rect);
    return clip->Intersected(rect);
}

}  // namespace plat

using namespace plat;

namespace {

constexpr HMF DEV_ERROR = 0;
constexpr HMF DEV_OK = 1;

// Bits per pel of the display (24 for a 32-bit screen whose fourth byte is
// unused is still reported as the screen reports it).
LONG DisplayDepth() {
    const LONG depth = HostScreenDepth();
    return depth > 0 ? depth : 32;
}

// Colours the display shows at once: 2^depth, with 24 bits of colour at
// most (a 32-bit pel carries 8 bits that are not colour).
LONG DisplayColors() {
    LONG n = displayColorsOverride.load();
    if (n >= 0) return n;
    LONG depth = DisplayDepth();
    if (depth >= 24) return 1L << 24;
    if (depth <= 0) return 2;
    return 1L << depth;
}

// A window space's attributes are read under its `use` mutex by drawing
// calls from another thread; a memory space's are the caller's alone.
std::unique_lock<std::mutex> AttrLock(PresSpace* ps) {
    if (ps->memory) return {};
    return std::unique_lock<std::mutex>(ps->use);
}

void ViewBitmap(PresSpace* ps, HBITMAP hbm, Bitmap* bm) {
    ps->hbm = hbm;
    ps->bitmap = bm;
    if (bm == nullptr) {
        ps->bottom = nullptr;
        ps->step = 0;
        ps->cx = ps->cy = 0;
        return;
    }
    PelImage& img = bm->image;
    const std::ptrdiff_t row = img.Stride();
    ps->bottom = img.Row(img.height - 1);
    ps->step = -row;
    ps->cx = img.width;
    ps->cy = img.height;
}

}  // namespace

// ---------------------------------------------------------------- device contexts

HDC WinOpenWindowDC(HWND hwnd) {
    if (FindWindow(hwnd) == nullptr) return 0;
    std::lock_guard<std::mutex> g(objectsMutex);
    HDC found = 0;
    dcTable.ForEach([&](LHANDLE h, DeviceContext* dc) {
        if (!dc->memory && dc->hwnd == hwnd) found = h;
    });
    if (found != 0) return found;  // a window has one context
    auto* dc = new DeviceContext;
    dc->hwnd = hwnd;
    HDC hdc = dcTable.Add(dc);
    if (hdc == 0) delete dc;
    return hdc;
}

HDC DevOpenDC(HAB hab, LONG lType, PCSZ pszToken, LONG lCount, DEVOPENSTRUC* pdopData,
              HDC hdcComp) {
    (void)hab;
    (void)lCount;
    (void)pdopData;
    (void)hdcComp;
    // Only memory contexts like the screen exist ("*": the default device).
    if (lType != OD_MEMORY) return 0;
    if (pszToken == nullptr || pszToken[0] != '*' || pszToken[1] != '\0') return 0;
    std::lock_guard<std::mutex> g(objectsMutex);
    auto* dc = new DeviceContext;
    dc->memory = true;
    HDC hdc = dcTable.Add(dc);
    if (hdc == 0) delete dc;
    return hdc;
}

HMF DevCloseDC(HDC hdc) {
    std::lock_guard<std::mutex> g(objectsMutex);
    DeviceContext* dc = dcTable.Get(hdc);
    // A window's context closes with its window; a context still associated
    // with a presentation space stays.
    if (dc == nullptr || !dc->memory || dc->ps != 0) return DEV_ERROR;
    delete dcTable.Remove(hdc);
    return DEV_OK;
}

BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, LONG* alArray) {
    if (dcTable.Get(hdc) == nullptr || lStart < 0 || lCount < 0 || alArray == nullptr)
        return FALSE;
    // Both kinds of context are like the screen. Of the capabilities only
    // the colour count is known; the others read 0.
    for (LONG i = 0; i < lCount; ++i) alArray[i] = lStart + i == CAPS_COLORS ? DisplayColors() : 0;
    return TRUE;
}

// ---------------------------------------------------------------- presentation spaces

HPS GpiCreatePS(HAB hab, HDC hdc, SIZEL* psizlSize, ULONG flOptions) {
    // Micro spaces in pels associated with their context are all there is;
    // the size (0 x 0: the device's own) and the options are accepted as such.
    (void)hab;
    (void)psizlSize;
    (void)flOptions;
    std::lock_guard<std::mutex> g(objectsMutex);
    DeviceContext* dc = dcTable.Get(hdc);
    if (dc == nullptr || dc->ps != 0) return 0;  // one space per context
    auto* ps = new PresSpace;
    ps->memory = dc->memory;
    ps->hdc = hdc;
    ps->hwnd = dc->hwnd;
    HPS hps = psTable.Add(ps);
    if (hps == 0) {
        delete ps;
        return 0;
    }
    dc->ps = hps;
    return hps;
}

BOOL GpiDestroyPS(HPS hps) {
    std::lock_guard<std::mutex> g(objectsMutex);
    PresSpace* ps = static_cast<PresSpace*>(psTable.Remove(hps));
    if (ps == nullptr) return FALSE;
    if (ps->bitmap != nullptr) ps->bitmap->selectedIn = 0;
    if (DeviceContext* dc = dcTable.Get(ps->hdc); dc != nullptr && dc->ps == hps) dc->ps = 0;
    if (!ps->memory) std::lock_guard<std::mutex> wait(ps->use);  // let a call in progress end
    delete ps;
    return TRUE;
}

BOOL GpiQueryDeviceBitmapFormats(HPS hps, LONG lCount, LONG* alArray) {
    if (PsOf(hps) == nullptr || lCount < 0 || alArray == nullptr) return FALSE;
    // (planes, bits per pel) pairs, the display's own format first; every
    // bitmap is kept in the display's format whatever it is created with.
    const LONG formats[] = {1, DisplayDepth(), 1, 24, 1, 8, 1, 4, 1, 1};
    for (LONG i = 0; i < lCount; ++i) alArray[i] = i < LONG(std::size(formats)) ? formats[i] : 0;
    return TRUE;
}

// ---------------------------------------------------------------- bitmaps

HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER* pbmpNew, ULONG flOptions,
                        const BYTE* pbInitData, const BITMAPINFO* pbmiInfoTable) {
    // No initial bits are ever given; a new bitmap starts erased (white).
    (void)flOptions;
    (void)pbInitData;
    (void)pbmiInfoTable;
    if (PsOf(hps) == nullptr || pbmpNew == nullptr) return 0;
    if (pbmpNew->cx == 0 || pbmpNew->cy == 0) return 0;
    if (failNextBitmap.exchange(false)) return 0;
    Bitmap* bm = nullptr;
    try {
        bm = new Bitmap;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!bm->image.Make(pbmpNew->cx, pbmpNew->cy, gfx::PixelOf(gfx::RGB_BACKGROUND))) {
        delete bm;  // the pels could not be allocated
        return 0;
    }
    std::lock_guard<std::mutex> g(objectsMutex);
    HBITMAP hbm = bitmapTable.Add(bm);
    if (hbm == 0) delete bm;
    return hbm;
}

HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm) {
    std::lock_guard<std::mutex> g(objectsMutex);
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr || !ps->memory) return 0;
    Bitmap* bm = nullptr;
    if (hbm != 0) {
        bm = bitmapTable.Get(hbm);
        // A bitmap is selected in one space at a time.
        if (bm == nullptr || (bm->selectedIn != 0 && bm->selectedIn != hps)) return 0;
    }
    HBITMAP previous = ps->hbm;
    if (ps->bitmap != nullptr) ps->bitmap->selectedIn = 0;
    if (bm != nullptr) bm->selectedIn = hps;
    ViewBitmap(ps, hbm, bm);
    return previous;
}

BOOL GpiDeleteBitmap(HBITMAP hbm) {
    std::lock_guard<std::mutex> g(objectsMutex);
    Bitmap* bm = bitmapTable.Get(hbm);
    // A selected bitmap stays until it is taken out of its space.
    if (bm == nullptr || bm->selectedIn != 0) return FALSE;
    delete bitmapTable.Remove(hbm);
    return TRUE;
}

// ---------------------------------------------------------------- attributes

BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount,
                            const LONG* alTable) {
    (void)flOptions;  // LCOL_RESET, LCOL_PURECOLOR: the default table, undithered colours
    (void)lStart;
    (void)alTable;
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr) return FALSE;
    // Only the two modes exist; loading entries into the table does not.
    if (lCount != 0 || (lFormat != LCOLF_RGB && lFormat != LCOLF_INDRGB)) return FALSE;
    auto g = AttrLock(ps);
    ps->rgbMode = lFormat == LCOLF_RGB;
    if (ps->memory) ps->directRgb = ps->rgbMode;  // (a window space never takes the short way)
    // The current colour goes back to the default, which is black in both modes.
    ps->color = CLR_DEFAULT;
    ps->pixel = gfx::PixelOf(gfx::RGB_BLACK);
    return TRUE;
}

namespace {

bool SetColor(PresSpace* ps, LONG lColor) {
    ULONG rgb;
    if (!gfx::ResolveColor(ps->rgbMode, lColor, &rgb)) return false;
    ps->color = lColor;
    ps->pixel = gfx::PixelOf(rgb);
    return true;
}

}  // namespace

// GpiSetColor's every case but an RGB value on a memory space (inline,
// core/per_pel.h): the special values, index mode, window spaces.
BOOL plat::SetColorOther(HPS hps, LONG lColor) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr) return FALSE;
    if (ps->memory) return SetColor(ps, lColor) ? TRUE : FALSE;
    std::lock_guard<std::mutex> g(ps->use);
    return SetColor(ps, lColor) ? TRUE : FALSE;
}

BOOL GpiSetBackMix(HPS hps, LONG lMixMode) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr) return FALSE;
    if (lMixMode == 0) lMixMode = BM_LEAVEALONE;  // the default mix
    if (lMixMode != BM_OVERPAINT && lMixMode != BM_LEAVEALONE) return FALSE;
    auto g = AttrLock(ps);
    ps->backMix = lMixMode;
    return TRUE;
}

// ---------------------------------------------------------------- for the window system

namespace plat {

bool PsBeginPaint(HPS hps, const Region& region) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr || ps->memory) return false;
    std::lock_guard<std::mutex> g(ps->use);
    ps->painting = true;
    ps->paint = region;
    return true;
}

void PsEndPaint(HPS hps) {
    PresSpace* ps = PsOf(hps);
    if (ps == nullptr || ps->memory) return;
    std::lock_guard<std::mutex> g(ps->use);
    ps->painting = false;
    ps->paint = Region();
}

HWND PsWindow(HPS hps) {
    PresSpace* ps = PsOf(hps);
    return ps == nullptr || ps->memory ? 0 : ps->hwnd;
}

GfxCounts GfxLiveHandles() {
    GfxCounts c;
    c.presentationSpaces = psTable.Live();
    c.deviceContexts = dcTable.Live();
    c.bitmaps = bitmapTable.Live();
    return c;
}

void GfxWindowDestroyed(HWND hwnd) {
    std::lock_guard<std::mutex> g(objectsMutex);
    std::vector<HDC> contexts;
    dcTable.ForEach([&](LHANDLE h, DeviceContext* dc) {
        if (!dc->memory && dc->hwnd == hwnd) contexts.push_back(h);
    });
    for (HDC h : contexts) delete dcTable.Remove(h);
    // The spaces stay until the program destroys them, but draw no more.
    std::vector<PresSpace*> spaces;
    psTable.ForEach([&](LHANDLE, PelView* v) {
        PresSpace* ps = static_cast<PresSpace*>(v);
        if (!ps->memory && ps->hwnd == hwnd) spaces.push_back(ps);
    });
    for (PresSpace* ps : spaces) {
        std::lock_guard<std::mutex> u(ps->use);
        ps->dead = true;
        ps->surface = nullptr;
        ps->painting = false;
        ps->paint = Region();
    }
}

}  // namespace plat
