// Writes the program's icon resource as a PNG file for the desktop's
// application menu: the 64 x 64 picture of the icon, with its mask applied
// (transparent where the mask says so).
//
//   icon_png <output.png>
//
// The icon is one bitmap file: a 14-byte file header of type "IC" whose
// last field is the offset of the bits, a 12-byte information header
// (width, doubled height, planes, bits per pel), a colour table of 3-byte
// entries (blue, green, red) and the bits, rows from the bottom up, each
// padded to 4 bytes, the leftmost pel in the high bit. The lower half of
// the rows is the picture, the upper half the mask: where a mask bit is 1
// the picture does not cover the background.
//
// The PNG is written by hand (uncompressed deflate blocks) so that the tool
// needs nothing beyond the standard library.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/resources.h"

namespace {

unsigned Get16(const BYTE* p) { return p[0] | (p[1] << 8); }
unsigned long Get32(const BYTE* p) { return Get16(p) | ((unsigned long)Get16(p + 2) << 16); }

struct Rgba {
    std::uint8_t r, g, b, a;
};

bool DecodeIcon(const BYTE* ab, std::size_t cb, int* pcx, int* pcy, std::vector<Rgba>* pels) {
    if (cb < 32 || ab[0] != 'I' || ab[1] != 'C') return false;
    unsigned long offBits = Get32(ab + 10);
    const BYTE* info = ab + 14;
    if (Get32(info) != 12) return false;
    int cx = int(Get16(info + 4)), cy2 = int(Get16(info + 6));
    if (Get16(info + 8) != 1 || Get16(info + 10) != 1 || cx == 0 || cy2 % 2 != 0) return false;
    int cy = cy2 / 2;
    const BYTE* colors = info + 12;  // two entries: blue, green, red
    std::size_t rowBytes = ((std::size_t(cx) + 31) / 32) * 4;
    if (offBits + rowBytes * cy2 > cb) return false;
    const BYTE* bits = ab + offBits;
    auto bit = [&](int x, int row) {
        return (bits[row * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    };

    pels->assign(std::size_t(cx) * cy, Rgba{0, 0, 0, 0});
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            int picture = bit(x, y), mask = bit(x, y + cy);
            Rgba& pel = (*pels)[std::size_t(cy - 1 - y) * cx + x];  // PNG rows top down
            if (mask) continue;  // background shows through
            const BYTE* c = colors + 3 * picture;
            pel = Rgba{c[2], c[1], c[0], 255};
        }
    }
    *pcx = cx;
    *pcy = cy;
    return true;
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void PutBE32(std::string& s, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char(v >> (8 * i)));
}

void Chunk(std::string& png, const char* type, const std::string& data) {
    PutBE32(png, std::uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutBE32(png, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

std::string EncodePng(int cx, int cy, const std::vector<Rgba>& pels) {
    std::string raw;  // each row: filter type 0, then the pels
    for (int y = 0; y < cy; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < cx; ++x) {
            const Rgba& p = pels[std::size_t(y) * cx + x];
            raw += {char(p.r), char(p.g), char(p.b), char(p.a)};
        }
    }
    // zlib stream of stored deflate blocks, then the Adler-32 of the data.
    std::string z = "\x78\x01";
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        std::size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        bool last = at + n == raw.size();
        z.push_back(char(last ? 1 : 0));
        z += {char(n & 0xFF), char(n >> 8), char(~n & 0xFF), char((~n >> 8) & 0xFF)};
        z.append(raw, at, n);
        at += n;
        if (last) break;
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, (b << 16) | a);

    std::string ihdr;
    PutBE32(ihdr, std::uint32_t(cx));
    PutBE32(ihdr, std::uint32_t(cy));
    ihdr += {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    std::string png = "\x89PNG\r\n\x1A\n";
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_png <output.png>\n");
        return 2;
    }
    int cx = 0, cy = 0;
    std::vector<Rgba> pels;
    if (!DecodeIcon(abIcon, sizeof abIcon, &cx, &cy, &pels)) {
        std::fprintf(stderr, "icon_png: the icon resource is not a 1-bit icon\n");
        return 1;
    }
    std::string png = EncodePng(cx, cy, pels);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "icon_png: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
