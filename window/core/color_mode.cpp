#include "window/core/color_mode.h"

ColorMode ColorModeFromCount(std::int32_t n) {
    if (n == 2) return {0, 0, 2};
    if (n >= 16 && n <= 255) return {1, 0, 16};
    return {1, 1, 256};
}
