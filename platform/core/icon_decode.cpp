/*
 * Turns the two stacked one-bit masks of an icon file into one array of coloured pels. The header
 * checks come first and return before *pIcon is touched, so a rejected file leaves it as it was.
 * The loop then joins the XOR and AND bits of each pel, storing the rows in reverse order.
 */
#include "platform/core/icon_decode.h"

namespace plat {

namespace {

unsigned Get16(const std::uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
unsigned long Get32(const std::uint8_t* p) { return Get16(p) | (unsigned long)Get16(p + 2) << 16; }

constexpr std::uint32_t Opaque(unsigned r, unsigned g, unsigned b) {
    return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

bool DecodeIcon(const std::uint8_t* data, std::uint32_t cb, IconPels* pIcon) {
    constexpr std::uint32_t cbFileHeader = 14, cbInfo = 12;
    if (!data || cb < cbFileHeader + cbInfo + 2 * 3) return false;
    if (!(data[0] == 'I' && data[1] == 'C')) return false;
    unsigned long offBits = Get32(data + 10);
    const std::uint8_t* info = data + cbFileHeader;
    unsigned cx = Get16(info + 4), cy2 = Get16(info + 6);
    if (Get32(info) != cbInfo || Get16(info + 8) != 1 || Get16(info + 10) != 1) return false;
    if (cx == 0 || cy2 == 0 || cy2 % 2 != 0) return false;
    unsigned cy = cy2 / 2;
    // One bit per pel, rounded up to whole 32-bit words: cx 33 gives 64 / 32 * 4 = 8 bytes.
    unsigned long cbRow = (cx + 31) / 32 * 4;
    // The bits must start past the 32 bytes of headers and table, and both masks must end within
    // cb.
    if (offBits < cbFileHeader + cbInfo + 2 * 3 || offBits + cbRow * cy2 > cb) return false;

    const std::uint8_t* table = info + cbInfo;  // two entries: blue, green, red
    std::uint32_t colour[2];
    for (int i = 0; i < 2; ++i) colour[i] = Opaque(table[3 * i + 2], table[3 * i + 1], table[3 * i]);

    pIcon->cx = int(cx);
    pIcon->cy = int(cy);
    pIcon->argb.assign(std::size_t(cx) * cy, 0);
    const std::uint8_t* bits = data + offBits;
    for (unsigned row = 0; row < cy; ++row) {  // row 0 is the bottom row
        const std::uint8_t* xorRow = bits + row * cbRow;
        // The AND mask follows all cy XOR rows, hence row + cy.
        const std::uint8_t* andRow = bits + (row + cy) * cbRow;
        std::uint32_t* line = pIcon->argb.data() + std::size_t(cy - 1 - row) * cx;
        for (unsigned col = 0; col < cx; ++col) {
            // Column 9, for example, is bit 6 of the row's second byte.
            int shift = 7 - int(col % 8);
            bool andBit = (andRow[col / 8] >> shift) & 1;
            std::uint32_t c = colour[(xorRow[col / 8] >> shift) & 1];
            if (!andBit)
                line[col] = c;
            else if ((c & 0xFFFFFFu) == 0)
                line[col] = 0;  // transparent
            else
                line[col] = Opaque(0, 0, 0);
        }
    }
    return true;
}

}  // namespace plat
