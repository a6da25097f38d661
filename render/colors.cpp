/*
 * Turns an iteration count into a colour value through tables built at compile time; a count equal
 * to limit comes out black, and other counts wrap round the table by remainder.
 */
#include "render/colors.h"

#include "platform/platform.h"

namespace {

constexpr std::array<std::int32_t, 15> MakeColor16() {
    return {CLR_DARKBLUE, CLR_DARKGREEN, CLR_DARKCYAN, CLR_DARKRED, CLR_DARKPINK,
            CLR_BROWN,    CLR_DARKGRAY,  CLR_PALEGRAY, CLR_BLUE,    CLR_GREEN,
            CLR_CYAN,     CLR_RED,       CLR_PINK,     CLR_YELLOW,  CLR_WHITE};
}

constexpr std::array<std::int32_t, 255> MakeColor256() {
    constexpr std::int32_t level8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    constexpr std::int32_t level4[4] = {0, 85, 170, 255};
    std::array<std::int32_t, 255> t{};
    for (int k = 0; k < 255; ++k) {
        // i runs from 1 to 255: k = 0 gives 85, the darkest blue, and k = 254 splits into 7, 7 and
        // 3, which gives white, 0xFFFFFF.
        int i = k + 1;
        int r = (i >> 5) & 7, g = (i >> 2) & 7, b = i & 3;
        t[k] = level8[r] * 65536 + level8[g] * 256 + level4[b];
    }
    return t;
}

}  // namespace

constinit const std::array<std::int32_t, 15> alColor16 = MakeColor16();
constinit const std::array<std::int32_t, 255> alColor256 = MakeColor256();

std::int32_t ColorOfCount(std::uint32_t n, std::uint32_t limit, std::int16_t sColors) {
    if (sColors == 256) return n == limit ? 0 : alColor256[n % 255u];
    if (n == limit) return CLR_BLACK;
    if (sColors == 16) return alColor16[n % 15u];
    return CLR_WHITE;
}
