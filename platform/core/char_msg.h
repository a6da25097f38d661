// The parameters of WM_CHAR, packed in one place for every window kind.
#pragma once

#include "platform/platform.h"

namespace plat {

struct CharMsg {
    MPARAM mp1;  // flags, repeat count 1 (third byte), scan code (fourth byte)
    MPARAM mp2;  // character, virtual key
};

// KC_KEYUP for a release; KC_SCANCODE, KC_CHAR and KC_VIRTUALKEY for each
// of scan, ch and vk that is not 0; fsShift adds KC_SHIFT, KC_CTRL, KC_ALT.
CharMsg PackCharMsg(bool up, USHORT scan, USHORT ch, USHORT vk, USHORT fsShift = 0);

}  // namespace plat
