// The graphics interface's own semantics, apart from the host: the default
// colour table, how a colour value is resolved in each colour-table mode,
// and the clipping of pel rectangles (lower-left inclusive, upper-right
// exclusive) to a surface and to the source of a copy. No host types here.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"

namespace gfx {

// Results of the drawing calls.
inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;

// A pel as the surfaces store it: 0xFFRRGGBB (opaque RGB32).
using Pixel = std::uint32_t;
constexpr Pixel PixelOf(ULONG rgb) { return 0xFF000000u | (rgb & 0x00FFFFFFu); }
constexpr ULONG RgbOf(Pixel p) { return p & 0x00FFFFFFu; }

inline constexpr ULONG RGB_BLACK = 0x000000;
inline constexpr ULONG RGB_WHITE = 0xFFFFFF;

// The reset background colour (what GpiErase fills with and what the
// overpaint background of text is) in both colour-table modes.
inline constexpr ULONG RGB_BACKGROUND = RGB_WHITE;

// The default colour table, indices 0 to 15: each named colour in its
// standard meaning. Our choices where the name leaves it open: the
// background (0) is white, like the reset background; neutral (7) is
// black, the colour that stands out on that background; pale grey (15) is
// 0xCCCCCC, light enough to read black text on and still distinct from
// white.
inline constexpr ULONG kDefaultTable[16] = {
    0xFFFFFF,  //  0 CLR_BACKGROUND
    0x0000FF,  //  1 CLR_BLUE
    0xFF0000,  //  2 CLR_RED
    0xFF00FF,  //  3 CLR_PINK
    0x00FF00,  //  4 CLR_GREEN
    0x00FFFF,  //  5 CLR_CYAN
    0xFFFF00,  //  6 CLR_YELLOW
    0x000000,  //  7 CLR_NEUTRAL
    0x808080,  //  8 CLR_DARKGRAY
    0x000080,  //  9 CLR_DARKBLUE
    0x800000,  // 10 CLR_DARKRED
    0x800080,  // 11 CLR_DARKPINK
    0x008000,  // 12 CLR_DARKGREEN
    0x008080,  // 13 CLR_DARKCYAN
    0x808000,  // 14 CLR_BROWN
    0xCCCCCC,  // 15 CLR_PALEGRAY
};

// Resolves a colour value to RGB in the given mode: in index mode the
// value is an index of the default table, in RGB mode it is 0x00RRGGBB.
// The special negative values mean the same in both modes: CLR_DEFAULT
// (the default foreground) and CLR_BLACK are black, CLR_WHITE white,
// CLR_FALSE all bits off (black), CLR_TRUE all bits on (white). Returns
// false for a value that means nothing in the mode.
constexpr bool ResolveColor(bool rgbMode, LONG value, ULONG* rgb) {
    switch (value) {
        case CLR_FALSE: *rgb = RGB_BLACK; return true;
        case CLR_TRUE: *rgb = RGB_WHITE; return true;
        case CLR_DEFAULT: *rgb = RGB_BLACK; return true;
        case CLR_WHITE: *rgb = RGB_WHITE; return true;
        case CLR_BLACK: *rgb = RGB_BLACK; return true;
        default: break;
    }
    if (value < 0) return false;
    if (rgbMode) {
        if (value > 0xFFFFFF) return false;
        *rgb = ULONG(value);
        return true;
    }
    if (value > CLR_PALEGRAY) return false;
    *rgb = kDefaultTable[value];
    return true;
}

// A rectangle of pels [x0, x1) x [y0, y1), 64-bit so that no arithmetic on
// the 32-bit coordinates of a caller can overflow.
struct PelBox {
    long long x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// The part of [x0, x1) x [y0, y1) that lies on a surface of w x h pels. An
// empty or inverted rectangle stays empty.
constexpr PelBox ClipToSurface(long long x0, long long y0, long long x1, long long y1,
                               long long w, long long h) {
    return PelBox{std::max(x0, 0LL), std::max(y0, 0LL), std::min(x1, w), std::min(y1, h)};
}

// The part of the target rectangle of a copy that both lies on the target
// (tw x th) and reads from pels of the source (sw x sh), the source's
// lower-left corner being at (sx, sy).
constexpr PelBox ClipCopy(long long x0, long long y0, long long x1, long long y1,
                          long long tw, long long th, long long sx, long long sy,
                          long long sw, long long sh) {
    long long dx = sx - x0, dy = sy - y0;
    PelBox b = ClipToSurface(x0, y0, x1, y1, tw, th);
    b.x0 = std::max(b.x0, -dx);
    b.y0 = std::max(b.y0, -dy);
    b.x1 = std::min(b.x1, sw - dx);
    b.y1 = std::min(b.y1, sh - dy);
    return b;
}

}  // namespace gfx
