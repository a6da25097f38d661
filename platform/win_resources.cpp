// The program's resource table and the icon format.
//
// An icon is one bitmap file: a 14-byte file header (type "IC", size,
// hot spot, offset of the bits), a 12-byte bitmap information header, a
// colour table of 3-byte entries, and the bits, rows from the bottom up,
// each row padded to 4 bytes, the leftmost pel in the high bit. The bitmap
// is twice as high as the icon: its lower half is the XOR mask (the
// picture, through the colour table), its upper half the AND mask. A pel
// with AND 0 shows its XOR colour; AND 1 with XOR black leaves the
// background (transparent); AND 1 with another colour inverts the
// background, which the host cannot show, so it is drawn black.
#include <QImage>
#include <QPixmap>
#include <cstring>

#include "platform/win_internal.h"

namespace plat {
namespace {

unsigned Get16(const BYTE* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
unsigned long Get32(const BYTE* p) { return Get16(p) | (unsigned long)Get16(p + 2) << 16; }

// The icon as 0xAARRGGBB pels, rows from the top; a null image if the data
// is not a one-bit icon of the format above.
QImage DecodeIcon(const BYTE* data, ULONG cb) {
    constexpr ULONG cbFileHeader = 14, cbInfo = 12;
    if (!data || cb < cbFileHeader + cbInfo + 2 * 3) return QImage();
    if (!(data[0] == 'I' && data[1] == 'C')) return QImage();
    unsigned long offBits = Get32(data + 10);
    const BYTE* info = data + cbFileHeader;
    unsigned cx = Get16(info + 4), cy2 = Get16(info + 6);
    if (Get32(info) != cbInfo || Get16(info + 8) != 1 || Get16(info + 10) != 1) return QImage();
    if (cx == 0 || cy2 == 0 || cy2 % 2 != 0) return QImage();
    unsigned cy = cy2 / 2;
    unsigned long cbRow = (cx + 31) / 32 * 4;
    if (offBits < cbFileHeader + cbInfo + 2 * 3 || offBits + cbRow * cy2 > cb) return QImage();

    const BYTE* table = info + cbInfo;  // two entries: blue, green, red
    QRgb colour[2];
    for (int i = 0; i < 2; ++i) colour[i] = qRgb(table[3 * i + 2], table[3 * i + 1], table[3 * i]);

    QImage image(int(cx), int(cy), QImage::Format_ARGB32);
    if (image.isNull()) return image;
    const BYTE* bits = data + offBits;
    for (unsigned row = 0; row < cy; ++row) {  // row 0 is the bottom row
        const BYTE* xorRow = bits + row * cbRow;
        const BYTE* andRow = bits + (row + cy) * cbRow;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(cy - 1 - row)));
        for (unsigned col = 0; col < cx; ++col) {
            int shift = 7 - int(col % 8);
            bool andBit = (andRow[col / 8] >> shift) & 1;
            QRgb c = colour[(xorRow[col / 8] >> shift) & 1];
            if (!andBit)
                line[col] = c;
            else if (qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0)
                line[col] = qRgba(0, 0, 0, 0);
            else
                line[col] = qRgb(0, 0, 0);
        }
    }
    return image;
}

}  // namespace

const void* FindResource(HMODULE hmod, ULONG type, ULONG id, ULONG* pcb) {
    // Only the program's own table exists; without one nothing is found.
    if (hmod != 0 || aresProgram == nullptr || &cresProgram == nullptr) return nullptr;
    for (ULONG i = 0; i < cresProgram; ++i) {
        if (aresProgram[i].type == type && aresProgram[i].id == id) {
            if (pcb) *pcb = aresProgram[i].cb;
            return aresProgram[i].data;
        }
    }
    return nullptr;
}

QPixmap IconPixmap(HMODULE hmod, ULONG id) {
    ULONG cb = 0;
    auto* data = static_cast<const BYTE*>(FindResource(hmod, RT_POINTER, id, &cb));
    QImage image = DecodeIcon(data, cb);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

}  // namespace plat
