/*
 * A reported colour count becomes the set of modes on offer, and a requested mode is then matched
 * to one of them.
 */
#include "window/core/color_mode.h"

ColorMode ColorModeFromCount(std::int32_t n) {
    if (n == 2) return {0, 0, 2};
    if (n >= 16 && n <= 255) return {1, 0, 16};
    return {1, 1, 256};
}

std::int16_t StartColorMode(ColorMode offered, std::int16_t sRequested) {
    if (sRequested == 0) return offered.sColors;
    if (sRequested >= 256 && offered.f256Colors) return 256;
    if (sRequested >= 16 && offered.f16Colors) return 16;
    return 2;
}
