/*
 * Folds one key event into two message parameters, deriving flags from nonzero codes.
 */
#include "platform/core/char_msg.h"

namespace plat {

CharMsg PackCharMsg(bool up, USHORT scan, USHORT ch, USHORT vk, USHORT fsShift) {
    // The mask keeps other fsShift bits from posing as presence flags.
    USHORT fs = USHORT((up ? KC_KEYUP : 0) | (fsShift & (KC_SHIFT | KC_CTRL | KC_ALT)));
    if (scan) fs |= KC_SCANCODE;
    if (ch) fs |= KC_CHAR;
    if (vk) fs |= KC_VIRTUALKEY;
    return {MPFROM2SHORT(fs, USHORT(1 | (scan << 8))), MPFROM2SHORT(ch, vk)};
}

}  // namespace plat
