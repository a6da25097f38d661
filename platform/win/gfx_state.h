// The graphics records shared by the gfx_*.cpp files: device contexts,
// presentation spaces and bitmaps, their handle tables, and the locked
// access to a presentation space's target.
//
// Threads and locks. A presentation space is used by one thread at a time;
// the program guarantees it by drawing only inside the process-wide
// critical section. What the layer itself must guard is what the host
// touches behind the program's back:
//   - a window's surface is read by the host's repaint on the GUI thread
//     and resized with the window, so every access to it holds
//     Surface::lock, and only for the pixel work itself;
//   - a window may be destroyed while its presentation space still exists,
//     so a window presentation space's calls hold its `use` mutex, which
//     GfxWindowDestroyed takes to detach the surface.
// A memory presentation space draws into its bitmap with no lock at all:
// the host touches a bitmap's pels only inside a call of the layer that
// hands them over (text, the clipboard, the PNG writer), and the caller
// serialises its use of the space. This keeps GpiSetPel and the small fills at a handle lookup, a
// bounds check and the stores, inline in the caller (core/per_pel.h).
#pragma once

#include <cstddef>
#include <mutex>
#include <type_traits>

#include "platform/core/gfx_model.h"
#include "platform/core/handles.h"
#include "platform/core/pel_image.h"
#include "platform/core/region.h"
#include "platform/platform.h"
#include "platform/win/gfx_surface.h"

namespace plat {

struct Bitmap : Surface {
    PelImage image;      // top-down rows
    HPS selectedIn = 0;  // the memory presentation space it is selected in (objectsMutex)
};

struct DeviceContext {
    bool memory = false;
    HWND hwnd = 0;  // a window's context: its window
    HPS ps = 0;     // the presentation space associated with it (objectsMutex)
};

// The part the per-pel calls use inline is PelView (core/per_pel.h): the
// current colour (color, and pixel, resolved once in GpiSetColor), whether
// the space is a memory space in RGB mode (directRgb), and the selected
// bitmap's pels as a direct view (bottom, step, cx, cy; cx and cy are 0 for
// a memory space without a bitmap and for every window space).
static_assert(std::is_same_v<gfx::Pixel, std::uint32_t>, "PelView stores pels as gfx::Pixel");
static_assert(PelView().pixel == gfx::PixelOf(gfx::RGB_BLACK), "the default colour is black");

struct PresSpace : PelView {
    bool memory = false;
    HDC hdc = 0;
    HWND hwnd = 0;  // a window presentation space: its window

    // Attributes.
    bool rgbMode = false;       // colour values are 0x00RRGGBB, else default-table indices
    LONG backMix = BM_LEAVEALONE;  // text is in the host's default font

    // Memory target: the selected bitmap (its pels: PelView).
    HBITMAP hbm = 0;
    Bitmap* bitmap = nullptr;

    // Window target.
    std::mutex use;              // held by every call on a window space
    TiledSurface* surface = nullptr;  // the window's surface (looked up on first use)
    bool dead = false;           // the window is gone
    bool painting = false;       // between PsBeginPaint and PsEndPaint:
    Region paint;                // ... draw only inside this (image coordinates)
};

extern HandleTable<DeviceContext, HandleKind::DevContext> dcTable;
extern HandleTable<Bitmap, HandleKind::Bitmap> bitmapTable;
// psTable (core/per_pel.h) holds the spaces by their PelView part.

// The presentation space of a live handle, or nullptr.
inline PresSpace* PsOf(HPS hps) { return static_cast<PresSpace*>(psTable.Get(hps)); }

// Guards the relations between objects (which bitmap is selected where,
// which space is associated with which context) and their creation and
// destruction. Never taken by a drawing call.
extern std::mutex objectsMutex;

// The pels a presentation space draws on, locked for drawing: a bitmap's
// image or a window's tiles. For a window space: `use` held, then the
// surface lock held while `tiles` is set; Done() drops the surface lock
// (the pels must not be touched after it) and reports the changed area
// afterwards. For a memory space nothing is locked.
class Canvas {
public:
    explicit Canvas(PresSpace* ps);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool Ready() const { return image != nullptr || tiles != nullptr; }
    PelImage* image = nullptr;      // a memory space's bitmap
    TiledPels* tiles = nullptr;     // a window space's pels
    int width = 0, height = 0;      // of either
    const Region* clip = nullptr;   // draw only inside this, if set
    // Drops the surface lock and asks the host to show rect (image coordinates).
    void Done(const PelRect& rect);

private:
    PresSpace* ps_;
    std::unique_lock<std::mutex> use_;
    std::unique_lock<SurfaceLock> surfaceLock_;
    Surface* surface_ = nullptr;
};

// A pel rectangle of a surface of height h as image coordinates (top-down).
inline PelRect ImageRect(const gfx::PelBox& b, int h) {
    return PelRect{int(b.x0), int(h - b.y1), int(b.x1 - b.x0), int(b.y1 - b.y0)};
}

// The parts of rect (image coordinates) that a drawing may change: all of
// it, or its intersection with the clip region.
Region Drawable(const PelRect& rect, const Region* clip);

}  // namespace plat
