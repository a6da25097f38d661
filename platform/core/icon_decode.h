// The icon format, decoded to plain pels.
//
// An icon is one bitmap file: a 14-byte file header (type "IC", size,
// hot spot, offset of the bits), a 12-byte bitmap information header, a
// colour table of 3-byte entries, and the bits, rows from the bottom up,
// each row padded to 4 bytes, the leftmost pel in the high bit. The bitmap
// is twice as high as the icon: its lower half is the XOR mask (the
// picture, through the colour table), its upper half the AND mask. A pel
// with AND 0 shows its XOR colour; AND 1 with XOR black leaves the
// background (transparent); AND 1 with another colour inverts the
// background, which no host can show, so it is drawn black.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

struct IconPels {
    int cx = 0, cy = 0;
    // cx * cy pels 0xAARRGGBB (alpha 0: transparent, 255: opaque), rows
    // from the top.
    std::vector<std::uint32_t> argb;
};

// False if the data is not a one-bit icon of the format above.
bool DecodeIcon(const std::uint8_t* data, std::uint32_t cb, IconPels* pIcon);

}  // namespace plat
